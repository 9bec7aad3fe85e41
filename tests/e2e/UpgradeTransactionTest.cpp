// An upgrade that fails, is stopped or is killed half-way through unpacking
// leaves the version that worked exactly as it was; one that succeeds leaves
// what a fresh install of the new version leaves.
#include "Mount.h"
#include "RandomContent.h"
#include "UnattendedFixture.h"

#include <QCryptographicHash>
#include <QMap>
#include <QStorageInfo>
#include <QThread>
#include <cerrno>
#include <cstring>

namespace {

const QString SystemArchive = QStringLiteral("kelo_System.Zip");
const QString ProductArchive = QStringLiteral("kelo_ERP.Zip");
constexpr int ManyFiles = 3000;

class UpgradeTest : public UnattendedTest {
protected:
    // Version `version` of the system and ERP archives: every file's content
    // names its version, version 2 changes every file of version 1 and adds
    // some. The product archive's damaged entry, when asked for, lies in the
    // middle of its many files.
    void PutVersion(int version, bool damaged = false) {
        if (!QFile::exists(ftpFolder + QStringLiteral("DelZip190.dll")))
            PutFile(QStringLiteral("DelZip190.dll"), RandomContent(6000));
        QStringList system{QStringLiteral("Grid.OCX"), QStringLiteral("Charts/chart.txt")};
        QStringList product{QStringLiteral("kelo_Update.EXE"), QStringLiteral("kelo_ERP.EXE"),
                            QStringLiteral("Reports/sales.txt")};
        for (int i = 0; i < ManyFiles; ++i) {
            product << QStringLiteral("Data/d%1/f%2.txt").arg(i / 100).arg(i);
            if (i == ManyFiles / 2)
                product << QStringLiteral("Data/middle.bin");
        }
        if (version > 1) {
            system << QStringLiteral("Charts/added.txt");
            product << QStringLiteral("Reports/added.txt") << QStringLiteral("Added/new.txt");
        }
        Zip(SystemArchive, system, version);
        Zip(ProductArchive, product, version);
        if (damaged)
            Damage(ftpFolder + ProductArchive, Middle(version));
    }

    static QByteArray Middle(int version) {
        return RandomContent(256 * 1024, static_cast<quint32>(version));
    }

    // The archive `name` of these files, in this order, each written for
    // `version`.
    void Zip(const QString& name, const QStringList& files, int version) {
        const QString stage = workspace.file(QStringLiteral("v%1/%2").arg(version).arg(name));
        QDir(stage).removeRecursively();
        for (const QString& file : files)
            StageFile(stage + u'/' + file, file,
                      file.endsWith(QStringLiteral(".bin"))
                          ? Middle(version)
                          : QStringLiteral("v%1 %2").arg(version).arg(file).toUtf8());
        QFile::remove(ftpFolder + name);
        QProcess zip;
        zip.setWorkingDirectory(stage);
        zip.start(QStringLiteral("/usr/bin/zip"),
                  {QStringLiteral("-q"), ftpFolder + name, QStringLiteral("-@")});
        zip.write(files.join(u'\n').toUtf8() + '\n');
        zip.closeWriteChannel();
        ASSERT_TRUE(zip.waitForFinished(60000));
        ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
    }

    // A byte of `content`, stored in the archive as it is, flipped: the
    // entry's checksum no longer agrees.
    static void Damage(const QString& archive, const QByteArray& content) {
        QByteArray bytes = ReadFileBytes(archive);
        const qsizetype at = bytes.indexOf(content.mid(100 * 1024, 64));
        ASSERT_GE(at, 0) << "the entry is not stored as it is";
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
        WriteFileBytes(archive, bytes);
    }

    // Every entry below the drive, hidden ones included: its kind and, for a
    // file, a hash of its content. The configuration file is the product
    // setup's, written before the downloads and not part of the unpacking.
    QMap<QString, QByteArray> Tree() const {
        QMap<QString, QByteArray> tree;
        const QDir drive(Drive());
        for (QDirIterator it(Drive(),
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QFileInfo entry(it.next());
            const QString name = drive.relativeFilePath(entry.filePath());
            if (entry.fileName() == QStringLiteral("kelo_Update.ini"))
                continue;
            tree[name] = entry.isDir() ? QByteArray("folder")
                                       : QCryptographicHash::hash(ReadFileBytes(entry.filePath()),
                                                                  QCryptographicHash::Sha256);
        }
        return tree;
    }

    static QStringList Differences(const QMap<QString, QByteArray>& before,
                                   const QMap<QString, QByteArray>& after) {
        QStringList differences;
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!after.contains(it.key()))
                differences << QStringLiteral("missing ") + it.key();
            else if (after[it.key()] != it.value())
                differences << QStringLiteral("changed ") + it.key();
        for (auto it = after.begin(); it != after.end(); ++it)
            if (!before.contains(it.key()))
                differences << QStringLiteral("added ") + it.key();
        if (differences.size() > 12)
            differences = differences.mid(0, 12) << QStringLiteral("...");
        return differences;
    }

    QStringList Journals() const {
        return QDir(workspace.configHome() + QStringLiteral("/belmora-installs"))
            .entryList({QStringLiteral("*.journal*")}, QDir::Files);
    }

    // Version 1 installed; what it left, once its updater has run.
    QMap<QString, QByteArray> InstallVersionOne() {
        PutVersion(1);
        StartFtp();
        ServeCustomer(ftp->portText());
        const RunResult run = Run(InstallArguments());
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        UpdaterRecord(Drive(QStringLiteral("kelo_ERP8/")));
        EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
        return Tree();
    }

    // Version 2 runs and is ended by `signal` as its product archive starts
    // unpacking; the run's result.
    RunResult UpgradeEndedBy(int signal) {
        PutVersion(2);
        bool signalled = false;
        RunResult run = Run(InstallArguments(), [&](QProcess& process, const QString& line) {
            if (!signalled &&
                line.startsWith(QStringLiteral("step\tunpack product archive\tstart"))) {
                signalled = true;
                ::kill(static_cast<pid_t>(process.processId()), signal);
            }
        });
        EXPECT_TRUE(signalled) << run.out.toStdString() << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("unpack product archive\tok")))
            << "the unpacking ended before the signal came";
        return run;
    }

    void ExpectVersionOneAsItWas(const QMap<QString, QByteArray>& before) {
        EXPECT_EQ(Differences(before, Tree()), QStringList{});
        EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));
        EXPECT_EQ(Journals(), QStringList{});
    }
};

TEST_F(UpgradeTest, ADamagedEntryInTheMiddleLeavesVersionOneAsItWas) {
    const auto before = InstallVersionOne();
    PutVersion(2, true);
    const RunResult run = Run(InstallArguments());
    EXPECT_EQ(run.exitCode, 7) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("step\tunpack product archive\tfailed")))
        << run.out.toStdString();
    ExpectVersionOneAsItWas(before);
    EXPECT_FALSE(LastLogLine(QStringLiteral("put back\tok")).isEmpty())
        << ReadFileBytes(logFile).toStdString();
}

TEST_F(UpgradeTest, AStopDuringUnpackingLeavesVersionOneAsItWas) {
    const auto before = InstallVersionOne();
    const RunResult run = UpgradeEndedBy(SIGTERM);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err.toStdString();
    ExpectVersionOneAsItWas(before);
}

TEST_F(UpgradeTest, AKillDuringUnpackingIsPutBackByTheNextStart) {
    const auto before = InstallVersionOne();
    const RunResult killed = UpgradeEndedBy(SIGKILL);
    EXPECT_EQ(killed.exitCode, -1);
    ASSERT_EQ(Journals().size(), 1) << "the killed run left no journal";
    EXPECT_EQ(RegistryMark(), QStringLiteral("N"));

    // Any start puts it back: here one that only lists what it would fetch.
    const RunResult next = Run(InstallArguments(false));
    EXPECT_EQ(next.exitCode, 0) << next.out.toStdString() << next.err.toStdString();
    EXPECT_TRUE(next.out.contains(QStringLiteral("put back\t1 unfinished run")))
        << next.out.toStdString();
    ExpectVersionOneAsItWas(before);
    const QString log = QString::fromUtf8(ReadFileBytes(logFile));
    EXPECT_EQ(log.count(QStringLiteral("\tput back\t")), 1) << log.toStdString();
}

// The product archive is unpacked while it downloads: a kill then leaves
// staged entries beside version 1's files, which the next start removes.
TEST_F(UpgradeTest, AKillWhileTheDownloadStagesEntriesIsPutBackByTheNextStart) {
    const auto before = InstallVersionOne();
    PutVersion(2);
    // The product archive takes seconds to come.
    extraSettings = QStringLiteral("MaxDownloadKBps = 100\nUnpackWhileDownloading = yes\n");
    const QString install = Drive(QStringLiteral("kelo_ERP8/"));
    const auto staged = [&install] {
        for (QDirIterator it(install, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            if (it.next().endsWith(QStringLiteral(".new")))
                return true;
        return false;
    };
    bool killed = false, stagedAtKill = false;
    const RunResult run = Run(InstallArguments(), [&](QProcess& process, const QString& line) {
        if (killed || !line.startsWith(QStringLiteral("step\tdownload product archive\tstart")))
            return;
        for (const QDeadlineTimer deadline(60000); !deadline.hasExpired() && !stagedAtKill;)
            if (!(stagedAtKill = staged()))
                QThread::msleep(5);
        killed = true;
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    });
    ASSERT_TRUE(killed) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(stagedAtKill);
    EXPECT_FALSE(run.out.contains(QStringLiteral("download product archive\tok")))
        << "the download ended before the kill";
    ASSERT_EQ(Journals().size(), 1) << "the killed run left no journal";

    extraSettings.clear();
    const RunResult next = Run(InstallArguments(false));
    EXPECT_EQ(next.exitCode, 0) << next.out.toStdString() << next.err.toStdString();
    EXPECT_TRUE(next.out.contains(QStringLiteral("put back\t1 unfinished run")))
        << next.out.toStdString();
    ExpectVersionOneAsItWas(before);
}

TEST_F(UpgradeTest, ASuccessfulUpgradeLeavesWhatAFreshInstallLeaves) {
    InstallVersionOne();
    PutVersion(2);
    const RunResult upgrade = Run(InstallArguments());
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.out.toStdString() << upgrade.err.toStdString();
    UpdaterRecord(Drive(QStringLiteral("kelo_ERP8/")));
    const auto upgraded = Tree();
    const QString upgradedMark = RegistryMark();
    EXPECT_EQ(Journals(), QStringList{});

    ForgetInstall();
    const RunResult fresh = Run(InstallArguments());
    ASSERT_EQ(fresh.exitCode, 0) << fresh.out.toStdString() << fresh.err.toStdString();
    UpdaterRecord(Drive(QStringLiteral("kelo_ERP8/")));
    EXPECT_EQ(Differences(Tree(), upgraded), QStringList{});
    EXPECT_EQ(upgradedMark, RegistryMark());
}

// A full disk half-way through the product archive. The small disk is a
// tmpfs, so this runs as root in a private mount namespace.
using UnattendedDiskFullUpgrade = UpgradeTest;

TEST_F(UnattendedDiskFullUpgrade, AFullDiskHalfWayLeavesVersionOneAsItWas) {
    if (qEnvironmentVariableIsEmpty("BELMORA_PRIVATE_MOUNT_NAMESPACE"))
        GTEST_SKIP() << "needs root in a private mount namespace (unshare -m) for a small disk";
    // Version 1 on a disk with room for it and a little more.
    const auto disk = Mount::SmallDisk(Drive(), "40m");
    ASSERT_TRUE(disk) << std::strerror(errno);
    const auto before = InstallVersionOne();
    // Fill the disk up to a few hundred pages: the declared sizes still fit,
    // the pages of the staged files do not.
    {
        QFile filler(workspace.file(QStringLiteral("drive/filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'f');
        while (QStorageInfo(Drive()).bytesAvailable() > 4 << 20 && filler.write(block) > 0 &&
               filler.flush()) {
        }
    }
    auto beforeWithFiller = before;
    beforeWithFiller[QStringLiteral("filler")] = QCryptographicHash::hash(
        ReadFileBytes(Drive(QStringLiteral("filler"))), QCryptographicHash::Sha256);
    PutVersion(2);
    const RunResult run = Run(InstallArguments());
    EXPECT_EQ(run.exitCode, 8) << run.out.toStdString() << run.err.toStdString();
    ExpectVersionOneAsItWas(beforeWithFiller);
}

} // namespace
