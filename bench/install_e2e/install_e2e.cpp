// Installs ERP from the test FTP server through the window (a product
// archive of one large entry), against the fastest pipeline a user would
// type: one curl fetching the three files on one login, then bsdtar; curl
// then unzip is a second line. Rounds interleaved. Prints the longest
// event-loop gap per phase of the run (a 1 ms timer) and the peak memory.
//
//   bench_install_e2e [archive MiB] [files]     (default 256, 1)
//
// With more than one file, the archive's bytes are spread over that many
// files in folders of 100 (30 000 small files: a product with many modules).
#include "../BenchCommon.h"
#include "../PeakMemory.h"
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "FtpTestServer.h"
#include "InstallerState.h"
#include "ProcessEnvironment.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <cstdio>

using namespace bench;

namespace {

class AlwaysYes final : public Prompts {
public:
    void Information(const QString& text) override { Fail(text); }
    PromptAnswer Confirm(const QString&) override { return PromptAnswer::Yes; }
    PromptAnswer InformationYesNo(const QString& text) override {
        Fail(text);
        return PromptAnswer::No;
    }
    void Plain(const QString& text) override { Fail(text); }
    void Error(const QString& text) override { Fail(text); }

private:
    static void Fail(const QString& text) {
        std::fprintf(stderr, "unexpected message: %s\n", text.toUtf8().constData());
        std::exit(1);
    }
};

// One installation through the window; its gaps raise `worst`, per phase.
double InstallOnce(const QString& root, QMap<QString, double>& worst) {
    TCMInstaller window(std::make_unique<AlwaysYes>());
    InstallerState.ExeFolder = root + QStringLiteral("/exe/");
    QDir().mkpath(InstallerState.ExeFolder);
    window.show();
    window.EnableInstallPanels(true);
    // A user clicks a window that has been painted: its first paint (fonts,
    // artwork) is not part of the installation.
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window was never shown");
    QCoreApplication::processEvents();
    auto* phase = window.findChild<QLabel*>(QStringLiteral("lblFile"));
    GapMeter gaps([phase] {
        const QString text = phase->text();
        return text.isEmpty() ? QStringLiteral("connecting, library") : text;
    });
    gaps.start();
    const double seconds = Seconds([&] {
        QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("pnl_CorpInstall")),
                          Qt::LeftButton);
    });
    gaps.stop();
    if (window.isVisible())
        qFatal("the installation did not complete");
    for (auto it = gaps.perPhase().begin(); it != gaps.perPhase().end(); ++it)
        worst[it.key()] = std::max(worst.value(it.key()), it.value());
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setlocale(LC_ALL, "C.UTF-8");
    // As the installer's start does.
    platform::PinLocalTimeZone();
    platform::ShareOneHeap();
    QApplication app(argc, argv);
    const int archiveMib = argc > 1 ? std::atoi(argv[1]) : 256;
    const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;

    const QByteArray searchPath = qgetenv("PATH");
    QTemporaryDir work;
    const QString root = work.path();
    const QString ftpFolder = root + QStringLiteral("/ftp/ftpdown/ASP/kelo_Install");
    QDir().mkpath(ftpFolder);
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    QDir::setCurrent(root);

    std::printf("preparing a %d MiB product archive of %d files...\n", archiveMib, files);
    // One file, or `files` of equal size in folders of 100.
    QString content =
        QStringLiteral("head -c %1M /dev/urandom > stage/erp/Data/erp.bin").arg(archiveMib);
    if (files > 1) {
        content = QStringLiteral("true");
        QRandomGenerator random(1);
        const qint64 each = (qint64(archiveMib) << 20) / files;
        QByteArray bytes(each, Qt::Uninitialized);
        for (int i = 0; i < files; ++i) {
            const QString folder = QStringLiteral("%1/stage/erp/Data/dir%2").arg(root).arg(i / 100);
            QDir().mkpath(folder);
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            QFile out(QStringLiteral("%1/part%2.bin").arg(folder).arg(i));
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(out.fileName()));
        }
    }
    Run(QStringLiteral("cd '%1' && mkdir -p stage/erp/Data stage/sys && "
                       "%3 && "
                       "printf '#!/bin/sh\\n' > stage/erp/kelo_Update.EXE && chmod +x "
                       "stage/erp/kelo_Update.EXE && "
                       "head -c 1M /dev/urandom > stage/sys/common.bin && "
                       "(cd stage/erp && zip -q -0 -r '%2/kelo_ERP.Zip' .) && "
                       "(cd stage/sys && zip -q -0 -r '%2/kelo_System.Zip' .) && "
                       "head -c 300K /dev/urandom > '%2/DelZip190.dll' && rm -rf stage")
            .arg(root, ftpFolder, content));

    FtpServerOptions options;
    options.user = QStringLiteral("bench");
    options.password = QStringLiteral("bench");
    const FtpTestServer ftp(root + QStringLiteral("/ftp"), options);

    Deployment().DriveRoot = root + QStringLiteral("/drive");
    Deployment().ScramblerMultiplier = 0x3A5B;
    Deployment().ScramblerAddend = 0x1F2E;
    ConnectionSettings.ScramblerKey = 0x5C71;
    ConnectionSettings.FTPOUTIP = QStringLiteral("127.0.0.1");
    ConnectionSettings.FTPPORT = ftp.portText();
    ConnectionSettings.FTPUSER = QStringLiteral("bench");
    ConnectionSettings.FTPPASS = QStringLiteral("bench");

    const QString url =
        QStringLiteral("ftp://bench:bench@127.0.0.1:%1/ftpdown/ASP/kelo_Install/").arg(ftp.port());
    // One curl, one login, the three files; then the two archives unpacked.
    const auto pipeline = [&](const QString& unpack) {
        Run(QStringLiteral("cd '%1' && rm -rf pipe && mkdir -p pipe/install/Modules && "
                           "cd pipe && curl -s -o install/DelZip190.dll '%2DelZip190.dll' "
                           "-o kelo_System.Zip '%2kelo_System.Zip' -o kelo_ERP.Zip "
                           "'%2kelo_ERP.Zip' && %3 && rm kelo_System.Zip kelo_ERP.Zip")
                .arg(root, url, unpack));
    };
    const QString bsdtar = QStringLiteral(
        "bsdtar -xf kelo_System.Zip -C install/Modules && bsdtar -xf kelo_ERP.Zip -C install");
    const QString unzip =
        QStringLiteral("unzip -o -q kelo_System.Zip -d install/Modules && unzip -o -q "
                       "kelo_ERP.Zip -d install");

    Pairs withBsdtar, withUnzip;
    QMap<QString, double> worst;
    for (int round = 0; round < Rounds; ++round) {
        withBsdtar.peer.push_back(Seconds([&] { pipeline(bsdtar); }));
        const double ours = InstallOnce(root, worst);
        // The installer pointed the search path at its folders.
        qputenv("PATH", searchPath);
        withBsdtar.ours.push_back(ours);
        withUnzip.ours.push_back(ours);
        withUnzip.peer.push_back(Seconds([&] { pipeline(unzip); }));
    }
    const QString archive =
        files == 1 ? QStringLiteral("%1 MiB archive").arg(archiveMib)
                   : QStringLiteral("%1 MiB archive of %2 files").arg(archiveMib).arg(files);
    const QString figure = QStringLiteral("whole ERP install, %1").arg(archive);
    const QString fastest = QStringLiteral("curl (3 files, 1 login) + bsdtar -xf");
    TimeRow(figure, fastest, withBsdtar);
    TimeRow(figure, QStringLiteral("curl (3 files, 1 login) + unzip"), withUnzip);
    for (auto it = worst.begin(); it != worst.end(); ++it)
        Row(QStringLiteral("longest event-loop gap, %1").arg(it.key()),
            QStringLiteral("%1 ms").arg(it.value(), 0, 'f', 1), QStringLiteral("—"),
            QStringLiteral("—"), QStringLiteral("worst of %1 runs").arg(Rounds));
    Row(QStringLiteral("peak memory, whole install, %1").arg(archive),
        QStringLiteral("%1 MiB").arg(PeakMiB(), 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), QStringLiteral("%1 runs").arg(Rounds));
    LastLine(fastest, withBsdtar);
    return 0;
}
