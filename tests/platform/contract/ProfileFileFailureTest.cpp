/*
 * Exercises the writes that WriteProfileEntry turns down: into a folder that does not exist, and
 * entries whose section, key or value cannot be stored as one plain line. Both tests look at the
 * disk as well as at the result, so a refusal that still changed something fails.
 */
#include "PlatformTestSupport.h"
#include "ProfileFile.h"

#include <gtest/gtest.h>

using platform::ProfileWriteResult;
using platform::WriteProfileEntry;

namespace {

const platform::CodePage Ansi = platform::CodePage::SystemAnsi("CP949");

TEST(ProfileFileFailure, MissingFolderFailsAndCreatesNothing) {
    TestFolder temp;
    const auto file = temp.work() / "kelo_ERP8" / "kelo_Update.ini";
    EXPECT_EQ(WriteProfileEntry(file, u"CONFIG", u"VENDOR", u"x", Ansi),
              ProfileWriteResult::WriteFailed);
    // The folder is checked rather than the file, so a writer that made the folder and then failed
    // is caught too.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

struct RefusedCase {
    const char* name;
    std::u16string section, key, value;
    ProfileWriteResult result;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileFileRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ProfileFileRefuses, EntriesThatWouldCorruptTheFile) {
    const RefusedCase& c = GetParam();
    TestFolder temp;
    const auto file = temp.work() / "kelo_Update.ini";
    // Valid content is in place first, so that a refusal which truncated or rewrote the file shows
    // in the byte comparison.
    WriteBytes(file, "[CONFIG]\r\nA=1\r\n");

    EXPECT_EQ(WriteProfileEntry(file, c.section, c.key, c.value, Ansi), c.result);
    EXPECT_EQ(ReadBytes(file), "[CONFIG]\r\nA=1\r\n");
    EXPECT_EQ(temp.WorkEntries(), 1u);
}

// Written as it stands, the value x\r\nDBPW=1 would become two lines, VENDOR=x and DBPW=1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileRefuses,
    ::testing::Values(
        RefusedCase{"EmptyKey", u"CONFIG", u"", u"v", ProfileWriteResult::InvalidEntry},
        RefusedCase{"KeyWithEquals", u"CONFIG", u"A=B", u"v", ProfileWriteResult::InvalidEntry},
        RefusedCase{"KeyLikeAComment", u"CONFIG", u";A", u"v", ProfileWriteResult::InvalidEntry},
        RefusedCase{"ValueWithLineBreak", u"CONFIG", u"VENDOR", u"x\r\nDBPW=1",
                    ProfileWriteResult::InvalidEntry},
        RefusedCase{"SectionWithBracket", u"A]B", u"K", u"v", ProfileWriteResult::InvalidEntry},
        RefusedCase{"CharacterTheCodePageLacks", u"CONFIG", u"VENDOR", u"\U0001F600",
                    ProfileWriteResult::Unencodable}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
