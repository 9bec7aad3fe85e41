// Many PCs installing from one customer's server at once: thirty unattended
// installs start together against Debian's vsftpd that takes ten sessions
// from an address. The ones it turns away with 421 wait and come back, and
// every one of them ends installed with the archives' files byte for byte.
#include "UnattendedFixture.h"
#include "VsftpdServer.h"

#include <QElapsedTimer>
#include <unistd.h>

namespace {

constexpr int Installs = 30;
constexpr int SessionsPerAddress = 10;

// One PC of the rollout: its own installer folder, drive, home, user
// folders and lock folder.
struct Pc {
    QString folder;
    QString exe() const { return folder + QStringLiteral("/exe/"); }
    QString drive() const { return folder + QStringLiteral("/drive/"); }
    QString file(const QString& name) const { return folder + u'/' + name; }
    std::unique_ptr<QProcess> process;
};

class RolloutTest : public UnattendedTest {
protected:
    void SetUp() override {
        if (const QString why = VsftpdServer::Unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        PutStandardFiles();
    }

    void StartPc(Pc& pc, int index) {
        pc.folder = workspace.file(QStringLiteral("pc%1").arg(index, 2, 10, QChar(u'0')));
        for (const char* sub : {"exe", "drive", "config", "state", "runtime", "Desktop"})
            ASSERT_TRUE(QDir().mkpath(pc.file(QString::fromLatin1(sub))));
        QFile::setPermissions(pc.file(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A link, not a copy: thirty copies of a sanitizer build are large.
        const QString program = pc.exe() + QStringLiteral("belmora-installer");
        ASSERT_EQ(::link(installer.toLocal8Bit().constData(), program.toLocal8Bit().constData()),
                  0);
        WriteSettings(pc.exe(), pc.drive());

        QStringList arguments = InstallArguments();
        arguments[arguments.indexOf(QStringLiteral("--log")) + 1] =
            pc.file(QStringLiteral("run.log"));
        pc.process = std::make_unique<QProcess>();
        pc.process->setProcessEnvironment(InstallerEnvironment({
            {QStringLiteral("HOME"), pc.folder},
            {QStringLiteral("XDG_CONFIG_HOME"), pc.file(QStringLiteral("config"))},
            {QStringLiteral("XDG_STATE_HOME"), pc.file(QStringLiteral("state"))},
            {QStringLiteral("XDG_RUNTIME_DIR"), pc.file(QStringLiteral("runtime"))},
            {QStringLiteral("BELMORA_TEST_REGISTRATION_LOG"),
             pc.file(QStringLiteral("registrations.txt"))},
            {QStringLiteral("BELMORA_TEST_UNREGISTRATION_LOG"),
             pc.file(QStringLiteral("unregistrations.txt"))},
        }));
        pc.process->setWorkingDirectory(pc.folder);
        // To files, so that no installer waits on a pipe the test is not reading.
        pc.process->setStandardOutputFile(pc.file(QStringLiteral("out.txt")));
        pc.process->setStandardErrorFile(pc.file(QStringLiteral("err.txt")));
        pc.process->start(program, arguments);
    }

    // Each file of the archive staged as `archive`, against the same file
    // of `installed`.
    void ExpectArchiveInstalled(const QString& archive, const QString& installed) const {
        const QString stage = workspace.file(QStringLiteral("stage/") + archive + u'/');
        int files = 0;
        for (QDirIterator it(stage, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString relative = QDir(stage).relativeFilePath(it.next());
            const QString target = installed + relative;
            ASSERT_TRUE(QFile::exists(target)) << target.toStdString();
            EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(stage + relative))
                << target.toStdString();
            ++files;
        }
        EXPECT_GT(files, 0) << archive.toStdString();
    }
};

TEST_F(RolloutTest, ThirtyInstallsAtOnceFromAServerOfTenSessionsPerAddressAllSucceed) {
    VsftpdOptions options;
    options.user = QStringLiteral("kelo");
    options.password = QStringLiteral("ftp-pass");
    options.maxPerIp = SessionsPerAddress;
    const VsftpdServer vsftpd(workspace.file(QStringLiteral("ftp")),
                              workspace.file(QStringLiteral("vsftpd")), options);
    ServeCustomer(vsftpd.portText());
    // Short waits, growing, and every retry the settings allow: the last
    // installs of thirty wait for two rounds of ten.
    extraSettings = QStringLiteral("AutoRetries = 10\nRetryWaitSeconds = 0.25,0.5,1,2,4\n");

    QElapsedTimer wall;
    wall.start();
    std::vector<Pc> pcs(Installs);
    for (int i = 0; i < Installs; ++i)
        ASSERT_NO_FATAL_FAILURE(StartPc(pcs[i], i));
    const QDeadlineTimer deadline(240000);
    for (Pc& pc : pcs)
        if (!pc.process->waitForFinished(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1))))
            pc.process->kill();
    for (Pc& pc : pcs)
        pc.process->waitForFinished(5000);
    RecordProperty("wall_ms", static_cast<int>(wall.elapsed()));

    int retries = 0;
    QString refusal; // the first retry for a 421
    for (Pc& pc : pcs) {
        SCOPED_TRACE(pc.folder.toStdString());
        const QString out = QString::fromUtf8(ReadFileBytes(pc.file(QStringLiteral("out.txt"))));
        const QString err = QString::fromUtf8(ReadFileBytes(pc.file(QStringLiteral("err.txt"))));
        EXPECT_EQ(pc.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pc.process->exitCode(), 0) << out.toStdString() << err.toStdString();
        for (const QString& line : out.split(u'\n'))
            if (line.startsWith(QStringLiteral("retry\t"))) {
                ++retries;
                if (refusal.isEmpty() && line.contains(QStringLiteral("421")))
                    refusal = line;
            }
        ExpectArchiveInstalled(QStringLiteral("kelo_System.Zip"),
                               pc.drive() + QStringLiteral("kelo_ERP8/Modules/"));
        ExpectArchiveInstalled(QStringLiteral("kelo_ERP.Zip"),
                               pc.drive() + QStringLiteral("kelo_ERP8/"));
        EXPECT_EQ(QDir(pc.exe()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden),
                  QStringList{});
    }
    RecordProperty("retries", retries);
    RecordProperty("refusal", refusal.toStdString());
    // The back-off did the work, not luck: vsftpd turned sessions away.
    EXPECT_FALSE(refusal.isEmpty()) << retries << " retry lines";
}

} // namespace
