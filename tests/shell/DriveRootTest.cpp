#include "DriveRoot.h"

#include "ShellIntegration.h"
#include "TempWorkspace.h"
#include "posix/MountInfo.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct WindowsCase {
    const char* name;
    std::u16string path;
    std::u16string root;
};

class WindowsDriveRootTest : public testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsDriveRootTest, KeepsTheDriveAndAddsABackslash) {
    EXPECT_EQ(platform::WindowsDriveRoot(GetParam().path), GetParam().root);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsDriveRootTest,
    testing::Values(
        WindowsCase{"DriveFolder", u"D:\\apps\\setup\\", u"D:\\"},
        WindowsCase{"DriveRoot", u"c:\\", u"c:\\"},
        WindowsCase{"DriveWithoutBackslash", u"E:", u"E:\\"},
        WindowsCase{"DriveRelative", u"E:setup\\", u"E:\\"},
        WindowsCase{"ShareFolder", u"\\\\server\\share\\apps\\", u"\\\\server\\share\\"},
        WindowsCase{"ShareWithoutBackslash", u"\\\\server\\share", u"\\\\server\\share\\"},
        WindowsCase{"ForwardSlashShare", u"//server/share/apps/", u"//server/share\\"},
        WindowsCase{"ServerOnly", u"\\\\server", u"\\\\server\\"},
        WindowsCase{"Relative", u"relative\\setup\\", u"\\"}, WindowsCase{"Empty", u"", u"\\"}),
    [](const auto& info) { return std::string(info.param.name); });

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

// The mount point as util-linux reports it, with the trailing separator; "/"
// where it finds none (a chroot whose root is no mount point of its own);
// empty when findmnt cannot be run at all.
QString FindmntTarget(const QString& folder) {
    QProcess findmnt;
    findmnt.start(QStringLiteral("findmnt"),
                  {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("TARGET"),
                   QStringLiteral("--target"), folder});
    if (!findmnt.waitForFinished(60000) || findmnt.exitStatus() != QProcess::NormalExit)
        return {};
    const QString target = QString::fromUtf8(findmnt.readAllStandardOutput()).trimmed();
    if (findmnt.exitCode() != 0 || target.isEmpty())
        return QStringLiteral("/");
    return target.endsWith(u'/') ? target : target + u'/';
}

TEST(DriveRootOfTest, IsTheMountPointHoldingTheFolder) {
    TempWorkspace workspace;
    const QString expected = FindmntTarget(workspace.path());
    if (expected.isEmpty())
        GTEST_SKIP() << "findmnt cannot be run here, so there is nothing to compare with";
    EXPECT_EQ(DriveRootOf(workspace.path() + u'/'), expected);
    // The install folder does not exist yet when its drive is asked for.
    EXPECT_EQ(DriveRootOf(workspace.file(QStringLiteral("not/yet/there/"))), expected);
    EXPECT_EQ(DriveRootOf(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(DriveRootOfTest, FindsAMountPointBelowTheRoot) {
    if (FindmntTarget(QStringLiteral("/proc/self/")) != QStringLiteral("/proc/"))
        GTEST_SKIP() << "/proc is not a mount point of its own here";
    EXPECT_EQ(DriveRootOf(QStringLiteral("/proc/self/")), QStringLiteral("/proc/"));
}

} // namespace
