/*
 * Pins down, byte for byte, what WriteProfileEntry leaves in a file. A table gives the content
 * before, the entry to write and the content after, and one parameterised test runs each row in a
 * fresh folder. Two more tests cover a series of writes to one file and the choice between
 * refusing and replacing a character the code page lacks. Line ends, byte order marks and
 * encodings are all part of what is compared.
 */
#include "ProfileFile.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <optional>

using platform::ProfileWriteResult;
using platform::WriteProfileEntry;

namespace {

// The suite's files are in the system's ANSI code page: CP949 on the Korean
// systems the tests run on.
const platform::CodePage Ansi = platform::CodePage::SystemAnsi("CP949");

// Puts out each code unit low byte first: u'[' (0x005B) gives 5B 00. No byte order mark is added,
// so callers put Bom16 in front themselves.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// No file and a file of zero bytes are separate starting points, hence the optional; the table
// expects the same bytes from both.
struct ProfileCase {
    const char* name;
    std::optional<std::string> before; // nullopt: no file yet
    std::u16string section;
    std::u16string key;
    std::u16string value;
    std::string after;
};

// Cases is built from this string, Handmade and Replace at start-up. Objects in one source file
// are initialised in the order they are written, so these must stay above the table.
const std::string Bom16 = "\xFF\xFE";

// A file with everything a hand-edited profile holds; only one line may change.
const std::string Handmade = "; settings of the installed programs\r\n"
                             "\r\n"
                             "[Other]\r\n"
                             "VENDOR=keep\r\n"
                             "\r\n"
                             "[config]\r\n"
                             "  Key1 =  1\t\r\n"
                             "; note\r\n"
                             "vendor = old value \r\n"
                             "Last=z\r\n"
                             "\r\n";

// Changes the first occurrence only. If from does not occur, find gives npos and replace throws
// std::out_of_range, so a row that no longer fits Handmade ends the program at start-up instead of
// passing unnoticed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Sections and keys match without regard to case: CONFIG finds [config] in Handmade, and
// VENDOR=keep under [Other] must stay. A rewritten line loses the blanks around its equals sign
// and after its value. A file ending in X=1 with no line break needs CR LF there first, or [B]
// would run on from the 1.
const ProfileCase Cases[] = {
    {"MissingFileIsCreated", std::nullopt, u"CONFIG", u"VENDOR", u"abc",
     "[CONFIG]\r\nVENDOR=abc\r\n"},
    {"EmptyFileIsFilledLikeANewOne", "", u"CONFIG", u"VENDOR", u"abc",
     "[CONFIG]\r\nVENDOR=abc\r\n"},
    {"ExistingKeyKeepsItsSpellingAndGetsTheNewValue", Handmade, u"CONFIG", u"VENDOR", u"new",
     Replace(Handmade, "vendor = old value \r\n", "vendor=new\r\n")},
    {"LowerCaseKeyStaysLowerCase", "[CONFIG]\r\nftp_host=old\r\n", u"CONFIG", u"FTP_HOST", u"h",
     "[CONFIG]\r\nftp_host=h\r\n"},
    {"NewKeyFollowsTheSectionsLastEntry", Handmade, u"CONFIG", u"DBPW", u"",
     Replace(Handmade, "Last=z\r\n", "Last=z\r\nDBPW=\r\n")},
    {"NewKeyGoesAboveTrailingCommentAndBlankLines", "[A]\r\nX=1\r\n; about B\r\n\r\n[B]\r\nY=2\r\n",
     u"a", u"NEW", u"v", "[A]\r\nX=1\r\nNEW=v\r\n; about B\r\n\r\n[B]\r\nY=2\r\n"},
    {"SectionWithoutEntriesGetsTheKeyAfterItsHeader", "[A]\r\n\r\n[B]\r\n", u"A", u"K", u"v",
     "[A]\r\nK=v\r\n\r\n[B]\r\n"},
    {"MissingSectionIsAppendedAfterAnUnterminatedLine", "[A]\nX=1", u"B", u"K", u"v",
     "[A]\nX=1\r\n[B]\r\nK=v\r\n"},
    {"OnlyTheWrittenLineGetsCrLf", "[A]\nX=1\nY=2\n", u"A", u"x", u"9", "[A]\nX=9\r\nY=2\n"},
    {"KoreanInANewFileIsInTheAnsiCodePage", std::nullopt, u"CONFIG", u"INOUT", u"외부",
     "[CONFIG]\r\nINOUT=\xBF\xDC\xBA\xCE\r\n"},
    {"BytesInvalidInTheCodePageSurvive", "[A]\r\nJUNK=\x80\xFF\r\n", u"A", u"K", u"v",
     "[A]\r\nJUNK=\x80\xFF\r\nK=v\r\n"},
    {"Utf16FileStaysUtf16", Bom16 + Utf16Le(u"[CONFIG]\r\nA=1\r\n"), u"CONFIG", u"INOUT", u"내부",
     Bom16 + Utf16Le(u"[CONFIG]\r\nA=1\r\nINOUT=내부\r\n")},
    {"Utf8FileStaysUtf8", "\xEF\xBB\xBF[CONFIG]\r\n", u"CONFIG", u"INOUT", u"내부",
     "\xEF\xBB\xBF[CONFIG]\r\nINOUT=\xEB\x82\xB4\xEB\xB6\x80\r\n"},
};

void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileFileRules : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileFileRules, WritesOneEntryAndLeavesTheRest) {
    const ProfileCase& c = GetParam();
    TestFolder temp;
    const auto file = temp.work() / "kelo_Update.ini";
    if (c.before)
        WriteBytes(file, *c.before);

    // A failed write ends the test here, since the content of the file would then say nothing
    // more.
    ASSERT_EQ(WriteProfileEntry(file, c.section, c.key, c.value, Ansi),
              ProfileWriteResult::Written);

    EXPECT_EQ(ReadBytes(file), c.after);
    EXPECT_EQ(temp.WorkEntries(), 1u) << "only the file, no temporary left";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileFileRules, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileFile, SuccessiveWritesBuildTheFileInWriteOrder) {
    TestFolder temp;
    const auto file = temp.work() / "kelo_Update.ini";
    // Only the first element names std::tuple; the list's type is deduced from it and the other
    // braces convert to that type.
    for (const auto& [section, key, value] : {std::tuple{u"CTI_CONFIG", u"VENDOR", u"1"},
                                              {u"CONFIG", u"FTP_EXEC", u"kelo_Cti.exe"},
                                              {u"CTI_CONFIG", u"INOUT", u"2"},
                                              {u"config", u"FTP_HOST", u"h"},
                                              {u"cti_config", u"vendor", u"3"}})
        ASSERT_EQ(WriteProfileEntry(file, section, key, value, Ansi), ProfileWriteResult::Written);
    // The fourth write finds [CONFIG] by its lower-case name and adds FTP_HOST there. The fifth
    // finds VENDOR in the first section and turns 1 into 3 in place, so neither adds a second
    // section or key.
    EXPECT_EQ(ReadBytes(file), "[CTI_CONFIG]\r\nVENDOR=3\r\nINOUT=2\r\n"
                               "[CONFIG]\r\nFTP_EXEC=kelo_Cti.exe\r\nFTP_HOST=h\r\n");
}

// Only a value meant for people may lose a character the code page lacks.
TEST(ProfileFile, AnUnencodableCharacterIsRefusedUnlessTheValueIsForDisplay) {
    TestFolder temp;
    const auto file = temp.path() / "kelo_Update.ini";
    EXPECT_EQ(WriteProfileEntry(file, u"CONFIG", u"DBUSER", u"caf\u00E9", Ansi),
              ProfileWriteResult::Unencodable);
    // The refusal has to come before a file is created.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(WriteProfileEntry(file, u"CONFIG", u"VENDOR", u"[C1/A] Caf\u00E9 \uBCA8", Ansi,
                                platform::Unrepresentable::Question),
              ProfileWriteResult::Written);
    // The e with an accent became a question mark, while the Hangul syllable, which CP949 has, is
    // stored as BA A7. The brackets in the value are kept; only in a section name are they
    // refused.
    EXPECT_EQ(ReadBytes(file), "[CONFIG]\r\nVENDOR=[C1/A] Caf? \xBA\xA7\r\n");
    // Question loosens the encoding rule only. A line break is still refused, as it would start a
    // new entry.
    EXPECT_EQ(WriteProfileEntry(file, u"CONFIG", u"VENDOR", u"a\r\nDBPW=x", Ansi,
                                platform::Unrepresentable::Question),
              ProfileWriteResult::InvalidEntry);
}

} // namespace
