// Removing a product takes what its install put on the disk and nothing else:
// files another installed product shares stay until the last one goes, and
// the configuration file and the product's own files stay always.
#include "UnattendedFixture.h"

namespace {

// Runs the installer to install and then uninstall products, and checks after each run what is
// left. Install and Uninstall each start one run through the fixture, while Exists,
// Unregistrations and UninstallRecord read the disk afresh at each call, so a check sees the state
// after the latest run. The tests call Arrange before the first install, and the order of the
// uninstalls matters because ERP and POS share one folder.
class UninstallTest : public UnattendedTest {
protected:
    RunResult Install(const QString& product) {
        QStringList arguments = InstallArguments();
        // The argument list begins with --product and its value, so index 1 is the product; a
        // change to that order in InstallArguments must be matched here.
        arguments[1] = product;
        return Run(arguments);
    }
    RunResult Uninstall(const QString& product) {
        return Run({QStringLiteral("--uninstall"), QStringLiteral("--product"), product,
                    QStringLiteral("--yes"), QStringLiteral("--log"), logFile});
    }
    bool Exists(const QString& relative) const {
        return QFileInfo::exists(Drive(QStringLiteral("kelo_ERP8/") + relative));
    }
    QStringList Unregistrations() const {
        QFile file(workspace.file(QStringLiteral("unregistrations.txt")));
        // No file reads as no unregistrations, which is what the check after the ERP uninstall
        // expects.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString UninstallRecord(const QString& product) const {
        QFile file(workspace.configHome() + QStringLiteral("/belmora-installs/Belmora_") + product +
                   QStringLiteral(".uninstall"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(UninstallTest, SharedFilesStayUntilTheLastProductGoes) {
    Arrange();
    ASSERT_EQ(Install(QStringLiteral("ERP")).exitCode, 0);
    ASSERT_EQ(Install(QStringLiteral("POS")).exitCode, 0);
    UpdaterRecord(Drive(QStringLiteral("kelo_ERP8/")));
    EXPECT_TRUE(UninstallRecord(QStringLiteral("ERP"))
                    .contains(QStringLiteral("--uninstall --product ERP --yes")));
    // This file lies in a folder the ERP install also fills, so the uninstall has to remove
    // Reports/Monthly without taking Reports itself.
    WriteFileBytes(Drive(QStringLiteral("kelo_ERP8/Reports/mine.txt")), "the user's");
    // Taken before the first uninstall so that the later comparison also catches a file that was
    // kept but rewritten.
    const QByteArray config = ReadFileBytes(Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini")));

    const RunResult erp = Uninstall(QStringLiteral("ERP"));
    EXPECT_EQ(erp.exitCode, 0) << erp.out.toStdString() << erp.err.toStdString();
    for (const char* gone : {"kelo_ERP.EXE", "erp.bin", "Reports/Monthly"})
        EXPECT_FALSE(Exists(QString::fromLatin1(gone))) << gone;
    // POS lists these too; the user's file keeps its folder.
    for (const char* kept : {"kelo_Update.EXE", "kelo_POS.EXE", "Modules/Grid.OCX",
                             "Modules/Charts/Chart.OCX", "Reports/mine.txt"})
        EXPECT_TRUE(Exists(QString::fromLatin1(kept))) << kept;
    EXPECT_EQ(ReadFileBytes(Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini"))), config);
    EXPECT_FALSE(QFileInfo::exists(workspace.desktop() + QStringLiteral("/kelo_ERP.desktop")));
    EXPECT_TRUE(QFileInfo::exists(workspace.desktop() + QStringLiteral("/kelo_POS.desktop")));
    // Both components are still listed by POS, so unregistering either one now would break the
    // product that remains.
    EXPECT_EQ(Unregistrations(), QStringList{});
    EXPECT_EQ(RegistryMark(), QStringLiteral("Y")); // POS is still installed
    EXPECT_EQ(UninstallRecord(QStringLiteral("ERP")), QString());
    EXPECT_TRUE(erp.out.contains(QStringLiteral("kept\t") +
                                 Drive(QStringLiteral("kelo_ERP8/kelo_Update.ini"))))
        << erp.out.toStdString();

    const RunResult pos = Uninstall(QStringLiteral("POS"));
    EXPECT_EQ(pos.exitCode, 0) << pos.out.toStdString() << pos.err.toStdString();
    // Exists is also true for folders, so "Modules" checks that the emptied folder went along with
    // its components.
    for (const char* gone : {"kelo_Update.EXE", "kelo_POS.EXE", "Modules"})
        EXPECT_FALSE(Exists(QString::fromLatin1(gone))) << gone;
    EXPECT_TRUE(Exists(QStringLiteral("Reports/mine.txt")));
    EXPECT_TRUE(Exists(QStringLiteral("kelo_Update.ini")));
    QStringList unregistered;
    for (const QString& line : Unregistrations())
        unregistered << QFileInfo(line).fileName();
    // The order of unregistration is left open, but the whole lists are compared, so a component
    // unregistered twice would fail.
    unregistered.sort();
    EXPECT_EQ(unregistered, (QStringList{QStringLiteral("Chart.OCX"), QStringLiteral("Grid.OCX")}));
    EXPECT_EQ(RegistryMark(), QStringLiteral("N"));

    // POS is already gone, so a repeated uninstall must report failure rather than succeed with
    // nothing to do.
    EXPECT_EQ(Uninstall(QStringLiteral("POS")).exitCode, 11);
}

TEST_F(UninstallTest, WithoutYesNothingIsRemoved) {
    Arrange();
    ASSERT_EQ(Install(QStringLiteral("ERP")).exitCode, 0);
    const RunResult listed =
        Run({QStringLiteral("--uninstall"), QStringLiteral("--product"), QStringLiteral("ERP")});
    // A listing exits with 0 just as a removal does, so the output and the remaining files have to
    // tell them apart.
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString()
                                  << ReadFileBytes(logFile).toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("would uninstall\tERP: ")))
        << listed.out.toStdString();
    EXPECT_TRUE(Exists(QStringLiteral("kelo_ERP.EXE")));
    EXPECT_TRUE(Exists(QStringLiteral("Modules/Grid.OCX")));
}

} // namespace
