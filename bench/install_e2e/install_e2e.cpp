// Installs ERP from the test FTP server through the window (a product
// archive of one large entry), against the fastest pipeline a user would
// type: one curl fetching the three files on one login, then bsdtar; curl
// then unzip is a second line. Rounds interleaved. Prints the longest
// event-loop gap per phase of the run (a 1 ms timer) and the peak memory.
//
//   bench_install_e2e [archive MiB]     (default 256)
#include "../BenchCommon.h"
#include "../PeakMemory.h"
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "FtpTestServer.h"
#include "InstallerState.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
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
    QApplication app(argc, argv);
    const int archiveMib = argc > 1 ? std::atoi(argv[1]) : 256;

    const QByteArray searchPath = qgetenv("PATH");
    QTemporaryDir work;
    const QString root = work.path();
    const QString ftpFolder = root + QStringLiteral("/ftp/ftpdown/ASP/kelo_Install");
    QDir().mkpath(ftpFolder);
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    QDir::setCurrent(root);

    std::printf("preparing a %d MiB product archive...\n", archiveMib);
    Run(QStringLiteral("cd '%1' && mkdir -p stage/erp/Data stage/sys && "
                       "head -c %2M /dev/urandom > stage/erp/Data/erp.bin && "
                       "printf '#!/bin/sh\\n' > stage/erp/kelo_Update.EXE && chmod +x "
                       "stage/erp/kelo_Update.EXE && "
                       "head -c 1M /dev/urandom > stage/sys/common.bin && "
                       "(cd stage/erp && zip -q -0 -r '%3/kelo_ERP.Zip' .) && "
                       "(cd stage/sys && zip -q -0 -r '%3/kelo_System.Zip' .) && "
                       "head -c 300K /dev/urandom > '%3/DelZip190.dll' && rm -rf stage")
            .arg(root)
            .arg(archiveMib)
            .arg(ftpFolder));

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
    const QString figure = QStringLiteral("whole ERP install, %1 MiB archive").arg(archiveMib);
    const QString fastest = QStringLiteral("curl (3 files, 1 login) + bsdtar -xf");
    TimeRow(figure, fastest, withBsdtar);
    TimeRow(figure, QStringLiteral("curl (3 files, 1 login) + unzip"), withUnzip);
    for (auto it = worst.begin(); it != worst.end(); ++it)
        Row(QStringLiteral("longest event-loop gap, %1").arg(it.key()),
            QStringLiteral("%1 ms").arg(it.value(), 0, 'f', 1), QStringLiteral("—"),
            QStringLiteral("—"), QStringLiteral("worst of %1 runs").arg(Rounds));
    Row(QStringLiteral("peak memory, whole install, %1 MiB").arg(archiveMib),
        QStringLiteral("%1 MiB").arg(PeakMiB(), 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), QStringLiteral("%1 runs").arg(Rounds));
    LastLine(fastest, withBsdtar);
    return 0;
}
