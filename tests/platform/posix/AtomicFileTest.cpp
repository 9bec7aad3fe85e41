/*
 * Tests replacing a file in one step on POSIX: which links and kinds of file a write accepts, what
 * a writer killed midway leaves, and which abandoned temporary files the next write clears away.
 * Real links, a fifo and forked processes are used, in a folder of each test's own. A temporary
 * file lies beside its target and carries the target's name and its writer's process id, and the
 * sweep goes by both.
 */
#include "AtomicFile.h"

#include "PlatformTestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::ReadWholeFile;
using platform::ReplaceFileAtomically;
using platform::WriteRefusal;

namespace {

// Counts names ending in .tmp directly in the folder; subfolders are not entered.
int Litter(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().ends_with(".tmp");
    return count;
}

// What the writers may do with a path that is already taken.
TEST(AtomicFile, FollowsOnlyLinksToRegularFilesInsideTheirFolder) {
    TestFolder temp;
    const fs::path folder = temp.path() / "kelo_ERP8";
    fs::create_directories(folder / "sub");
    WriteBytes(temp.path() / "outside.ini", "outside");
    WriteBytes(folder / "sub/real.ini", "inside");
    WriteBytes(folder / "real.ini", "beside");
    ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0644), 0);
    const struct {
        const char* path;
        std::string linkTo; // empty: the path is not a link
        std::error_code refusal;
        const char* writtenAt;
    } cases[] = {
        {"kelo_ERP8/below.ini", "sub/real.ini", {}, "kelo_ERP8/sub/real.ini"},
        {"kelo_ERP8/beside.ini", (folder / "real.ini").string(), {}, "kelo_ERP8/real.ini"},
        {"kelo_ERP8/out.ini", "../outside.ini", WriteRefusal::LinkLeavesFolder, nullptr},
        {"kelo_ERP8/abs.ini", (temp.path() / "outside.ini").string(),
         WriteRefusal::LinkLeavesFolder, nullptr},
        {"kelo_ERP8/zero.ini", "/dev/zero", WriteRefusal::LinkLeavesFolder, nullptr},
        {"kelo_ERP8/tofifo.ini", "fifo.ini", WriteRefusal::NotARegularFile, nullptr},
        {"kelo_ERP8/fifo.ini", "", WriteRefusal::NotARegularFile, nullptr},
        {"kelo_ERP8/sub", "", WriteRefusal::NotARegularFile, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path path = temp.path() / c.path;
        // Without a link text the path is what the setup made it: fifo.ini is the fifo and sub a
        // folder.
        if (!c.linkTo.empty())
            fs::create_symlink(c.linkTo, path);

        std::error_code reason;
        const bool written = ReplaceFileAtomically(path, "new", &reason);
        EXPECT_EQ(written, !c.refusal);
        EXPECT_EQ(reason, c.refusal);
        if (c.writtenAt) {
            EXPECT_EQ(ReadBytes(temp.path() / c.writtenAt), "new");
            EXPECT_EQ(*ReadWholeFile(path), "new");
            // The write goes through a link and leaves it a link: after below.ini, it is
            // sub/real.ini that holds the new bytes.
            EXPECT_EQ(fs::is_symlink(path), !c.linkTo.empty());
        } else {
            // Reading refuses the same paths as writing. Otherwise /dev/zero would never come to
            // an end and a fifo without a writer would block the test.
            EXPECT_THROW(ReadWholeFile(path), fs::filesystem_error);
        }
    }
    EXPECT_EQ(ReadBytes(temp.path() / "outside.ini"), "outside");
    EXPECT_EQ(Litter(folder), 0);
}

TEST(AtomicFile, AProcessKilledWhileWritingLeavesNoTemporaryFile) {
    TestFolder temp;
    const fs::path file = temp.path() / "kelo_Update.ini";
    const std::string content(256 * 1024, 'x');
    ASSERT_TRUE(ReplaceFileAtomically(file, content));
    int kills = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child only rewrites the same bytes and leaves through _exit, so it never returns
        // into the test runner it was copied from.
        if (child == 0) {
            for (int i = 0; i < 100000; ++i)
                ReplaceFileAtomically(file, content);
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(2000 + 700 * round));
        // The pause before the kill grows by 0.7 ms a round, from 2 ms to 29.3 ms in round 39, so
        // the kills fall at different points of the write loop.
        kills += ::kill(child, SIGKILL) == 0;
        ::waitpid(child, nullptr, 0);
        // Old and new content are equal, so a difference here means a torn file, whichever write
        // was cut off.
        EXPECT_EQ(ReadBytes(file), content);
    }
    EXPECT_EQ(kills, 40);
    // A file named in the instant before its rename is swept by the next write.
    ASSERT_TRUE(ReplaceFileAtomically(file, "last"));
    EXPECT_EQ(Litter(temp.path()), 0);
}

TEST(AtomicFile, StaleTemporaryFilesOfDeadProcessesAreSwept) {
    TestFolder temp;
    const fs::path file = temp.path() / "Log.txt";
    // A child that has ended and been waited for supplies a process id with no process behind it.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string stale = ".Log.txt." + std::to_string(dead) + ".3.tmp";
    // The parent of the test process is still alive, so a file with its id counts as being in use.
    const std::string live = ".Log.txt." + std::to_string(::getppid()) + ".1.tmp";
    // Same dead process, but another target's name: a write of Log.txt has no business with it.
    const std::string other = ".Other.txt." + std::to_string(dead) + ".1.tmp";
    for (const auto& name : {stale, live, other})
        WriteBytes(temp.path() / name, "left over");

    ASSERT_TRUE(ReplaceFileAtomically(file, "entry"));
    EXPECT_FALSE(fs::exists(temp.path() / stale));
    EXPECT_TRUE(fs::exists(temp.path() / live)) << "its process still runs";
    EXPECT_TRUE(fs::exists(temp.path() / other)) << "not a sibling of this file";
}

} // namespace
