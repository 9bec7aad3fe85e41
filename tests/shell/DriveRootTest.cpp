#include "DriveRoot.h"

#include "ShellIntegration.h"
#include "TempWorkspace.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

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
