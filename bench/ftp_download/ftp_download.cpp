// Downloads a file through FtpDownload, with a work handler and a pacer that
// do what the window's do (status text, an event pump every few milliseconds),
// against one curl on the same file from the same server, rounds
// interleaved: from the test server, then from Debian's vsftpd (skipped,
// with the reason, where it is missing). Then the stall case: the server
// stops sending; after 2 s of silence a stop is requested, and the longest
// event-loop gap and the time the stop took are printed. Last, a server that
// answers every command late.
//
//   bench_ftp_download [MiB ...]     (default 256; e.g. "256 2048")
#include "../BenchCommon.h"
#include "../PeakMemory.h"
#include "FtpServices.h"
#include "FtpTestServer.h"
#include "InstallerError.h"
#include "RunPacer.h"
#include "VsftpdServer.h"
#include "WindowPacer.h"
#include "WorkStatusText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace bench;

namespace {

// The first size's rounds, for the last line.
Pairs LastLineData;

void WriteRandomFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QList<quint32> block(1 << 20);
    for (qint64 left = size; left > 0; left -= block.size() * 4) {
        QRandomGenerator::global()->fillRange(block.data(), block.size());
        f.write(reinterpret_cast<const char*>(block.constData()),
                std::min<qint64>(left, block.size() * 4));
    }
}

// A server to download from: its address, account and the folder it serves.
struct Endpoint {
    QString host;
    quint16 port = 0;
    QString user;
    QString password;
    QString folder; // as the client asks for it
    QString suffix; // of the figure's name
};

Endpoint TestServerEndpoint(const FtpTestServer& server) {
    return {server.host(),         server.port(),
            server.options().user, server.options().password,
            QStringLiteral("/"),   {}};
}

// Relative to the folder the login puts curl in, which is the served one.
QString Url(const Endpoint& server, const QString& name) {
    return QStringLiteral("ftp://%1:%2@%3:%4/%5")
        .arg(server.user, server.password, server.host, QString::number(server.port), name);
}

// The window's handlers, in short: a pump now and then, as often as the
// window's pacer pumps, and the window's status text on each pump.
class WindowLike : public RunPacer {
public:
    explicit WindowLike(FtpClient& client) {
        client.OnWorkBegin = [this](FtpClient::Direction, std::int64_t expected) {
            size = static_cast<double>(expected);
        };
        client.OnWork = [this](FtpClient::Direction direction, std::int64_t count) {
            if (stop)
                throw OperationAborted();
            lastData = QDateTime::currentMSecsSinceEpoch();
            if (pump())
                sink += WorkStatusText(direction, static_cast<double>(count), size).size();
        };
        client.Pacer = this;
    }
    void Pace(PacePoint point) override {
        pump();
        if (point == PacePoint::Transferring && stop)
            throw OperationAborted();
    }
    bool pump() {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - lastPump < WindowPacer::IntervalMs)
            return false;
        lastPump = now;
        QCoreApplication::processEvents();
        return true;
    }
    double size = 0;
    bool stop = false;
    qint64 lastPump = 0;
    qint64 lastData = 0;
    qsizetype sink = 0;
};

bool Download(const Endpoint& server, FtpClient& client, const QString& name,
              const QString& target) {
    std::int32_t retries = 0;
    QString errors;
    return FtpConnect(client, server.host, QString::number(server.port), server.user,
                      server.password, true, retries, errors) &&
           FtpDownload({}, {}, {}, {}, server.folder, name, target, true, false, &client);
}

void Speed(const QString& dir, const Endpoint& server, qint64 size) {
    const QString target = dir + QStringLiteral("/down/big.bin");
    QDir().mkpath(QFileInfo(target).absolutePath());
    Pairs p;
    GapMeter gaps;
    for (int round = 0; round < Rounds; ++round) {
        p.peer.push_back(Seconds([&] {
            Run(QStringLiteral("curl -s -o '%1' '%2'").arg(target, Url(server, "big.bin")));
        }));
        if (QFileInfo(target).size() != size)
            qFatal("curl fetched %lld bytes", QFileInfo(target).size());
        QFile::remove(target);
        gaps.start();
        p.ours.push_back(Seconds([&] {
            FtpClient client;
            WindowLike window(client);
            if (!Download(server, client, QStringLiteral("big.bin"), target) || window.sink == 0)
                qFatal("FtpDownload failed");
        }));
        gaps.stop();
        if (QFileInfo(target).size() != size)
            qFatal("FtpDownload fetched %lld bytes", QFileInfo(target).size());
        QFile::remove(target);
    }
    const QString name = QStringLiteral("download %1 MiB%2").arg(size >> 20).arg(server.suffix);
    TimeRow(name, QStringLiteral("curl -o"), p);
    Row(QStringLiteral("longest event-loop gap, %1").arg(name),
        QStringLiteral("%1 ms").arg(gaps.longestMs(), 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), QStringLiteral("worst of %1 runs").arg(Rounds));
    if (LastLineData.ours.empty())
        LastLineData = p;
}

void Speed(const QString& dir, qint64 mib) {
    const QString root = dir + QStringLiteral("/root%1").arg(mib);
    const qint64 size = mib << 20;
    WriteRandomFile(root + QStringLiteral("/big.bin"), size);
    {
        const FtpTestServer server(root);
        Speed(dir, TestServerEndpoint(server), size);
    }
    if (const QString whyNot = VsftpdServer::Unavailable(); whyNot.isEmpty()) {
        const VsftpdOptions account;
        const VsftpdServer vsftpd(root, dir + QStringLiteral("/vsftpd"), account);
        // vsftpd serves its root as the account's whole tree.
        Speed(dir,
              {QStringLiteral("127.0.0.1"), vsftpd.port(), account.user, account.password,
               QStringLiteral("/"), QStringLiteral(" from vsftpd")},
              size);
    } else {
        Row(QStringLiteral("download %1 MiB from vsftpd").arg(mib), QStringLiteral("skipped"),
            QStringLiteral("—"), QStringLiteral("—"), whyNot);
    }
    QFile::remove(root + QStringLiteral("/big.bin"));
}

void Stall(const QString& dir) {
    const QString root = dir + QStringLiteral("/stall");
    WriteRandomFile(root + QStringLiteral("/big.bin"), 8 << 20);
    FtpServerOptions options;
    options.stallAfter = 1 << 20;
    const QString target = dir + QStringLiteral("/down/stalled.bin");
    std::vector<double> stopMs, gapMs;
    for (int round = 0; round < Rounds; ++round) {
        // The stalled server sleeps as a whole: one per round.
        const FtpTestServer server(root, options);
        FtpClient client;
        WindowLike window(client);
        QElapsedTimer sinceStop;
        GapMeter gaps;
        // The stop comes 2 s into the silence, from the event loop, as a click would.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!window.stop && window.lastData > 0 &&
                QDateTime::currentMSecsSinceEpoch() - window.lastData >= 2000) {
                window.stop = true;
                sinceStop.start();
            }
        });
        watch.start(1);
        gaps.start();
        const bool ok =
            Download(TestServerEndpoint(server), client, QStringLiteral("big.bin"), target);
        gaps.stop();
        if (ok || !window.stop || QFileInfo::exists(target))
            qFatal("the stalled download did not end by the stop");
        stopMs.push_back(static_cast<double>(sinceStop.nsecsElapsed()) / 1e6);
        gapMs.push_back(gaps.longestMs());
    }
    Row(QStringLiteral("longest event-loop gap, server stalls the data connection"),
        QStringLiteral("%1 ms").arg(*std::max_element(gapMs.begin(), gapMs.end()), 0, 'f', 1),
        QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("worst of %1 runs").arg(Rounds));
    Row(QStringLiteral("stop during the stall took"),
        QStringLiteral("%1 ms").arg(*std::max_element(stopMs.begin(), stopMs.end()), 0, 'f', 1),
        QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("worst of %1 runs").arg(Rounds));
}

// Every reply of the server comes late: the window keeps running while the
// client waits, at connect, for each reply and for the data.
void SlowReplies(const QString& dir) {
    const QString root = dir + QStringLiteral("/slow");
    WriteRandomFile(root + QStringLiteral("/big.bin"), 1 << 20);
    FtpServerOptions options;
    options.delaySeconds = 0.2;
    const FtpTestServer server(root, options);
    const QString target = dir + QStringLiteral("/down/slow.bin");
    double worst = 0;
    for (int round = 0; round < Rounds; ++round) {
        FtpClient client;
        WindowLike window(client);
        GapMeter gaps;
        gaps.start();
        const bool ok =
            Download(TestServerEndpoint(server), client, QStringLiteral("big.bin"), target);
        gaps.stop();
        if (!ok)
            qFatal("the download from the slow server failed");
        worst = std::max(worst, gaps.longestMs());
    }
    Row(QStringLiteral("longest event-loop gap, every reply 0.2 s late"),
        QStringLiteral("%1 ms").arg(worst, 0, 'f', 1), QStringLiteral("—"), QStringLiteral("—"),
        QStringLiteral("worst of %1 runs").arg(Rounds));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes << 256;
    for (const qint64 mib : sizes)
        Speed(dir.path(), mib);
    Stall(dir.path());
    SlowReplies(dir.path());
    Row(QStringLiteral("peak memory, downloads"),
        QStringLiteral("%1 MiB").arg(PeakMiB(), 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), QStringLiteral("whole benchmark"));
    LastLine(QStringLiteral("curl -o"), LastLineData);
    return 0;
}
