/*
 * Builds a small world for the installer in a temporary workspace: a drive, an FTP folder with zip
 * archives, a logged-in window and files that record what a run did. The constructor points
 * process-wide settings and environment variables there; a test then fills the FTP folder, and
 * Click starts the server if needed and sets off the run. The reading helpers afterwards parse the
 * ini file, the registry mark, the server's log and the records of components and updaters.
 * Because the settings are global, tests must change them after construction and before the click.
 */
#include "InstallFixture.h"

#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallerState.h"
#include "RandomContent.h"
#include "SettingsStores.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

namespace {

const QString FtpUser = QStringLiteral("kelo");
const QString FtpPassword = QStringLiteral("ftp-pass");

// The match is case-sensitive and on the end of the name: "kelo_CtiUpdate.EXE" is an updater,
// "kelo_Cti.exe" is not.
bool IsUpdater(const QString& name) {
    return name.endsWith(QStringLiteral("Update.EXE"));
}

} // namespace

// PATH is saved before any run can replace it; the destructor puts it back, so that the next test
// can still find its programs.
InstallTest::InstallTest() : savedPath_(qgetenv("PATH")) {
    Deployment().DriveRoot = workspace.file(QStringLiteral("drive"));
    // The installer refuses to run without the multiplier, the addend and the key. Tests compute
    // expected values with the same key, so they do not depend on these particular numbers.
    Deployment().ScramblerMultiplier = 0x3A5B;
    Deployment().ScramblerAddend = 0x1F2E;
    ConnectionSettings.ScramblerKey = 0x5C71;
    // Registrations() reads this file back. The variable belongs to the whole process and has to
    // be set before a run registers anything.
    qputenv("BELMORA_TEST_REGISTRATION_LOG",
            workspace.file(QStringLiteral("registrations.txt")).toLocal8Bit());
    qputenv("BELMORA_TEST_UNREGISTRATION_LOG",
            workspace.file(QStringLiteral("unregistrations.txt")).toLocal8Bit());

    // Downloads land next to the installer: keep them in the workspace.
    QDir().mkpath(workspace.file(QStringLiteral("exe")));
    // The trailing slash matters, since file names are appended to the folder as they are.
    InstallerState.ExeFolder = workspace.file(QStringLiteral("exe/"));
    ShowLoggedIn();

    // StartFtp serves "ftp" as the root, so the installer sees this folder as
    // ftpdown/ASP/kelo_Install/.
    ftpFolder = workspace.file(QStringLiteral("ftp/ftpdown/ASP/kelo_Install/"));
    QDir().mkpath(ftpFolder);
    ftpLog = workspace.file(QStringLiteral("ftp.log"));
    // The outside and the inside address both lead to this machine, so either choice in cmb_InOut
    // reaches the test server.
    ConnectionSettings.FTPOUTIP = QStringLiteral("127.0.0.1");
    ConnectionSettings.FTPINIP = QStringLiteral("127.0.0.1");
    ConnectionSettings.FTPUSER = FtpUser;
    ConnectionSettings.FTPPASS = FtpPassword;
}

void InstallTest::ShowLoggedIn() {
    window->show();
    window->EnableInstallPanels(true);
    // This stands in for a login. The label's text is also what the installer writes as VENDOR
    // into kelo_Update.ini.
    Find<QLabel>("lbl_Vendor")->setText(QStringLiteral("[C001/KIM] 벨모라상사"));
}

InstallTest::~InstallTest() {
    qunsetenv("BELMORA_TEST_REGISTRATION_LOG");
    qunsetenv("BELMORA_TEST_UNREGISTRATION_LOG");
    // The installer points the search path at its folders.
    qputenv("PATH", savedPath_);
}

void InstallTest::StartFtp(FtpServerOptions options) {
    // The account and log file are set over whatever the caller passed, so that they match
    // ConnectionSettings and FtpCommands; the other options stay the caller's.
    options.user = FtpUser;
    options.password = FtpPassword;
    options.logFile = ftpLog;
    ftp = std::make_unique<FtpTestServer>(workspace.file(QStringLiteral("ftp")), options);
    // A new server may have another port, so the setting has to follow each start.
    ConnectionSettings.FTPPORT = ftp->portText();
}

void InstallTest::PutFile(const QString& name, const QByteArray& content) {
    WriteFileBytes(ftpFolder + name, content);
}

void InstallTest::RemoveFromFtp(const QString& name) {
    QFile::remove(ftpFolder + name);
}

void InstallTest::StageFile(const QString& path, const QString& file, const QByteArray& content) {
    if (file.endsWith(QStringLiteral(".OCX"))) {
        // QFile::copy neither creates folders nor overwrites a file, hence the mkpath here and the
        // emptied stage in PutArchive.
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(BELMORA_TEST_COMPONENT_GOOD), path));
    } else if (IsUpdater(file)) {
        // Writes "<folder>|<arguments>" into the folder it is started in. Started with "RUN
        // kelo_Cti.exe" it leaves "<folder>|RUN kelo_Cti.exe"; without arguments the record ends
        // at the bar.
        WriteFileBytes(path, "#!/bin/sh\nprintf '%s|%s' \"$PWD\" \"$*\" > updater-record.txt\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    } else {
        WriteFileBytes(path, content);
    }
}

void InstallTest::PutArchive(const QString& name, const QStringList& files) {
    const QString stage = workspace.file(QStringLiteral("stage/") + name);
    // Files staged by an earlier call under the same archive name would otherwise be packed again.
    QDir(stage).removeRecursively();
    // A ".bin" gets 3 << 20 = 3,145,728 random bytes, which hardly compress, so the archive stays
    // large too. Other plain files hold their own name as text.
    for (const QString& file : files)
        StageFile(stage + u'/' + file, file,
                  file.endsWith(QStringLiteral(".bin")) ? RandomContent(3 << 20) : file.toUtf8());
    // zip would add to an existing archive, and entries from the previous one would survive.
    QFile::remove(ftpFolder + name);
    QProcess zip;
    // Packing "." from inside the stage keeps the entry names relative to it, so they unpack with
    // the same paths.
    zip.setWorkingDirectory(stage);
    zip.start(QStringLiteral("/usr/bin/zip"),
              {QStringLiteral("-q"), QStringLiteral("-r"), ftpFolder + name, QStringLiteral(".")});
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
}

void InstallTest::PutStandardFiles() {
    PutFile(QStringLiteral("DelZip190.dll"), RandomContent(6000));
    // Two components, one of them in a subfolder, and a text file with ".ocx" inside its name: a
    // registration run should find exactly the two.
    PutArchive(QStringLiteral("kelo_System.Zip"),
               {QStringLiteral("Grid.OCX"), QStringLiteral("Charts/Chart.OCX"),
                QStringLiteral("Charts/readme.ocx.txt"), QStringLiteral("common.bin")});
    PutArchive(QStringLiteral("kelo_Odac.Zip"), {QStringLiteral("odac.txt")});
    PutArchive(QStringLiteral("kelo_ERP.Zip"),
               {QStringLiteral("kelo_Update.EXE"), QStringLiteral("kelo_ERP.EXE"),
                QStringLiteral("Reports/Monthly/sales.txt"), QStringLiteral("erp.bin")});
    // The spelling ".ZIp" has to stay, as file names in the FTP folder are case-sensitive on
    // Linux.
    PutArchive(QStringLiteral("kelo_Pos.ZIp"),
               {QStringLiteral("kelo_Update.EXE"), QStringLiteral("kelo_POS.EXE")});
    PutArchive(QStringLiteral("kelo_Cti.ZIp"),
               {QStringLiteral("kelo_CtiUpdate.EXE"), QStringLiteral("kelo_Cti.exe"),
                QStringLiteral("Phone.OCX")});
    PutArchive(QStringLiteral("kelo_Ets.Zip"),
               {QStringLiteral("kelo_EtsUpdate.EXE"), QStringLiteral("kelo_Ets9.exe"),
                QStringLiteral("Ets.OCX")});
}

QStringList InstallTest::PutSystemArchiveOfManyEntries() {
    QStringList entries;
    for (int i = 0; i < 2000; ++i) {
        // i / 100 spreads the files over the folders d0 to d19. The large files come at i = 250,
        // 750, 1250 and 1750 as big0 to big3, so the list has 2004 names.
        entries << QStringLiteral("Data/d%1/f%2.txt").arg(i / 100).arg(i);
        if (i % 500 == 250)
            entries << QStringLiteral("Data/big%1.bin").arg(i / 500);
    }
    PutArchive(QStringLiteral("kelo_System.Zip"), entries);
    return entries;
}

void InstallTest::ExpectUnpackingStoppedCleanly(const QStringList& entries) const {
    const QString modules = Drive(QStringLiteral("kelo_ERP8/Modules/"));
    QStringList left;
    // Hidden names and folders are listed as well, so a leftover temporary file or an empty folder
    // counts. A Modules folder that does not exist gives an empty list and passes.
    for (QDirIterator it(modules, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        left << QDir(modules).relativeFilePath(it.next());
    EXPECT_EQ(left, QStringList{}) << "of " << entries.size() << " entries";
    // The mark as it was before the run: there was none.
    EXPECT_EQ(RegistryMark(), QStringLiteral("(none)"));
}

void InstallTest::Click(ClickableGroupBox* panel) {
    // Starting late lets a test call StartFtp with its own options first, and a second click in
    // the same test keeps using the same server.
    if (!ftp)
        StartFtp();
    QTest::mouseClick(panel, Qt::LeftButton);
}

QString InstallTest::Drive(const QString& relative) const {
    return workspace.file(QStringLiteral("drive/") + relative);
}

QString InstallTest::ExeFolder() const {
    return InstallerState.ExeFolder;
}

IniFile InstallTest::ReadIni(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The ini file is in the Korean code page, so reading it as UTF-8 would spoil values such as
    // VENDOR.
    const QString text = QStringDecoder("CP949").decode(file.readAll());
    IniFile ini;
    QString section;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        // Keys go to the section read last. The value is everything after the first '=', so
        // "A=b=c" gives A the value "b=c".
        if (line.startsWith(u'[') && line.endsWith(u']'))
            section = line.mid(1, line.size() - 2);
        else if (line.contains(u'='))
            ini[section][line.section(u'=', 0, 0)] = line.section(u'=', 1);
    }
    return ini;
}

QString InstallTest::RegistryMark() const {
    return RegReadString(QStringLiteral("시스템설치"), {}, QStringLiteral("(none)"),
                         ConnectionSettings.RegistryKeyPath, false);
}

QStringList InstallTest::FtpCommands(const QString& prefix) const {
    QFile file(ftpLog);
    QStringList commands;
    if (!file.open(QIODevice::ReadOnly))
        return commands;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        // The space after the prefix ends the command word: "<- RETR" on a line "... <- RETR
        // kelo_ERP.Zip" gives "kelo_ERP.Zip". A log that cannot be opened gives an empty list, the
        // same as no such command.
        const qsizetype at = text.indexOf(prefix + u' ');
        if (at >= 0)
            commands << text.mid(at + prefix.size() + 1).trimmed();
    }
    return commands;
}

QStringList InstallTest::Registrations() const {
    QFile file(workspace.file(QStringLiteral("registrations.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString InstallTest::UpdaterRecord(const QString& folder) const {
    const QString path = folder + QStringLiteral("updater-record.txt");
    const QDeadlineTimer deadline(10000);
    // The updater is a process of its own and may write after the click has returned, so the file
    // is polled for up to ten seconds. The shell creates it empty before printf fills it, hence
    // the wait for the bar. On timeout the result is empty.
    while (!deadline.hasExpired()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray content = file.readAll();
            if (content.contains('|'))
                return QString::fromUtf8(content);
        }
        QTest::qWait(20);
    }
    return {};
}
