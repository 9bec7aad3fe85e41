/*
 * Checks how a download judges its own completeness when the server misstates a file's size, and
 * how a refused session is reported. One file is fetched from a server restarted for each row of a
 * table, and the target file, the shown messages, the leftovers and the connection are looked at
 * after each. A last test meets a server that turns the client away in its greeting.
 */
#include "FtpServiceTest.h"

#include <QFileInfo>

namespace {

class FtpSizeWitnessTest : public FtpServiceTest {};

// What the server says about the size (SIZE, the 150 reply) against what
// arrives: a download is complete only when every size given agrees.
TEST_F(FtpSizeWitnessTest, ADownloadIsCompleteOnlyWhenEverySizeGivenAgrees) {
    const QByteArray content = putRemote(QStringLiteral("pub/DelZip190.dll"), 300000);
    // Leaving announceDelta out and setting it to 0 are different rows: with 0 the 150 reply names
    // the true size. One wrong figure is enough to fail, even by a single byte and even when SIZE
    // is right.
    struct Case {
        const char* server;
        FtpServerOptions options;
        bool complete;
    } cases[] = {
        {"cannot size a file (550)", {.size550 = true}, true},
        {"cannot size, names the true size in 150", {.size550 = true, .announceDelta = 0}, true},
        {"SIZE and 150 both true", {.announceDelta = 0}, true},
        {"SIZE short by 1000", {.sizeDelta = -1000}, false},
        {"SIZE long by 1000", {.sizeDelta = 1000}, false},
        {"cannot size, 150 short by 1000", {.size550 = true, .announceDelta = -1000}, false},
        {"SIZE true, 150 short by 1", {.announceDelta = -1}, false},
    };
    // Not const, because the log path is written into each row's options.
    for (Case& c : cases) {
        SCOPED_TRACE(c.server);
        shown.clear();
        c.options.logFile = ws.file(QStringLiteral("session.log"));
        // The rows share one log name, so the old log goes first; otherwise a RETR from an earlier
        // row could satisfy the check below.
        QFile::remove(c.options.logFile);
        start(c.options);
        FtpClient client;
        ASSERT_TRUE(connect(client));
        const QString target = ws.file(QStringLiteral("local/DelZip190.dll"));
        // With a copy already there, success has to replace it and failure has to leave no file at
        // all, not the old one.
        WriteFileBytes(target, "an earlier copy");

        // Host, port, user and password are empty: the connected client already carries the
        // session.
        EXPECT_EQ(FtpDownload({}, {}, {}, {}, QStringLiteral("/pub"),
                              QStringLiteral("DelZip190.dll"), target, true, true, &client),
                  c.complete);
        EXPECT_TRUE(server->sessionLog().contains(QStringLiteral("RETR DelZip190.dll")));
        if (c.complete) {
            EXPECT_EQ(ReadFileBytes(target), content);
            EXPECT_EQ(shown, QStringList());
        } else {
            EXPECT_FALSE(QFileInfo::exists(target));
            ASSERT_EQ(shown.size(), 1);
            // All 300000 bytes arrive in the failing rows too; only the figure they are held
            // against differs, such as 299000 for a SIZE short by 1000.
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Received 300000 of ")))
                << shown[0].toStdString();
        }
        EXPECT_EQ(FilesIn(ws.file(QStringLiteral("local"))).size(), c.complete ? 1 : 0);
        // A wrong size fails the file, not the session, which stays open for the next one.
        EXPECT_TRUE(client.Connected());
    }
}

TEST_F(FtpSizeWitnessTest, AFullServerIsNamedAsSuchNotAsATimeOut) {
    start({.greeting421 = true});
    FtpClient client;
    // Starting from 3, the attempt is named "retry 4" in the message.
    std::int32_t retries = 3; // the last attempt only
    QString errors;

    EXPECT_FALSE(FtpConnect(client, server->host(), server->portText(), QStringLiteral("user"),
                            QStringLiteral("password"), true, retries, errors));
    EXPECT_TRUE(errors.startsWith(QStringLiteral(
        "Exception [retry 4] The server refused the session: 421 Too many connections")))
        << errors.toStdString();
}

} // namespace
