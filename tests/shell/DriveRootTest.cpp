#include "DriveRoot.h"

#include "ShellIntegration.h"
#include "TempWorkspace.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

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
