// Downloads a file through FtpDownload in a process of its own (this
// program with --once), with a work handler and a pacer that do what the
// window's do (status text, an event pump every few milliseconds), against
// curl on the same file from the same server and the floor, a plain socket
// copy: from the test server, then from Debian's vsftpd (skipped, with the
// reason, where it is missing). Then, in this process and without a window,
// the pacer's gaps: the server stops sending and after 2 s of silence a
// stop is requested (the longest gap and the time the stop took); a server
// that answers every command late; a 256 MiB download broken off at 200 MiB,
// a 2 s wait through the pacer as the run's back-off waits, and the retry,
// which resumes (the bytes the server sent for it, from its session log).
// Last, what checking a SHA-256 adds to the 256 MiB download: with and
// without a checksum to meet, each a process of its own, interleaved.
//
//   bench_ftp_download [MiB ...]     (default 256; e.g. "256 2048")
//   bench_ftp_download resume        (the broken-off download's figures alone)
//   bench_ftp_download checksum      (the checksum's cost alone)
#include "../BenchCommon.h"
#include "Contest.h"
#include "FtpServices.h"
#include "FtpTestServer.h"
#include "InstallFiles.h"
#include "InstallerError.h"
#include "RunPacer.h"
#include "SameFiles.h"
#include "SocketFileServer.h"
#include "VsftpdServer.h"
#include "WindowPacer.h"
#include "WorkStatusText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

using namespace bench;

namespace {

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

// With `check`, hashed as it is written and refused unless it matches.
bool Download(const Endpoint& server, FtpClient& client, const QString& name, const QString& target,
              ChecksumCheck* check = nullptr) {
    std::int32_t retries = 0;
    QString errors;
    return FtpConnect(client, server.host, QString::number(server.port), server.user,
                      server.password, true, retries, errors) &&
           FtpDownload({}, {}, {}, {}, server.folder, name, target, true, false, &client, check);
}

// Ours as a process of its own (this program with --once), against curl
// and the floor: the same bytes over a plain socket.
void Speed(const QString& dir, const Endpoint& server, qint64 size, quint16 floorPort) {
    const QString down = dir + QStringLiteral("/down");
    const QString reference = dir + QStringLiteral("/root%1").arg(size >> 20);
    const auto into = [&](const QString& name) {
        Contender c;
        c.name = name;
        c.prepare = [down] {
            QDir(down).removeRecursively();
            QDir().mkpath(down);
        };
        c.check = [down, reference] { ExpectSameFiles(reference, down); };
        return c;
    };
    const QString target = down + QStringLiteral("/big.bin");
    Contender ours = into(QStringLiteral("ours"));
    ours.role = QStringLiteral("ours");
    ours.stages = {{{{{QCoreApplication::applicationFilePath(), QStringLiteral("--once"),
                       server.host, QString::number(server.port), server.user, server.password,
                       QStringLiteral("big.bin"), target},
                      {},
                      {}}}}};
    Contender curl = into(QStringLiteral("curl -o"));
    curl.stages = {{{{{QStringLiteral("curl"), QStringLiteral("-sS"), QStringLiteral("-o"), target,
                       Url(server, QStringLiteral("big.bin"))},
                      {},
                      {}}}}};
    Contender socket = into(QStringLiteral("socket copy"));
    socket.role = QStringLiteral("floor");
    socket.stages = {{{{{QStringLiteral(BENCH_SOCKET_FETCH), QString::number(floorPort),
                         QStringLiteral("big.bin"), target},
                        {},
                        {}}}}};
    const std::vector<Contender> all{ours, curl, socket};
    const ContestResult result = Contest(all, Rounds);
    const QString name = QStringLiteral("download %1 MiB%2").arg(size >> 20).arg(server.suffix);
    ReportContest(name, all, result);
    Row(QStringLiteral("peak memory, %1").arg(name),
        QStringLiteral("%1 MiB").arg(result.peakMiB[0], 0, 'f', 1), QStringLiteral("—"),
        QStringLiteral("—"), PeakRuns(Rounds + 1));
}

void Speed(const QString& dir, qint64 mib) {
    const QString root = dir + QStringLiteral("/root%1").arg(mib);
    const qint64 size = mib << 20;
    WriteRandomFile(*QRandomGenerator::global(), root + QStringLiteral("/big.bin"), size);
    const SocketFileServer sender(root);
    {
        const FtpTestServer server(root);
        Speed(dir, TestServerEndpoint(server), size, sender.port());
    }
    if (const QString whyNot = VsftpdServer::Unavailable(); whyNot.isEmpty()) {
        const VsftpdOptions account;
        const VsftpdServer vsftpd(root, dir + QStringLiteral("/vsftpd"), account);
        // vsftpd serves its root as the account's whole tree.
        Speed(dir,
              {QStringLiteral("127.0.0.1"), vsftpd.port(), account.user, account.password,
               QStringLiteral("/"), QStringLiteral(" from vsftpd")},
              size, sender.port());
    } else {
        Row(QStringLiteral("download %1 MiB from vsftpd").arg(mib), QStringLiteral("skipped"),
            QStringLiteral("—"), QStringLiteral("—"), whyNot);
    }
    QFile::remove(root + QStringLiteral("/big.bin"));
}

// What checking a SHA-256 adds to the 256 MiB download: the same download
// with and without a checksum to meet, each a process of its own. Over
// loopback (`rate` 0) the server, the client and the hash share two cores;
// at a line's rate the hash has a core to itself.
constexpr qint64 GigabitLine = 117'000'000; // bytes per second a 1 Gbit/s line carries

void Checksum(const QString& dir, qint64 rate) {
    const QString root = dir + QStringLiteral("/checksum");
    const QString reference = root + QStringLiteral("/big.bin");
    WriteRandomFile(*QRandomGenerator::global(), reference, qint64{256} << 20);
    QFile file(reference);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(reference));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    const QString sum = QString::fromLatin1(hash.result().toHex());
    FtpServerOptions options;
    options.rate = rate;
    const FtpTestServer server(root, options);
    const QString down = dir + QStringLiteral("/down");
    const QString target = down + QStringLiteral("/big.bin");
    const auto download = [&](const QString& name, const QStringList& extra) {
        Contender c;
        c.name = name;
        c.prepare = [down] {
            QDir(down).removeRecursively();
            QDir().mkpath(down);
        };
        c.check = [down, root] { ExpectSameFiles(root, down); };
        c.stages = {
            {{{QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--once"),
                           server.host(), server.portText(), server.options().user,
                           server.options().password, QStringLiteral("big.bin"), target} +
                   extra,
               {},
               {}}}}};
        return c;
    };
    Contender checked = download(QStringLiteral("ours, SHA-256 checked"), {sum});
    checked.role = QStringLiteral("ours");
    const std::vector<Contender> all{checked,
                                     download(QStringLiteral("the same without a checksum"), {})};
    ReportContest(
        QStringLiteral("download 256 MiB, SHA-256 checked%1")
            .arg(rate ? QStringLiteral(", server sending %1 MB/s").arg(rate / 1000000) : QString()),
        all, Contest(all, 2 * Rounds + 1));
    QFile::remove(reference);
}

void Stall(const QString& dir) {
    const QString root = dir + QStringLiteral("/stall");
    WriteRandomFile(*QRandomGenerator::global(), root + QStringLiteral("/big.bin"), 8 << 20);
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
    Row(QStringLiteral(
            "pacer without a window, longest event-loop gap, server stalls the data connection"),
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
    WriteRandomFile(*QRandomGenerator::global(), root + QStringLiteral("/big.bin"), 1 << 20);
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
    Row(QStringLiteral("pacer without a window, longest event-loop gap, every reply 0.2 s late"),
        QStringLiteral("%1 ms").arg(worst, 0, 'f', 1), QStringLiteral("—"), QStringLiteral("—"),
        QStringLiteral("worst of %1 runs").arg(Rounds));
}

// The bytes the server sent for each download, from its session log.
std::vector<qint64> SentBytes(const QString& log) {
    std::vector<qint64> sent;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no session log %s", qPrintable(log));
    for (const QByteArray& line : f.readAll().split('\n'))
        if (const qsizetype at = line.indexOf(" bytes="); at >= 0 && line.contains("RETR "))
            sent.push_back(line.mid(at + 7).split(' ').first().toLongLong());
    return sent;
}

void Resume(const QString& dir) {
    const QString root = dir + QStringLiteral("/resume");
    const QString source = root + QStringLiteral("/big.bin");
    WriteRandomFile(*QRandomGenerator::global(), source, qint64{256} << 20);
    {
        // Older than the download, as a server's files are.
        QFile f(source);
        if (!f.open(QIODevice::ReadWrite) ||
            !f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1),
                           QFileDevice::FileModificationTime))
            qFatal("cannot age %s", qPrintable(source));
    }
    const QString target = dir + QStringLiteral("/down/resumed.bin");
    std::vector<double> again, gapMs;
    for (int round = 0; round < Rounds; ++round) {
        FtpServerOptions options;
        options.cutAfter = qint64{200} << 20;
        options.logFile = dir + QStringLiteral("/resume-%1.log").arg(round);
        const FtpTestServer server(root, options);
        const Endpoint e = TestServerEndpoint(server);
        FtpClient client;
        WindowLike window(client);
        const auto fetch = [&] {
            return FetchFile(e.host, QString::number(e.port), e.user, e.password, e.folder,
                             QStringLiteral("big.bin"), target, true, &client, true);
        };
        if (fetch().ok)
            qFatal("the download was not broken off");
        GapMeter gaps;
        gaps.start();
        PacedWait(window, PacePoint::Transferring, std::chrono::seconds(2));
        gaps.stop();
        const DownloadOutcome resumed = fetch();
        if (!resumed.ok || resumed.resumedFrom <= 0 || QFileInfo(target).size() != (256 << 20))
            qFatal("the retry did not resume: %s", qPrintable(resumed.message));
        const std::vector<qint64> sent = SentBytes(options.logFile);
        if (sent.size() != 2)
            qFatal("expected two downloads in the session log");
        again.push_back(static_cast<double>(sent[1]) / (1 << 20));
        gapMs.push_back(gaps.longestMs());
        QFile::remove(target);
    }
    Row(QStringLiteral("retry of a 256 MiB download broken off at 200 MiB, sent again"),
        QStringLiteral("%1 MiB").arg(*std::max_element(again.begin(), again.end()), 0, 'f', 1),
        QStringLiteral("256.0 MiB (a fresh download)"),
        QStringLiteral("%1").arg(*std::max_element(again.begin(), again.end()) / 256, 0, 'f', 3),
        QStringLiteral("most of %1 runs, bytes from the server's log").arg(Rounds));
    Row(QStringLiteral("pacer without a window, longest event-loop gap, 2 s wait before a retry"),
        QStringLiteral("%1 ms").arg(*std::max_element(gapMs.begin(), gapMs.end()), 0, 'f', 1),
        QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("worst of %1 runs").arg(Rounds));
    QFile::remove(source);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if ((argc == 8 || argc == 9) && std::strcmp(argv[1], "--once") == 0) {
        const QStringList a = app.arguments();
        FtpClient client;
        WindowLike window(client);
        const Endpoint server{
            a[2], static_cast<quint16>(a[3].toUInt()), a[4], a[5], QStringLiteral("/"), {}};
        // A ninth word: the SHA-256 (hex) the file must have.
        ChecksumCheck check;
        if (argc == 9)
            check.expected =
                ExpectedChecksum{QByteArray::fromHex(a[8].toLatin1()), QStringLiteral("SHA256SUMS"),
                                 QStringLiteral("on the server")};
        return Download(server, client, a[6], a[7], argc == 9 ? &check : nullptr) && window.sink > 0
                   ? 0
                   : 1;
    }
    QTemporaryDir dir;
    if (argc == 2 && std::strcmp(argv[1], "resume") == 0) {
        Resume(dir.path());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "checksum") == 0) {
        Checksum(dir.path(), 0);
        Checksum(dir.path(), GigabitLine);
        return 0;
    }
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes << 256;
    for (const qint64 mib : sizes)
        Speed(dir.path(), mib);
    Stall(dir.path());
    SlowReplies(dir.path());
    Resume(dir.path());
    Checksum(dir.path(), 0);
    Checksum(dir.path(), GigabitLine);
    return 0;
}
