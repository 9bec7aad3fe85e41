#include "AnsiCodePage.h"

#include <gtest/gtest.h>

using platform::DecodeText;
using platform::EncodeText;
using platform::Unrepresentable;

namespace {

TEST(AnsiCodePage, KoreanTextRoundTripsThroughCp949) {
    EXPECT_EQ(EncodeText(u"외부 ok", "CP949"), "\xBF\xDC\xBA\xCE ok");
    EXPECT_EQ(DecodeText("\xB3\xBB\xBA\xCE", "CP949"), u"내부");
    EXPECT_EQ(EncodeText(u"", "CP949"), "");
}

TEST(AnsiCodePage, WhatTheCodePageCannotHoldFailsOrBecomesAQuestionMark) {
    EXPECT_FALSE(EncodeText(u"a\U0001F600b", "CP949"));
    EXPECT_EQ(EncodeText(u"a\U0001F600b\u00E9", "CP949", Unrepresentable::Question), "a?b?");
    EXPECT_EQ(EncodeText(u"\xD800x", "CP949", Unrepresentable::Question), "?x")
        << "a lone surrogate is one character";
    EXPECT_FALSE(DecodeText("ok\x80\xFF", "CP949"));
    EXPECT_FALSE(EncodeText(u"x", "NO-SUCH-CODE-PAGE"));
    EXPECT_FALSE(DecodeText("x", "NO-SUCH-CODE-PAGE"));
}

} // namespace
