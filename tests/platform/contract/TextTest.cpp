#include "CommandLine.h"
#include "Utf8.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::u16string>;

struct SplitCase {
    std::u16string text;
    Words words;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheWordsAWindowsProgramSees) {
    EXPECT_EQ(platform::SplitCommandLine(GetParam().text), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitCommandLineTest,
    testing::Values(SplitCase{u"", {}}, SplitCase{u"   ", {}},
                    SplitCase{u" RUN kelo_Cti.exe", {u"RUN", u"kelo_Cti.exe"}},
                    SplitCase{u"\"RUN\" \"kelo_ERP.EXE\" ", {u"RUN", u"kelo_ERP.EXE"}},
                    SplitCase{u"a\t b", {u"a", u"b"}},
                    SplitCase{u"\"two words\" x", {u"two words", u"x"}},
                    SplitCase{u"pre\"fix suf\"fix", {u"prefix suffix"}}, SplitCase{u"\"\"", {u""}},
                    SplitCase{u"C:\\dir\\ x\\\\", {u"C:\\dir\\", u"x\\\\"}},
                    SplitCase{u"a\\\"b", {u"a\"b"}}, SplitCase{u"a\\\\\"b c\"", {u"a\\b c"}},
                    SplitCase{u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
                    SplitCase{u"a;b $HOME `id`", {u"a;b", u"$HOME", u"`id`"}},
                    SplitCase{u"한글 이름", {u"한글", u"이름"}}));

struct Utf8Case {
    std::u16string utf16;
    std::string utf8;
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ConvertsBothWays) {
    EXPECT_EQ(platform::ToUtf8(GetParam().utf16), GetParam().utf8);
    EXPECT_EQ(platform::FromUtf8(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Test,
                         testing::Values(Utf8Case{u"", ""}, Utf8Case{u"PATH=/x", "PATH=/x"},
                                         Utf8Case{u"é", "\xC3\xA9"},
                                         Utf8Case{u"설치", "\xEC\x84\xA4\xEC\xB9\x98"},
                                         Utf8Case{u"\U0001F600", "\xF0\x9F\x98\x80"}));

TEST(Utf8Test, ReplacesWhatIsNotText) {
    EXPECT_EQ(platform::ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD"
                                                                              "b");
    EXPECT_EQ(platform::FromUtf8("a\xFF"
                                 "b"),
              u"a\uFFFDb");
    EXPECT_EQ(platform::FromUtf8("\xC0\x80"), u"\uFFFD\uFFFD"); // overlong
    EXPECT_EQ(platform::FromUtf8("\xE3\x81"), u"\uFFFD\uFFFD"); // cut short
}

} // namespace
