#include "PlatformTestSupport.h"
#include "ProfileFile.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using platform::ProfileWriteResult;
using platform::WriteProfileEntry;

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

TEST(ProfileFileFailure, FullDiskLeavesTheOldFileWholeAndNoTemporary) {
    TestFolder temp;
    const auto file = temp.work() / "kelo_Update.ini";
    const std::string before = "[CONFIG]\r\n" + std::string(200, ';') + "\r\nVENDOR=old\r\n";
    WriteBytes(file, before);

    ProfileWriteResult result{};
    {
        FileSizeLimit limit(64);
        result = WriteProfileEntry(file, u"CONFIG", u"VENDOR", u"new", "CP949");
    }

    EXPECT_EQ(result, ProfileWriteResult::WriteFailed);
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(temp.WorkEntries(), 1u);
}

TEST(ProfileFile, WritesThroughALinkIntoItsTarget) {
    TestFolder temp;
    const auto target = temp.work() / "real.ini";
    const auto link = temp.work() / "kelo_Update.ini";
    WriteBytes(target, "[A]\r\n");
    std::filesystem::create_symlink(target, link);

    ASSERT_EQ(WriteProfileEntry(link, u"A", u"K", u"v", "CP949"), ProfileWriteResult::Written);

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), "[A]\r\nK=v\r\n");
}

} // namespace
