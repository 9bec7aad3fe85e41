#include "DeploymentSettings.h"
#include "FtpServiceTest.h"
#include "HandlerPacer.h"
#include "InstallerError.h"
#include "PartFile.h"
#include "ScopedEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <atomic>
#include <chrono>
#include <thread>
#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

class FtpDownloadTest : public FtpServiceTest {
protected:
    QString local(const QString& relative) const {
        return ws.file(QStringLiteral("local/") + relative);
    }
};

TEST_F(FtpDownloadTest, LargeFileArrivesByteForByteInBothModes) {
    const QByteArray content = putRemote(QStringLiteral("pub/dist/big.bin"), 50 << 20);
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        FtpServerOptions options;
        options.logFile =
            ws.file(passive ? QStringLiteral("passive.log") : QStringLiteral("active.log"));
        start(options);
        FtpClient client;
        ASSERT_TRUE(connect(client, passive));
        int begun = 0, ended = 0;
        std::int64_t expected = 0, last = 0;
        bool increasing = true;
        client.OnWorkBegin = [&](FtpClient::Direction, std::int64_t size) {
            ++begun;
            expected = size;
        };
        client.OnWork = [&](FtpClient::Direction d, std::int64_t count) {
            increasing = increasing && count > last && d == FtpClient::Direction::Read;
            last = count;
        };
        client.OnWorkEnd = [&](FtpClient::Direction) { ++ended; };

        // As the installation run calls it: no connection values, the window's client.
        EXPECT_TRUE(FtpDownload({}, {}, {}, {}, QStringLiteral("/pub/dist/"),
                                QStringLiteral("big.bin"), local(QStringLiteral("big.bin")),
                                passive, true, &client));
        EXPECT_EQ(Sha256(ReadFileBytes(local(QStringLiteral("big.bin")))), Sha256(content));
        EXPECT_EQ(FilesIn(local({})), QStringList{QStringLiteral("big.bin")});
        EXPECT_EQ(begun, 1);
        EXPECT_EQ(expected, content.size());
        EXPECT_TRUE(increasing);
        EXPECT_EQ(last, content.size());
        EXPECT_EQ(ended, 1);
        EXPECT_TRUE(client.Connected());
        const QString log = server->sessionLog();
        EXPECT_EQ(log.contains(QStringLiteral("<- EPSV")), passive);
        EXPECT_EQ(log.contains(QStringLiteral("<- EPRT")), !passive);
    }
    EXPECT_EQ(shown, QStringList());
}

// The client talks to the server itself, whatever proxy the environment names.
TEST_F(FtpDownloadTest, ProxyVariablesPointingNowhereChangeNothing) {
    QTcpServer dead;
    ASSERT_TRUE(dead.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(dead.serverPort());
    dead.close();
    ScopedEnvironment all("all_proxy", proxy), allUpper("ALL_PROXY", proxy),
        ftpProxy("ftp_proxy", proxy), ftpUpper("FTP_PROXY", proxy), none("no_proxy", std::nullopt),
        noneUpper("NO_PROXY", std::nullopt);
    const QByteArray content = putRemote(QStringLiteral("pub/lib.dll"), 9000);
    start();
    FtpClient client;
    ASSERT_TRUE(connect(client));
    EXPECT_TRUE(download(&client, QStringLiteral("/pub/"), QStringLiteral("lib.dll"),
                         local(QStringLiteral("lib.dll"))));
    EXPECT_EQ(ReadFileBytes(local(QStringLiteral("lib.dll"))), content);
    EXPECT_EQ(shown, QStringList());
}

TEST_F(FtpDownloadTest, OwnClientCreatesTheMissingFolderChain) {
    const QByteArray content = putRemote(QStringLiteral("pub/dist/lib.dll"), 7000);
    start();
    const QString target = local(QStringLiteral("x/y/z/lib.dll"));

    EXPECT_TRUE(download(nullptr, QStringLiteral("/pub/dist"), QStringLiteral("lib.dll"), target));
    EXPECT_EQ(ReadFileBytes(target), content);
}

TEST_F(FtpDownloadTest, MissingRemoteFileRemovesTheLocalOne) {
    start();
    const QString target = local(QStringLiteral("old.zip"));
    WriteFileBytes(target, "an earlier complete copy");

    EXPECT_FALSE(download(nullptr, QStringLiteral("/"), QStringLiteral("gone.zip"), target));
    EXPECT_EQ(FilesIn(local({})), QStringList());
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(FtpDownloadTest, ServerFaultsEndInFailureWithoutAFile) {
    putRemote(QStringLiteral("big.bin"), 4 << 20);
    struct Case {
        const char* fault;
        FtpServerOptions options;
        bool passive;
    } cases[] = {
        {"data connection closed early, reported complete", {.dataLimit = 100000}, true},
        {"data connection stalls", {.stallAfter = 200000}, true},
        {"server never connects back in active mode", {.noConnectBack = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        shown.clear();
        start(c.options);
        const QString target = local(QStringLiteral("big.bin"));

        EXPECT_FALSE(
            download(nullptr, QStringLiteral("/"), QStringLiteral("big.bin"), target, c.passive));
        EXPECT_EQ(FilesIn(local({})), QStringList());
        EXPECT_EQ(shown.size(), 1);
    }
}

TEST_F(FtpDownloadTest, LocalWriteErrorFailsTheTransfer) {
    putRemote(QStringLiteral("a.bin"), 1 << 20);
    start();
    FtpClient client;
    ASSERT_TRUE(connect(client));
    const QString full = ws.file(QStringLiteral("full"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));

    try {
        client.Get(QStringLiteral("a.bin"), full);
        ADD_FAILURE() << "no error";
    } catch (const InstallerError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot write"))) << e.what();
    }
    EXPECT_TRUE(client.Connected());
}

struct StopFromTest {};

TEST_F(FtpDownloadTest, ThrowingWorkHandlerEndsTheTransferAndTheClientGoesOn) {
    putRemote(QStringLiteral("pub/a.bin"), 8 << 20);
    const QByteArray second = putRemote(QStringLiteral("pub/b.bin"), 3 << 20);
    start();
    FtpClient client;
    ASSERT_TRUE(connect(client));

    // The exception comes out of the client unchanged, whatever its type.
    client.OnWork = [&](FtpClient::Direction, std::int64_t) { throw StopFromTest{}; };
    client.ChangeDir(QStringLiteral("/pub"));
    EXPECT_THROW(client.Get(QStringLiteral("a.bin"), ws.file(QStringLiteral("direct.bin"))),
                 StopFromTest);

    // As the window stops a transfer: abort, then raise from the work event.
    client.OnWork = [&](FtpClient::Direction, std::int64_t) {
        client.Abort();
        throw InstallerError(QStringLiteral("stopped by the test"));
    };
    EXPECT_FALSE(FtpDownload({}, {}, {}, {}, QStringLiteral("/pub"), QStringLiteral("a.bin"),
                             local(QStringLiteral("a.bin")), true, true, &client));
    EXPECT_EQ(shown, QStringList{QStringLiteral("stopped by the test")});
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("a.bin"))));
    EXPECT_TRUE(client.Connected());

    client.OnWork = nullptr;
    EXPECT_TRUE(FtpDownload({}, {}, {}, {}, QStringLiteral("/pub"), QStringLiteral("b.bin"),
                            local(QStringLiteral("b.bin")), true, true, &client));
    EXPECT_EQ(ReadFileBytes(local(QStringLiteral("b.bin"))), second);
}

#ifndef _WIN32
// A disk that takes no bytes for a while (one busy writing back) holds the
// download, not the window: the pacer keeps running, and a stop from it
// ends the download. A pipe that no one reads stands for that disk.
TEST_F(FtpDownloadTest, ATargetThatTakesNoBytesLeavesTheWaitHandlerRunningAndAStopEndsIt) {
    putRemote(QStringLiteral("a.bin"), 8 << 20);
    start();
    FtpClient client;
    ASSERT_TRUE(connect(client));
    const QByteArray target = QFile::encodeName(ws.file(QStringLiteral("stalled")));
    ASSERT_EQ(::mkfifo(target.constData(), 0600), 0);
    const int reader = ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The pipe is read once the test stopped the download, or after 10 s so
    // that a client stuck in a write still ends; until the writer closes it.
    std::atomic<bool> drain{false};
    std::thread drainer([&] {
        using namespace std::chrono_literals;
        for (int i = 0; i < 1000 && !drain; ++i)
            std::this_thread::sleep_for(10ms);
        char bytes[1 << 16];
        for (int idle = 0; idle < 30000;) {
            const ssize_t n = ::read(reader, bytes, sizeof bytes);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                break;
            if (n < 0) {
                ++idle;
                std::this_thread::sleep_for(1ms);
            }
        }
    });

    std::int64_t received = 0, seen = -1;
    int stalledWaits = 0;
    client.OnWork = [&](FtpClient::Direction, std::int64_t count) { received = count; };
    HandlerPacer pacer([&](PacePoint point) {
        if (point != PacePoint::Transferring || received == 0)
            return;
        stalledWaits = received == seen ? stalledWaits + 1 : 0;
        seen = received;
        if (stalledWaits == 20) {
            client.Abort();
            drain = true;
        }
    });
    client.Pacer = &pacer;
    EXPECT_THROW(client.Get(QStringLiteral("a.bin"), QFile::decodeName(target)), OperationAborted);
    drain = true;
    drainer.join();
    ::close(reader);
    EXPECT_EQ(stalledWaits, 20);
    EXPECT_LT(received, 8 << 20);
    EXPECT_TRUE(client.Connected());
}
#endif

// A SIZE answer serves the file's next download only: a second download,
// or one after a failure, asks again.
TEST_F(FtpDownloadTest, ASizeAnswerServesTheNextDownloadOfThatFileOnly) {
    putRemote(QStringLiteral("pub/lib.dll"), 9000);
    FtpServerOptions options;
    options.logFile = ws.file(QStringLiteral("session.log"));
    start(options);
    FtpClient client;
    ASSERT_TRUE(connect(client));
    const auto sizes = [&] {
        return server->sessionLog().count(QStringLiteral("<- SIZE lib.dll"));
    };
    client.ChangeDir(QStringLiteral("/pub"));
    EXPECT_EQ(client.Size(QStringLiteral("lib.dll")), 9000);
    EXPECT_EQ(client.Size(QStringLiteral("lib.dll")), 9000);
    EXPECT_EQ(sizes(), 1);
    EXPECT_TRUE(download(&client, QStringLiteral("/pub/"), QStringLiteral("lib.dll"),
                         local(QStringLiteral("lib.dll"))));
    EXPECT_EQ(sizes(), 1);
    // The file changed on the server: the next download learns its new size.
    const QByteArray longer = putRemote(QStringLiteral("pub/lib.dll"), 12000);
    EXPECT_TRUE(download(&client, QStringLiteral("/pub/"), QStringLiteral("lib.dll"),
                         local(QStringLiteral("lib.dll"))));
    EXPECT_EQ(sizes(), 2);
    EXPECT_EQ(ReadFileBytes(local(QStringLiteral("lib.dll"))), longer);
    // A download that failed (no such file) forgets every answer.
    EXPECT_EQ(client.Size(QStringLiteral("lib.dll")), 12000);
    EXPECT_FALSE(download(&client, QStringLiteral("/pub/"), QStringLiteral("gone.dll"),
                          local(QStringLiteral("gone.dll"))));
    EXPECT_EQ(client.Size(QStringLiteral("lib.dll")), 12000);
    EXPECT_EQ(sizes(), 4);
    EXPECT_EQ(shown.size(), 1);
}

// A download killed outright leaves its hidden part file. The next download
// of the same file removes such leftovers, and nothing else: not another
// file's, not one a running download holds, not a user's file of a similar
// name; and none of its own stays behind.
TEST_F(FtpDownloadTest, LeftoverPartFilesOfTheTargetGoBeforeItsDownload) {
    const QByteArray content = putRemote(QStringLiteral("pub/kelo_ERP.Zip"), 5000);
    start();
    const QString target = local(QStringLiteral("kelo_ERP.Zip"));
    QDir().mkpath(local({}));
    const QStringList leftovers{QStringLiteral(".kelo_ERP.Zip.0123abcd.part"),
                                QStringLiteral(".kelo_ERP.Zip.FFFFFFFF.part")};
    const QStringList others{QStringLiteral(".kelo_System.Zip.0123abcd.part"),
                             QStringLiteral(".kelo_ERP.Zip.0123abcx.part"),
                             QStringLiteral(".kelo_ERP.Zip.0x23abcd.part"),
                             QStringLiteral(".kelo_ERP.Zip.0123abcd.part.keep"),
                             QStringLiteral("kelo_ERP.Zip.0123abcd.part")};
    for (const QString& name : leftovers + others)
        WriteFileBytes(local(name), "partial");
    const PartFile running(target); // another download of the same file, still under way

    ASSERT_TRUE(download(nullptr, QStringLiteral("/pub/"), QStringLiteral("kelo_ERP.Zip"), target));
    EXPECT_EQ(ReadFileBytes(target), content);
    QStringList expected = others;
    expected << QStringLiteral("kelo_ERP.Zip") << QFileInfo(running.path()).fileName();
    expected.sort();
    QStringList left = FilesIn(local({}));
    left.sort();
    EXPECT_EQ(left, expected);
}

// MaxDownloadKBps holds the download's average rate at the cap from its
// first byte on, in both modes, also for a file that the socket could take
// in one go (on loopback the whole file is there at once); without a cap the
// same download runs as fast as it goes. Only a lower bound on the time: a
// busy machine makes any download slower, never faster.
TEST_F(FtpDownloadTest, MaxDownloadKBpsHoldsTheDownloadAtTheCap) {
    constexpr qint64 Size = 256 * 1024; // two seconds' worth at 128 KiB/s
    const QByteArray content = putRemote(QStringLiteral("pub/kelo_ERP.Zip"), Size);
    start();
    const struct {
        const char* name;
        qint64 cap; // KiB/s
        bool passive;
    } cases[] = {
        {"capped, passive", 128, true}, {"capped, active", 128, false}, {"uncapped", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DeploymentSettings saved = Deployment();
        Deployment().MaxDownloadKBps = c.cap;
        const QString target = local(QString::fromLatin1(c.name) + QStringLiteral("/kelo_ERP.Zip"));
        QElapsedTimer elapsed;
        elapsed.start();
        const bool ok = download(nullptr, QStringLiteral("/pub/"), QStringLiteral("kelo_ERP.Zip"),
                                 target, c.passive);
        const qint64 ms = elapsed.elapsed();
        Deployment() = saved;
        ASSERT_TRUE(ok) << shown.join(u'\n').toStdString();
        EXPECT_EQ(ReadFileBytes(target), content);
        RecordProperty(c.name, static_cast<int>(ms));
        if (c.cap > 0) {
            EXPECT_GE(ms, Size * 1000 / (c.cap * 1024));
        }
    }
}

// A stop while the cap holds a download back ends it there, as a stop
// during any transfer does, and the client can go on.
TEST_F(FtpDownloadTest, AStopWhileTheCapHoldsTheDownloadEndsIt) {
    constexpr int Size = 128 * 1024; // a minute's worth at the cap
    putRemote(QStringLiteral("a.bin"), Size);
    start();
    const DeploymentSettings saved = Deployment();
    Deployment().MaxDownloadKBps = 2;
    FtpClient client;
    const bool connected = connect(client);
    Deployment() = saved;
    ASSERT_TRUE(connected);
    QDir().mkpath(local({}));
    std::int64_t received = 0;
    client.OnWork = [&](FtpClient::Direction, std::int64_t count) { received = count; };
    HandlerPacer pacer([&](PacePoint point) {
        if (point == PacePoint::Transferring && received > 0)
            client.Abort();
    });
    client.Pacer = &pacer;
    EXPECT_THROW(client.Get(QStringLiteral("a.bin"), local(QStringLiteral("a.bin"))),
                 OperationAborted);
    EXPECT_GT(received, 0);
    EXPECT_LT(received, Size);
    EXPECT_TRUE(client.Connected());
}

} // namespace
