/*
 * Table tests for the text side of desktop entries: quoting words for a command line, escaping a
 * value for the entry file, and finding the desktop folder in the text of a user-dirs file. All of
 * it works on strings, with the home folder passed in as /home/u. Quoting comes first and escaping
 * second, so one backslash in a word ends up as four in the file.
 */
#include "posix/DesktopEntry.h"

#include <gtest/gtest.h>

namespace {

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
struct QuoteCase {
    const char* name;
    std::string word;
    std::string quoted;
};

class ExecQuotingTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(ExecQuotingTest, QuotesEveryWordForTheLauncher) {
    EXPECT_EQ(platform::desktop_entry::QuoteExecArgument(GetParam().word), GetParam().quoted);
}

// Within the quotes a double quote, backtick, dollar sign or backslash gets a backslash before it.
// A percent sign is doubled, because a launcher reads a single one as the start of a field code.
// Operators such as ; and | need nothing more than the quotes.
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
    EXPECT_EQ(EscapeValue("\"back\\\\slash\""), "\"back\\\\\\\\slash\"");
    // The leading blank is written as \s because a reader drops blanks after the equals sign.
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
    EXPECT_EQ(platform::desktop_entry::DesktopFromUserDirs(GetParam().text, "/home/u"),
              std::filesystem::path(GetParam().desktop));
}

// A value counts only if it is absolute or begins with $HOME as a whole name, so $HOMEX and
// relative/desk give an empty path. A slash after a bare $HOME is dropped, and of two valid lines
// the later one is taken.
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
