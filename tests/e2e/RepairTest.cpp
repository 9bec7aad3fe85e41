// A repair checks every installed file against the install's record and
// fetches only the archives whose files are missing or changed.
#include "UnattendedFixture.h"

namespace {

class RepairTest : public UnattendedTest {
protected:
    QStringList Retrieved() const {
        QStringList names;
        // The archives only: each run also asks for the checksum list.
        for (const QString& command : FtpCommands(QStringLiteral("<- RETR")))
            if (const QString name = command.section(u'/', -1);
                name != QStringLiteral("SHA256SUMS"))
                names << name;
        return names;
    }
    QString Installed(const QString& relative) const {
        return Drive(QStringLiteral("kelo_ERP8/") + relative);
    }
};

TEST_F(RepairTest, RestoresADeletedAndAnAlteredFileFetchingOnlyTheirArchive) {
    Arrange();
    ASSERT_EQ(Run(InstallArguments()).exitCode, 0);
    const QByteArray sales = ReadFileBytes(Installed(QStringLiteral("Reports/Monthly/sales.txt")));
    const QByteArray exe = ReadFileBytes(Installed(QStringLiteral("kelo_ERP.EXE")));
    const qsizetype before = Retrieved().size();

    // Nothing broken: nothing fetched, not even a login.
    QStringList repair = InstallArguments() << QStringLiteral("--repair");
    const RunResult clean = Run(repair);
    EXPECT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    EXPECT_TRUE(clean.out.contains(QStringLiteral("0 missing or changed")))
        << clean.out.toStdString();
    EXPECT_EQ(Retrieved().size(), before);

    QFile::remove(Installed(QStringLiteral("Reports/Monthly/sales.txt")));
    WriteFileBytes(Installed(QStringLiteral("kelo_ERP.EXE")), "altered");
    const RunResult run = Run(repair);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("missing\t") +
                                 Installed(QStringLiteral("Reports/Monthly/sales.txt"))))
        << run.out.toStdString();
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("changed\t") + Installed(QStringLiteral("kelo_ERP.EXE"))))
        << run.out.toStdString();
    EXPECT_EQ(ReadFileBytes(Installed(QStringLiteral("Reports/Monthly/sales.txt"))), sales);
    EXPECT_EQ(ReadFileBytes(Installed(QStringLiteral("kelo_ERP.EXE"))), exe);
    // Only the product archive: the library is there and the system
    // archive's files are whole.
    EXPECT_EQ(Retrieved().mid(before), QStringList{QStringLiteral("kelo_ERP.Zip")});
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y"));

    // The record still covers both archives.
    const RunResult after = Run(repair);
    EXPECT_TRUE(after.out.contains(QStringLiteral("0 missing or changed")))
        << after.out.toStdString();
    QFile::remove(Installed(QStringLiteral("Modules/Grid.OCX")));
    EXPECT_TRUE(Run(repair).out.contains(QStringLiteral("1 missing or changed")));
}

TEST_F(RepairTest, AProductNeverInstalledIsSaidSo) {
    Arrange();
    const RunResult run = Run(InstallArguments() << QStringLiteral("--repair"));
    EXPECT_EQ(run.exitCode, 11) << run.err.toStdString();
    EXPECT_EQ(Retrieved(), QStringList{});
}

} // namespace
