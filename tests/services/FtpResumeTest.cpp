#include "DeploymentSettings.h"
#include "FtpServiceTest.h"
#include "PartFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

class FtpResumeTest : public FtpServiceTest {
protected:
    // A server's files are older than the download that fetches them.
    void AgeRemote(const QString& relative, int days) {
        QFile file(root() + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-days),
                                     QFileDevice::FileModificationTime));
    }
    QString local(const QString& relative) const {
        return ws.file(QStringLiteral("local/") + relative);
    }
    DownloadOutcome fetch(FtpClient& client, const QString& target) {
        return FetchFile(server->host(), server->portText(), server->options().user,
                         server->options().password, QStringLiteral("/"), QStringLiteral("big.bin"),
                         target, true, &client, true);
    }
    // The downloads and the points they resumed from, in order ("REST 0",
    // which libcurl sends to see whether the server can resume, left out).
    QStringList transfers() const {
        QStringList found;
        for (const QString& line : server->sessionLog().split(u'\n'))
            for (const char* command : {"<- RETR ", "<- REST "})
                if (const qsizetype at = line.indexOf(QLatin1String(command));
                    at >= 0 && !line.endsWith(QStringLiteral("REST 0")))
                    found << line.mid(at + 3).trimmed();
        return found;
    }
};

// A download whose data connection breaks off keeps what came, hidden
// beside the target; the next one asks only for the rest, and only while
// the server still gives the file's size and time as before. A file that
// changed on the server, while it came or between the two downloads, is
// fetched whole, never spliced onto the old part.
TEST_F(FtpResumeTest, ABrokenDownloadResumesOnlyWhileTheFileIsTheSame) {
    enum class Change { None, WhileComing, Between };
    struct Case {
        const char* name;
        Change change;
        QStringList transfers;
    } cases[] = {
        {"same file: the rest from where it broke off",
         Change::None,
         {QStringLiteral("RETR big.bin"), QStringLiteral("REST KEPT"),
          QStringLiteral("RETR big.bin")}},
        {"changed while it came (same size, new time): nothing kept",
         Change::WhileComing,
         {QStringLiteral("RETR big.bin"), QStringLiteral("RETR big.bin")}},
        {"changed between the downloads (same size, other time): fetched whole",
         Change::Between,
         {QStringLiteral("RETR big.bin"), QStringLiteral("RETR big.bin")}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(ws.file(QStringLiteral("local"))).removeRecursively();
        const QByteArray original = putRemote(QStringLiteral("big.bin"), 3 << 20);
        AgeRemote(QStringLiteral("big.bin"), 2);
        FtpServerOptions options;
        options.cutAfter = 1000000;
        options.changeAfterCut = c.change == Change::WhileComing;
        options.logFile = ws.file(QStringLiteral("session-%1.log").arg(++run));
        start(options);
        const QString target = local(QStringLiteral("big.bin"));
        FtpClient client;

        const DownloadOutcome broken = fetch(client, target);
        ASSERT_FALSE(broken.ok);
        EXPECT_TRUE(broken.transient) << broken.message.toStdString();
        EXPECT_FALSE(QFile::exists(target));
        const QStringList kept = FilesIn(local({}));
        qint64 keptBytes = 0;
        if (c.change == Change::WhileComing) {
            EXPECT_EQ(kept, QStringList());
        } else {
            ASSERT_EQ(kept.size(), 1);
            EXPECT_TRUE(PartFile::IsPartFileOf(kept.first(), QStringLiteral("big.bin")));
            // What reached the disk before the break.
            keptBytes = QFileInfo(local(kept.first())).size();
            EXPECT_GT(keptBytes, 0);
            EXPECT_LE(keptBytes, 1000000);
        }
        if (c.change == Change::Between) {
            QByteArray changed = original;
            for (char& byte : changed)
                byte = static_cast<char>(~byte);
            WriteFileBytes(root() + QStringLiteral("/big.bin"), changed);
            AgeRemote(QStringLiteral("big.bin"), 1);
        }

        const DownloadOutcome resumed = fetch(client, target);
        ASSERT_TRUE(resumed.ok) << resumed.message.toStdString();
        EXPECT_EQ(resumed.resumedFrom, c.change == Change::None ? keptBytes : 0);
        QFile served(root() + QStringLiteral("/big.bin"));
        ASSERT_TRUE(served.open(QIODevice::ReadOnly));
        const QByteArray now = served.readAll();
        EXPECT_EQ(now == original, c.change == Change::None);
        EXPECT_EQ(Sha256(ReadFileBytes(target)), Sha256(now));
        EXPECT_EQ(FilesIn(local({})), QStringList{QStringLiteral("big.bin")});
        QStringList expected = c.transfers;
        expected.replaceInStrings(QStringLiteral("KEPT"), QString::number(keptBytes));
        EXPECT_EQ(transfers(), expected);
    }
}

// What cannot pass by waiting is said so, and leaves nothing behind.
TEST_F(FtpResumeTest, AMissingFileIsNotWorthAnotherTry) {
    start();
    FtpClient client;
    const DownloadOutcome missing = fetch(client, local(QStringLiteral("big.bin")));
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.transient);
    EXPECT_EQ(FilesIn(local({})), QStringList());
}

// A data connection that trickles ends as a stall, which another try may
// cure, once it moved less than the floor over the window.
TEST_F(FtpResumeTest, ATricklingDownloadIsAStallWorthAnotherTry) {
    putRemote(QStringLiteral("big.bin"), 1 << 20);
    start({.rate = 2000});
    Deployment().MinDownloadBytesPerSecond = 100000;
    FtpClient client;
    client.RateWindowMs = 500;
    const DownloadOutcome trickled = fetch(client, local(QStringLiteral("big.bin")));
    Deployment() = DeploymentSettings{};
    EXPECT_FALSE(trickled.ok);
    EXPECT_TRUE(trickled.transient);
    EXPECT_TRUE(trickled.message.contains(QStringLiteral("MinDownloadBytesPerSecond")))
        << trickled.message.toStdString();
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("big.bin"))));
}

} // namespace
