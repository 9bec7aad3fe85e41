// Downloads a 256 MiB file from the test FTP server through FtpDownload, with
// a work handler that does what the window's does, and compares its speed
// with curl on the same file in the same run (best of three each).
#include "../PeakMemory.h"
#include "FtpServices.h"
#include "FtpTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 FileSize = 256LL << 20;
constexpr int Rounds = 3;

void WriteRandomFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QList<quint32> block(1 << 20);
    for (qint64 left = size; left > 0; left -= block.size() * 4) {
        QRandomGenerator::global()->fillRange(block.data(), block.size());
        f.write(reinterpret_cast<const char*>(block.constData()),
                std::min<qint64>(left, block.size() * 4));
    }
}

double CurlSeconds(const FtpTestServer& server, const QString& target) {
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), target,
                                        QStringLiteral("ftp://%1:%2@%3:%4/big.bin")
                                            .arg(server.options().user, server.options().password,
                                                 server.host(), server.portText())});
    if (!curl.waitForFinished(-1) || curl.exitCode() != 0 || QFileInfo(target).size() != FileSize)
        qFatal("curl failed (%d): %s", curl.exitCode(), curl.readAllStandardError().constData());
    return timer.nsecsElapsed() / 1e9;
}

double OursSeconds(const FtpTestServer& server, const QString& target) {
    QElapsedTimer timer;
    timer.start();
    FtpClient client;
    double position = 0;
    const double maximum = FileSize;
    qsizetype sink = 0;
    // The window's work event: bar position held in range, the status text.
    client.OnWork = [&](FtpClient::Direction, std::int64_t count) {
        position = std::clamp(static_cast<double>(count), 0.0, maximum);
        sink +=
            QString::asprintf("다운로드 (%.2fKb/%.2fKb)", position / 1024, maximum / 1024).size();
    };
    std::int32_t retries = 0;
    QString errors;
    if (!FtpConnect(client, server.host(), server.portText(), server.options().user,
                    server.options().password, true, retries, errors) ||
        !FtpDownload({}, {}, {}, {}, QStringLiteral("/"), QStringLiteral("big.bin"), target, true,
                     true, &client) ||
        QFileInfo(target).size() != FileSize || sink == 0)
        qFatal("FtpDownload failed: %s", qPrintable(errors));
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    WriteRandomFile(root + QStringLiteral("/big.bin"), FileSize);
    const FtpTestServer server(root);

    QDir().mkpath(dir.filePath(QStringLiteral("down")));
    double curlBest = 1e9, oursBest = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        const QString target = dir.filePath(QStringLiteral("down/big.bin"));
        curlBest = std::min(curlBest, CurlSeconds(server, target));
        QFile::remove(target);
        oursBest = std::min(oursBest, OursSeconds(server, target));
        QFile::remove(target);
    }
    const double mib = FileSize / double(1 << 20);
    std::printf("curl:        %.3f s  %.0f MiB/s\n", curlBest, mib / curlBest);
    std::printf("FtpDownload: %.3f s  %.0f MiB/s\n", oursBest, mib / oursBest);
    std::printf("ratio=%.3f peak_mib=%.1f\n", curlBest / oursBest, PeakMiB());
    return 0;
}
