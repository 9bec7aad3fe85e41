#include "PlatformTempFolder.h"
#include "ProfileFile.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using platform::ProfileWriteResult;
using platform::WriteProfileString;

namespace {

// Lowers the file size limit of the process, which binds root as well: a
// real "disk full" for any write beyond it. SIGXFSZ is ignored meanwhile so
// the write fails with EFBIG instead of killing the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(ProfileFileFailure, MissingFolderFailsAndCreatesNothing) {
    PlatformTempFolder temp;
    const auto file = temp.path() / "kelo_ERP8" / "kelo_Update.ini";
    EXPECT_EQ(WriteProfileString(file, u"CONFIG", u"VENDOR", u"x", "CP949"),
              ProfileWriteResult::WriteFailed);
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST(ProfileFileFailure, FullDiskLeavesTheOldFileWholeAndNoTemporary) {
    PlatformTempFolder temp;
    const auto file = temp.path() / "kelo_Update.ini";
    const std::string before = "[CONFIG]\r\n" + std::string(200, ';') + "\r\nVENDOR=old\r\n";
    WriteBytes(file, before);

    ProfileWriteResult result{};
    {
        FileSizeLimit limit(64);
        result = WriteProfileString(file, u"CONFIG", u"VENDOR", u"new", "CP949");
    }

    EXPECT_EQ(result, ProfileWriteResult::WriteFailed);
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 2);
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
    PlatformTempFolder temp;
    const auto file = temp.path() / "kelo_Update.ini";
    WriteBytes(file, "[CONFIG]\r\nA=1\r\n");

    EXPECT_EQ(WriteProfileString(file, c.section, c.key, c.value, "CP949"), c.result);
    EXPECT_EQ(ReadBytes(file), "[CONFIG]\r\nA=1\r\n");
}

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
