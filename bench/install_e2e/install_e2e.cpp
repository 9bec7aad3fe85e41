// Installs ERP from the test FTP server with a 256 MiB product archive, then
// does the same work with curl and unzip in a shell pipeline, and prints the
// installer's wall time and peak memory against the pipeline's.
//
//   bench_install_e2e [archive MiB]
#include "../PeakMemory.h"
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "FtpTestServer.h"
#include "InstallerState.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <stdexcept>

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

void Run(const QString& command) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-ec"), command});
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        throw std::runtime_error("failed: " + command.toStdString() + "\n" +
                                 shell.readAllStandardError().toStdString());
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
                       "head -c 300K /dev/urandom > '%3/DelZip190.dll'")
            .arg(root)
            .arg(archiveMib)
            .arg(ftpFolder));

    FtpServerOptions options;
    options.user = QStringLiteral("bench");
    options.password = QStringLiteral("bench");
    const FtpTestServer ftp(root + QStringLiteral("/ftp"), options);

    // The installer.
    Deployment().DriveRoot = root + QStringLiteral("/drive");
    ConnectionSettings.FTPOUTIP = QStringLiteral("127.0.0.1");
    ConnectionSettings.FTPPORT = ftp.portText();
    ConnectionSettings.FTPUSER = QStringLiteral("bench");
    ConnectionSettings.FTPPASS = QStringLiteral("bench");
    TCMInstaller window(std::make_unique<AlwaysYes>());
    InstallerState.ExeFolder = root + QStringLiteral("/exe/");
    QDir().mkpath(InstallerState.ExeFolder);
    window.show();
    window.EnableInstallPanels(true);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(window.pnl_CorpInstall, Qt::LeftButton);
    const double installerSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (window.isVisible()) {
        std::fprintf(stderr, "the installation did not complete\n");
        return 1;
    }
    const double installerPeak = PeakMiB();
    // The installer pointed the search path at its folders.
    qputenv("PATH", searchPath);

    // The same transfers and unpacking with curl and unzip.
    const QString url =
        QStringLiteral("ftp://bench:bench@127.0.0.1:%1/ftpdown/ASP/kelo_Install/").arg(ftp.port());
    timer.restart();
    Run(QStringLiteral("cd '%1' && mkdir -p pipe/install/Modules && "
                       "curl -s -o pipe/install/DelZip190.dll '%2DelZip190.dll' && "
                       "curl -s -o pipe/kelo_System.Zip '%2kelo_System.Zip' && "
                       "curl -s -o pipe/kelo_ERP.Zip '%2kelo_ERP.Zip' && "
                       "unzip -o -q pipe/kelo_System.Zip -d pipe/install/Modules && "
                       "unzip -o -q pipe/kelo_ERP.Zip -d pipe/install && "
                       "rm pipe/kelo_System.Zip pipe/kelo_ERP.Zip")
            .arg(root, url));
    const double pipelineSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    std::printf("installer: %.2f s, peak %.1f MiB\n", installerSeconds, installerPeak);
    std::printf("curl + unzip: %.2f s\n", pipelineSeconds);
    std::printf("ratio=%.3f peak_mib=%.1f\n", installerSeconds / pipelineSeconds, installerPeak);
    return 0;
}
