/*
 * Tests two text helpers from tables: splitting a command line into words by the Windows rules,
 * and converting between UTF-16 and UTF-8. Each UTF-8 row is run in both directions, so its two
 * columns must be exact counterparts. Input that cannot be converted back has a test of its own.
 */
#include "CommandLine.h"
#include "Utf8.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::u16string>;

struct SplitCase {
    const char* name;
    std::u16string text;
    Words words;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheWordsAWindowsProgramSees) {
    EXPECT_EQ(platform::SplitCommandLine(GetParam().text), GetParam().words);
}

// Blanks alone give no word, but a pair of quotes gives one empty word. Backslashes are special
// only before a quote: in a\\"b c" the two become one and the quote still opens, giving the single
// word a\b c, while in a\"b the quote is taken literally. Inside quotes, a doubled quote stands
// for one.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitCommandLineTest,
    testing::Values(
        SplitCase{"Empty", u"", {}}, SplitCase{"BlanksOnly", u"   ", {}},
        SplitCase{"LeadingBlank", u" RUN kelo_Cti.exe", {u"RUN", u"kelo_Cti.exe"}},
        SplitCase{
            "QuotedWordsTrailingBlank", u"\"RUN\" \"kelo_ERP.EXE\" ", {u"RUN", u"kelo_ERP.EXE"}},
        SplitCase{"TabsAndBlanks", u"a\t b", {u"a", u"b"}},
        SplitCase{"QuotedBlank", u"\"two words\" x", {u"two words", u"x"}},
        SplitCase{"QuotesInsideAWord", u"pre\"fix suf\"fix", {u"prefix suffix"}},
        SplitCase{"EmptyQuotes", u"\"\"", {u""}},
        SplitCase{"BackslashesNotBeforeAQuote", u"C:\\dir\\ x\\\\", {u"C:\\dir\\", u"x\\\\"}},
        SplitCase{"EscapedQuote", u"a\\\"b", {u"a\"b"}},
        SplitCase{"EscapedBackslashBeforeAQuote", u"a\\\\\"b c\"", {u"a\\b c"}},
        SplitCase{"DoubledQuotesInsideQuotes", u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
        SplitCase{"ShellCharactersStayWords", u"a;b $HOME `id`", {u"a;b", u"$HOME", u"`id`"}},
        SplitCase{"Hangul", u"한글 이름", {u"한글", u"이름"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Utf8Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ConvertsBothWays) {
    EXPECT_EQ(platform::ToUtf8(GetParam().utf16), GetParam().utf8);
    EXPECT_EQ(platform::FromUtf8(GetParam().utf8), GetParam().utf16);
}

// The last row is one character but two UTF-16 units and four UTF-8 bytes, so converting unit by
// unit would fail it.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Test,
    testing::Values(Utf8Case{"Empty", u"", ""}, Utf8Case{"Ascii", u"PATH=/x", "PATH=/x"},
                    Utf8Case{"Latin", u"é", "\xC3\xA9"},
                    Utf8Case{"Hangul", u"설치", "\xEC\x84\xA4\xEC\xB9\x98"},
                    Utf8Case{"OutsideTheBasicPlane", u"\U0001F600", "\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Test, ReplacesWhatIsNotText) {
    // A surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8. The literal is
    // split because b is a hex digit and would be read as part of the escape.
    EXPECT_EQ(platform::ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD"
                                                                              "b");
    EXPECT_EQ(platform::FromUtf8("a\xFF"
                                 "b"),
              u"a\uFFFDb");
    // Each byte of a bad sequence is replaced on its own, so two bytes give two marks.
    EXPECT_EQ(platform::FromUtf8("\xC0\x80"), u"\uFFFD\uFFFD"); // overlong
    EXPECT_EQ(platform::FromUtf8("\xE3\x81"), u"\uFFFD\uFFFD"); // cut short
    // The Exact forms give no result where the plain ones put in a replacement, so a caller can
    // tell damaged text from good.
    EXPECT_FALSE(platform::ToUtf8Exact(std::u16string{u'a', char16_t(0xDC00)}));
    EXPECT_FALSE(platform::FromUtf8Exact("\xE3\x81"));
    EXPECT_EQ(platform::FromUtf8Exact("\xEC\x84\xA4"), u"설");
}

} // namespace
