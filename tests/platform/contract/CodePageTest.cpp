#include "AnsiCodePage.h"

#include <gtest/gtest.h>

using platform::CodePage;
using platform::DecodeText;
using platform::EncodeText;
using platform::Unrepresentable;

namespace {

// The tests run on a Korean system (the Wine stage sets ko_KR), whose ANSI
// code page is the one the deployment names here.
const CodePage Ansi = CodePage::SystemAnsi("CP949");

TEST(CodePage, KoreanTextRoundTripsThroughCp949) {
    for (const CodePage& page : {CodePage("CP949"), Ansi}) {
        EXPECT_EQ(EncodeText(u"외부 ok", page), "\xBF\xDC\xBA\xCE ok");
        EXPECT_EQ(DecodeText("\xB3\xBB\xBA\xCE", page), u"내부");
        EXPECT_EQ(EncodeText(u"", page), "");
    }
}

TEST(CodePage, WhatTheCodePageCannotHoldFailsOrBecomesAQuestionMark) {
    for (const CodePage& page : {CodePage("CP949"), Ansi}) {
        EXPECT_FALSE(EncodeText(u"a\U0001F600b", page));
        EXPECT_EQ(EncodeText(u"a\U0001F600b\u00E9", page, Unrepresentable::Question), "a?b?");
        EXPECT_EQ(EncodeText(u"\xD800x", page, Unrepresentable::Question), "?x")
            << "a lone surrogate is one character";
        EXPECT_FALSE(DecodeText("ok\x80\xFF", page));
    }
    EXPECT_FALSE(EncodeText(u"x", "NO-SUCH-CODE-PAGE"));
    EXPECT_FALSE(DecodeText("x", "NO-SUCH-CODE-PAGE"));
}

TEST(CodePage, UnicodeFormsByName) {
    EXPECT_EQ(EncodeText(u"내a", "UTF-16LE"), std::string("\xB4\xB0\x61\x00", 4));
    EXPECT_EQ(EncodeText(u"내a", "UTF-16BE"), std::string("\xB0\xB4\x00\x61", 4));
    EXPECT_EQ(EncodeText(u"내", "UTF-8"), "\xEB\x82\xB4");
    EXPECT_EQ(DecodeText(std::string("\xB4\xB0\x61\x00", 4), "UTF-16LE"), u"내a");
    EXPECT_EQ(DecodeText("\xEB\x82\xB4", "UTF-8"), u"내");
    EXPECT_FALSE(DecodeText("\xEB\x82", "UTF-8"));
}

// Stored UTF-8 (registry store, profile files with a byte-order mark) is read
// and written by one set of rules on every platform: damage is refused, never
// patched over.
TEST(CodePage, Utf8RefusesWhatIsNotText) {
    const std::u16string loneSurrogate{u'a', char16_t(0xD800), u'b'};
    for (const CodePage& page : {CodePage("UTF-8"), CodePage("utf8")}) {
        EXPECT_FALSE(EncodeText(loneSurrogate, page));
        EXPECT_EQ(EncodeText(loneSurrogate, page, Unrepresentable::Question), "a?b");
        for (const char* bad : {"a\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
            EXPECT_FALSE(DecodeText(bad, page)) << bad;
        EXPECT_EQ(DecodeText("\xF0\x9F\x98\x80", page), u"\U0001F600");
    }
}

} // namespace
