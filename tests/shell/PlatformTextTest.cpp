/*
 * Checks the text conversions behind starting programs and writing desktop entries: splitting a
 * command line into words, converting between UTF-16 and UTF-8, quoting and escaping an Exec line,
 * and finding the desktop folder in a user-dirs file. Most are tables of input and expected output
 * run through one parameterized test each, so a new case is one more row. Quoting and escaping are
 * separate layers, and the order in which they are applied matters.
 */
#include "CommandLine.h"
#include "Utf8.h"
#include "posix/DesktopEntry.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::u16string>;

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores, as GoogleTest demands. The other tables here follow the same
// rule.
struct SplitCase {
    const char* name;
    std::u16string text;
    Words words;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheWordsAWindowsProgramSees) {
    EXPECT_EQ(platform::SplitCommandLine(GetParam().text), GetParam().words);
}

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

// Each row is converted in both directions, so only well-formed text belongs in this table; broken
// input cannot make the round trip.
TEST_P(Utf8Test, ConvertsBothWays) {
    EXPECT_EQ(platform::ToUtf8(GetParam().utf16), GetParam().utf8);
    EXPECT_EQ(platform::FromUtf8(GetParam().utf8), GetParam().utf16);
}

// The rows cover each UTF-8 length from one to four bytes. The last character, U+1F600, takes two
// UTF-16 units, which have to be joined into one code point before encoding; encoded singly they
// would give six bytes, not four.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Test,
    testing::Values(Utf8Case{"Empty", u"", ""}, Utf8Case{"Ascii", u"PATH=/x", "PATH=/x"},
                    Utf8Case{"Latin", u"é", "\xC3\xA9"},
                    Utf8Case{"Hangul", u"설치", "\xEC\x84\xA4\xEC\xB9\x98"},
                    Utf8Case{"OutsideTheBasicPlane", u"\U0001F600", "\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Test, ReplacesWhatIsNotText) {
    // Half of a surrogate pair becomes U+FFFD, the bytes EF BF BD. The literal is split because a
    // "b" straight after the escape would be read as another hex digit.
    EXPECT_EQ(platform::ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD"
                                                                              "b");
    EXPECT_EQ(platform::FromUtf8("a\xFF"
                                 "b"),
              u"a\uFFFDb");
    // Each bad byte gets its own U+FFFD, so two bytes give two marks here and in the cut-short
    // case below.
    EXPECT_EQ(platform::FromUtf8("\xC0\x80"), u"\uFFFD\uFFFD"); // overlong
    EXPECT_EQ(platform::FromUtf8("\xE3\x81"), u"\uFFFD\uFFFD"); // cut short
}

struct QuoteCase {
    const char* name;
    std::string word;
    std::string quoted;
};

class ExecQuotingTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(ExecQuotingTest, QuotesEveryWordForTheLauncher) {
    EXPECT_EQ(platform::desktop_entry::QuoteExecArgument(GetParam().word), GetParam().quoted);
}

// Even a plain or empty word is quoted. Inside the quotes a backslash goes before a quote, a
// dollar sign, a backtick and a backslash; operators such as ; and | need none there. A percent
// sign is doubled, since a single one starts a field code in an Exec line.
INSTANTIATE_TEST_SUITE_P(
    Words, ExecQuotingTest,
    testing::Values(QuoteCase{"PlainWord", "RUN", "\"RUN\""}, QuoteCase{"Empty", "", "\"\""},
                    QuoteCase{"Blank", "two words", "\"two words\""},
                    QuoteCase{"Quote", "a\"b", "\"a\\\"b\""},
                    QuoteCase{"ShellExpansions", "$HOME`id`", "\"\\$HOME\\`id\\`\""},
                    QuoteCase{"Backslash", "back\\slash", "\"back\\\\slash\""},
                    QuoteCase{"Percent", "50%", "\"50%%\""},
                    QuoteCase{"ShellOperators", "a;b|c>d", "\"a;b|c>d\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopEntryTest, EscapesValuesAfterQuoting) {
    using platform::desktop_entry::EscapeValue;
    // The input is already quoted, with two backslashes standing for one. Escaping the value
    // doubles them again to four, because a reader undoes the value's escapes first and the
    // quoting second.
    EXPECT_EQ(EscapeValue("\"back\\\\slash\""), "\"back\\\\\\\\slash\"");
    // A leading blank is written as \s, as it would otherwise be lost when the value is read.
    EXPECT_EQ(EscapeValue(" lead\ttab\nline\r"), "\\slead\\ttab\\nline\\r");
    EXPECT_EQ(platform::desktop_entry::ExecLine("/opt/a b/run", {"RUN", "x y"}),
              "\"/opt/a b/run\" \"RUN\" \"x y\"");
}

struct UserDirsCase {
    const char* name;
    std::string text;
    std::string desktop; // empty: the file names none
};

class UserDirsTest : public testing::TestWithParam<UserDirsCase> {};

TEST_P(UserDirsTest, FindsTheDesktopFolder) {
    // Paths are compared, not strings, but a trailing slash still counts: "/home/u/" would not
    // equal "/home/u".
    EXPECT_EQ(platform::desktop_entry::DesktopFromUserDirs(GetParam().text, "/home/u"),
              std::filesystem::path(GetParam().desktop));
}

// $HOME is replaced by the folder passed in, but only as a whole name, so $HOMEX does not match. A
// relative path, a missing closing quote or a commented line counts as no entry and gives an empty
// path. Blanks around the equals sign are accepted, as is a last line without a newline, and of
// two valid entries the later one wins.
INSTANTIATE_TEST_SUITE_P(
    Files, UserDirsTest,
    testing::Values(
        UserDirsCase{"EmptyFile", "", ""},
        UserDirsCase{"HomeDesktop", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
        UserDirsCase{"KoreanNameAfterOtherEntries",
                     "# c\nXDG_DOWNLOAD_DIR=\"$HOME/D\"\nXDG_DESKTOP_DIR=\"$HOME/바탕 화면\"",
                     "/home/u/바탕 화면"},
        UserDirsCase{"BlanksAroundEquals", "XDG_DESKTOP_DIR = \"/srv/desk\"\n", "/srv/desk"},
        UserDirsCase{"HomeWithSlash", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "/home/u"},
        UserDirsCase{"HomeAlone", "XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/u"},
        UserDirsCase{"EscapedQuote", "XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", "/home/u/a\"b"},
        UserDirsCase{"RelativeIgnored", "XDG_DESKTOP_DIR=\"relative/desk\"\n", ""},
        UserDirsCase{"OtherVariableIgnored", "XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", ""},
        UserDirsCase{"UnclosedQuoteIgnored", "XDG_DESKTOP_DIR=\"$HOME/unclosed\n", ""},
        UserDirsCase{"CommentedOut", "#XDG_DESKTOP_DIR=\"/old\"\n", ""},
        UserDirsCase{"LastOneWins", "XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"/second\"\n",
                     "/second"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
