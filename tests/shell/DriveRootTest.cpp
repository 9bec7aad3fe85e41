#include "DriveRoot.h"

#include "ShellIntegration.h"
#include "TempWorkspace.h"
#include "posix/MountInfo.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct WindowsCase {
    std::u16string path;
    std::u16string root;
};

class WindowsDriveRootTest : public testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsDriveRootTest, KeepsTheDriveAndAddsABackslash) {
    EXPECT_EQ(platform::WindowsDriveRoot(GetParam().path), GetParam().root);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsDriveRootTest,
    testing::Values(WindowsCase{u"D:\\apps\\setup\\", u"D:\\"}, WindowsCase{u"c:\\", u"c:\\"},
                    WindowsCase{u"E:", u"E:\\"}, WindowsCase{u"E:setup\\", u"E:\\"},
                    WindowsCase{u"\\\\server\\share\\apps\\", u"\\\\server\\share\\"},
                    WindowsCase{u"\\\\server\\share", u"\\\\server\\share\\"},
                    WindowsCase{u"//server/share/apps/", u"//server/share\\"},
                    WindowsCase{u"\\\\server", u"\\\\server\\"},
                    WindowsCase{u"relative\\setup\\", u"\\"}, WindowsCase{u"", u"\\"}));

struct MountCase {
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

INSTANTIATE_TEST_SUITE_P(Folders, LongestMountPointTest,
                         testing::Values(MountCase{"/home/u", "/"}, MountCase{"/work", "/work"},
                                         MountCase{"/work/x/y", "/work"},
                                         MountCase{"/workspace", "/"},
                                         MountCase{"/work/data disk/f", "/work/data disk"},
                                         MountCase{"/work/data", "/work"},
                                         MountCase{"/mnt/bound/a", "/mnt/bound"}));

// The mount point as util-linux reports it, with the trailing separator.
QString FindmntTarget(const QString& folder) {
    QProcess findmnt;
    findmnt.start(QStringLiteral("findmnt"),
                  {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("TARGET"),
                   QStringLiteral("--target"), folder});
    if (!findmnt.waitForFinished(60000) || findmnt.exitCode() != 0)
        return {};
    const QString target = QString::fromUtf8(findmnt.readAllStandardOutput()).trimmed();
    return target.endsWith(u'/') ? target : target + u'/';
}

TEST(DriveRootOfTest, IsTheMountPointHoldingTheFolder) {
    TempWorkspace workspace;
    const QString expected = FindmntTarget(workspace.path());
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(DriveRootOf(workspace.path() + u'/'), expected);
    // The install folder does not exist yet when its drive is asked for.
    EXPECT_EQ(DriveRootOf(workspace.file(QStringLiteral("not/yet/there/"))), expected);
    EXPECT_EQ(DriveRootOf(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(DriveRootOfTest, FindsAMountPointBelowTheRoot) {
    // /proc is its own mount wherever these tests run.
    EXPECT_EQ(DriveRootOf(QStringLiteral("/proc/self/")), QStringLiteral("/proc/"));
}

} // namespace
