#pragma once
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallFixture.h"
#include "InstallerState.h"
#include "SettingsStores.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <csignal>
#include <functional>
#include <memory>

inline const QString UserId = QStringLiteral("KIM");
inline const QString Password = QStringLiteral("Secret1!");
inline const QString PasswordVariable = QStringLiteral("BELMORA_TEST_PASSWORD");

// The customer's record, with `changed` items in place of the usual ones.
inline QString Reply(const QString& ftpPort, const QHash<QString, QString>& changed = {}) {
    QList<std::pair<QString, QString>> items{
        {"DBINIP", "10.0.0.5:1522"},
        {"DBOUTIP", "203.0.113.5:1523"},
        {"DBSID", "ORCL@scott/tiger"},
        {"FTPINIP", "127.0.0.1"},
        {"FTPOUTIP", QStringLiteral("127.0.0.1:%1/").arg(ftpPort)},
        {"FTPUSER", "kelo"},
        {"FTPPASS", "ftp-pass"},
        {"WEBINADDR", "10.0.0.6:8800"},
        {"WEBOUTADDR", "203.0.113.6:8800"},
        {"Vendor_CD", "C001"},
        {"Vendor_NM", QStringLiteral("벨모라상사")},
        {"PW", Password}};
    QStringList text;
    for (const auto& [name, value] : items)
        text << name + u'=' + changed.value(name, value);
    return QString::fromLatin1(text.join(u'|').toUtf8().toBase64());
}

// A port on loopback that nothing listens on.
inline QString ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")));
    return QString::number(server.serverPort());
}

// sha256sum itself, run in `folder`: what it printed and its exit status.
inline std::pair<QByteArray, int> Sha256sum(const QString& folder, const QStringList& arguments) {
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(QStringLiteral("/usr/bin/sha256sum"), arguments);
    tool.waitForFinished(60000);
    return {tool.readAllStandardOutput() + tool.readAllStandardError(), tool.exitCode()};
}

// A SHA256SUMS for `files` in `folder`, as sha256sum writes it.
inline void PutSha256Sums(const QString& folder, const QStringList& files) {
    const auto [sums, status] = Sha256sum(folder, files);
    ASSERT_EQ(status, 0) << sums.toStdString();
    WriteFileBytes(folder + QStringLiteral("/SHA256SUMS"), sums);
}

// The same size, one byte changed in the middle: only a checksum tells.
inline void AlterOneByte(const QString& file) {
    QByteArray bytes = ReadFileBytes(file);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    WriteFileBytes(file, bytes);
}

struct RunResult {
    int exitCode = -1;
    QString out, err;
};

// What an install leaves: the drive's files with their sizes, the
// configuration file, the registry mark, the shortcut and the components.
struct InstallSnapshot {
    QStringList files;
    IniFile ini;
    QString mark;
    QByteArray shortcut;
    QStringList registrations;
    bool operator==(const InstallSnapshot&) const = default;
};

// Two installs left the same files, configuration, mark, shortcut and
// registrations; each difference is reported on its own.
inline void ExpectSameInstall(const InstallSnapshot& got, const InstallSnapshot& want) {
    EXPECT_EQ(got.files, want.files);
    EXPECT_EQ(got.ini, want.ini);
    EXPECT_EQ(got.mark, want.mark);
    EXPECT_EQ(got.shortcut, want.shortcut);
    EXPECT_EQ(got.registrations, want.registrations);
}

// The installer without a window, run as its own process: a copy of the
// program in the workspace next to its deployment settings file, the
// customer-information page and the FTP server of the install tests.
class UnattendedTest : public InstallTest {
protected:
    UnattendedTest() {
        // The installer downloads next to itself: a copy in the workspace.
        installer = ExeFolder() + QStringLiteral("belmora-installer");
        QFile::copy(QStringLiteral(BELMORA_INSTALLER_EXE), installer);
        QFile::setPermissions(installer, QFile::permissions(installer) | QFile::ExeOwner);
        logFile = workspace.file(QStringLiteral("run.log"));
    }

    // The customer-information page, answering for UserId with the FTP server
    // at `ftpPort`.
    void ServeCustomer(const QString& ftpPort, const QStringList& options = {}) {
        const QString replies = workspace.file(QStringLiteral("replies.json"));
        WriteFileBytes(
            replies, QStringLiteral("{\"MIK\": \"%1\"}").arg(Reply(ftpPort, replyItems)).toUtf8());
        customer = std::make_unique<ServerProcess>(
            FixturePath(QStringLiteral("customer_info_server.py")),
            QStringList{QStringLiteral("--replies"), replies} + options);
        customerHost = QStringLiteral("127.0.0.1:") + customer->portText();
    }

    // Both servers and the standard files; the FTP server as `options` say.
    void Arrange(const FtpServerOptions& options = {}) {
        PutStandardFiles();
        StartFtp(options);
        ServeCustomer(ftp->portText());
    }

    // The deployment settings file beside `exeFolder`'s installer, for a
    // drive at `driveRoot`.
    void WriteSettings(const QString& exeFolder, const QString& driveRoot) const {
        QString text =
            QStringLiteral("CustomerInfoHost = %1\nDriveRoot = %2\n").arg(customerHost, driveRoot);
        text += extraSettings;
        if (scrambler)
            text += QStringLiteral("ScramblerKey = 0x5C71\nScramblerMultiplier = 0x3A5B\n"
                                   "ScramblerAddend = 0x1F2E\n");
        WriteFileBytes(exeFolder + DeploymentSettingsFileName, text.toUtf8());
    }
    void WriteSettings() { WriteSettings(ExeFolder(), Drive()); }

    QStringList InstallArguments(bool yes = true) const {
        QStringList arguments{QStringLiteral("--product"),      QStringLiteral("ERP"),
                              QStringLiteral("--user"),         QStringLiteral("kim"),
                              QStringLiteral("--password-env"), PasswordVariable,
                              QStringLiteral("--log"),          logFile};
        if (yes)
            arguments << QStringLiteral("--yes");
        return arguments;
    }

    // Starts the installer (the window without arguments) as its own
    // process, in the workspace's environment.
    std::unique_ptr<QProcess> Start(const QStringList& arguments,
                                    const QHash<QString, QString>& variables = {}) {
        WriteSettings();
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(InstallerEnvironment(variables));
        process->setWorkingDirectory(workspace.path());
        process->start(installer, arguments);
        return process;
    }

    // The test's environment with the password, the test's changes and
    // `variables` on top.
    QProcessEnvironment InstallerEnvironment(const QHash<QString, QString>& variables = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(PasswordVariable, password);
        for (auto it = this->environment.cbegin(); it != this->environment.cend(); ++it)
            if (it.value().isEmpty())
                environment.remove(it.key());
            else
                environment.insert(it.key(), it.value());
        environment.insert(QStringLiteral("XDG_STATE_HOME"),
                           workspace.file(QStringLiteral("state")));
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            environment.insert(it.key(), it.value());
        return environment;
    }

    // Waits for a started installer; `whileRunning` sees each line of its
    // standard output.
    RunResult Finish(QProcess& process,
                     const std::function<void(QProcess&, const QString&)>& whileRunning = {}) {
        RunResult result;
        const QDeadlineTimer deadline(120000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine());
                result.out += line;
                if (whileRunning)
                    whileRunning(process, line);
            }
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the installer did not end in time";
        }
        result.out += QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }

    // Runs the installer; `whileRunning` sees each line of its standard output.
    RunResult Run(const QStringList& arguments,
                  const std::function<void(QProcess&, const QString&)>& whileRunning = {}) {
        const std::unique_ptr<QProcess> process = Start(arguments);
        return Finish(*process, whileRunning);
    }

    // Runs an install, sends SIGTERM as the system archive's download starts
    // and checks that the run ended by the signal with nothing half-written.
    void ExpectASigtermDuringTheDownloadLeavesNothingHalfWritten() {
        bool signalled = false;
        QElapsedTimer sinceSignal;
        const RunResult run = Run(InstallArguments(), [&](QProcess& process, const QString& line) {
            if (!signalled && line.startsWith(QStringLiteral("file\tkelo_System.Zip"))) {
                signalled = true;
                sinceSignal.start();
                ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
            }
        });
        ASSERT_TRUE(signalled) << run.out.toStdString() << run.err.toStdString();
        RecordProperty("stop_ms", static_cast<int>(sinceSignal.elapsed()));
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err.toStdString();
        EXPECT_EQ(RegistryMark(), QStringLiteral("(none)")); // as before the run
        EXPECT_EQ(QDir(ExeFolder())
                      .entryList({QStringLiteral("*kelo_System*"), QStringLiteral("*.part")},
                                 QDir::Files | QDir::Hidden),
                  QStringList{});
        EXPECT_FALSE(QFile::exists(Drive(QStringLiteral("kelo_ERP8/Modules"))));
    }

    // The same login, product click (answered Yes) and run in the window.
    void InstallInTheWindow() {
        Deployment().CustomerInfoHost = customerHost;
        Find<QLineEdit>("txt_UserID")->setText(UserId);
        Find<QLineEdit>("txt_Password")->setText(Password);
        window->btn_LoginClick();
        prompts->answers = {PromptAnswer::Yes};
        Click(Find<ClickableGroupBox>("pnl_CorpInstall"));
    }

    // The run log's last line of `stepAndOutcome` ("connect\tok"); empty
    // when there is none.
    QString LastLogLine(const QString& stepAndOutcome) const {
        QString found;
        for (const QString& line : QString::fromUtf8(ReadFileBytes(logFile)).split(u'\n'))
            if (line.section(u'\t', 1, 2) == stepAndOutcome)
                found = line;
        return found;
    }

    InstallSnapshot Snapshot() const {
        const QString install = Drive(QStringLiteral("kelo_ERP8/"));
        UpdaterRecord(install); // the updater writes it alongside the run
        InstallSnapshot snapshot;
        for (QDirIterator it(Drive(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QFileInfo file(it.next());
            snapshot.files << QDir(Drive()).relativeFilePath(file.filePath()) + u' ' +
                                  QString::number(file.size());
        }
        snapshot.files.sort();
        snapshot.ini = ReadIni(install + QStringLiteral("kelo_Update.ini"));
        snapshot.mark = RegistryMark();
        snapshot.shortcut =
            ReadFileBytes(workspace.desktop() + QStringLiteral("/kelo_ERP.desktop"));
        snapshot.registrations = Registrations();
        snapshot.registrations.sort();
        return snapshot;
    }

    void ForgetInstall() {
        QDir(Drive()).removeRecursively();
        QDir(workspace.configHome() + QStringLiteral("/belmora-registry")).removeRecursively();
        QFile::remove(workspace.desktop() + QStringLiteral("/kelo_ERP.desktop"));
        QFile::remove(workspace.file(QStringLiteral("registrations.txt")));
    }

    QString installer;
    QString logFile;
    QString customerHost = QStringLiteral("127.0.0.1:") + ClosedPort();
    QString password = Password;
    bool scrambler = true;
    QString extraSettings;               // more lines for the deployment settings file
    QHash<QString, QString> replyItems;  // items of the customer's record to change
    QHash<QString, QString> environment; // variables for the installer (empty: taken out)
    std::unique_ptr<ServerProcess> customer;
};
