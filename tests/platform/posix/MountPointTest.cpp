/*
 * Checks which mount point a folder belongs to, using a fixed table in the kernel's mountinfo
 * format instead of the mounts of the running system. The longest mount point that matches whole
 * path components wins, and a line that cannot be parsed does not spoil the answer.
 */
#include "posix/MountInfo.h"

#include <gtest/gtest.h>

namespace {

struct MountCase {
    const char* name;
    std::string folder;
    std::string mountPoint;
};

// Lines in the kernel's format, with a blank in one mount point escaped as \040.
constexpr const char* Mountinfo = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                                  "30 27 0:27 / /work rw - tmpfs tmpfs rw\n"
                                  "31 30 0:28 / /work/data\\040disk rw - tmpfs tmpfs rw\n"
                                  "32 27 0:29 /sub /mnt/bound rw - ext4 /dev/vdb rw\n"
                                  "33 27 0:30 / /mnt/bound rw - tmpfs tmpfs rw\n"
                                  "broken line\n";

class LongestMountPointTest : public testing::TestWithParam<MountCase> {};

TEST_P(LongestMountPointTest, TakesTheDeepestWholeComponentPrefix) {
    EXPECT_EQ(platform::LongestMountPoint(Mountinfo, GetParam().folder),
              std::filesystem::path(GetParam().mountPoint));
}

// /workspace begins with the text /work but not with that component, so it falls back to the root.
// /work/data is no part of "/work/data disk" either, which matches only once \040 has been turned
// into a blank.
INSTANTIATE_TEST_SUITE_P(
    Folders, LongestMountPointTest,
    testing::Values(MountCase{"OnlyTheRoot", "/home/u", "/"},
                    MountCase{"TheMountPointItself", "/work", "/work"},
                    MountCase{"BelowAMountPoint", "/work/x/y", "/work"},
                    MountCase{"SharedPrefixIsNoParent", "/workspace", "/"},
                    MountCase{"EscapedBlank", "/work/data disk/f", "/work/data disk"},
                    MountCase{"ParentOfADeeperMount", "/work/data", "/work"},
                    MountCase{"LaterMountHidesEarlier", "/mnt/bound/a", "/mnt/bound"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
