#include "ActivityLog.h"

#include "CrLfLines.h"
#include "InstallerError.h"
#include "ReachabilityProbe.h"
#include "TempWorkspace.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

const QString LogFile = QStringLiteral("Log.txt");
const QRegularExpression Stamp(QStringLiteral("^\\d{8} \\d{2}:\\d{2}:\\d{2}"));

QList<QByteArray> LogLines() {
    return CrLfLines(LogFile);
}

TEST(WriteLog, NewestLineFirstAndOlderBytesUntouched) {
    TempWorkspace ws;
    WriteLog(QStringLiteral("first"));
    ASSERT_EQ(LogLines().size(), 1);

    // An older line the log did not write, with bytes valid in no code page.
    const QByteArray older =
        ReadFileBytes(LogFile) + QByteArray("20200101 00:00:00\x80\xFF old\r\n");
    WriteFileBytes(LogFile, older);
    WriteLog(QStringLiteral("second"));
    WriteLog(QStringLiteral("연결실패 : 10.0.0.1"));

    const QList<QByteArray> lines = LogLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith("\xBF\xAC\xB0\xE1\xBD\xC7\xC6\xD0 : 10.0.0.1")) << "CP949";
    EXPECT_TRUE(lines[1].endsWith("second"));
    EXPECT_TRUE(lines[2].endsWith("first"));
    for (const QByteArray& line : lines.first(3))
        EXPECT_TRUE(Stamp.match(QString::fromLatin1(line.left(17))).hasMatch())
            << line.toStdString();
    EXPECT_TRUE(ReadFileBytes(LogFile).endsWith(older)) << "older lines kept byte for byte";
}

TEST(WriteLog, AFileWithAByteOrderMarkKeepsItFirstAndItsEncoding) {
    TempWorkspace ws;
    const QByteArray older = "20200101 00:00:00old\r\n";
    WriteFileBytes(LogFile, "\xEF\xBB\xBF" + older);
    WriteLog(QStringLiteral("연결실패"));
    const QByteArray bytes = ReadFileBytes(LogFile);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << bytes.toStdString();
    EXPECT_TRUE(Stamp.match(QString::fromLatin1(bytes.mid(3, 17))).hasMatch());
    EXPECT_EQ(bytes.mid(3 + 17), QStringLiteral("연결실패\r\n").toUtf8() + older);
}

TEST(WriteLog, AMessageEndingWithALineBreakLeavesAnEmptyLine) {
    TempWorkspace ws;
    WriteLog(QStringLiteral("error\nmore"));
    WriteLog(QStringLiteral("last\r\n"));
    const QList<QByteArray> lines = LogLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith("last"));
    EXPECT_EQ(lines[1], QByteArray());
    EXPECT_TRUE(lines[2].endsWith("error"));
    EXPECT_EQ(lines[3], QByteArray("more"));
}

TEST(ProbeTcp, AListeningPortIsReachedWithoutALogLine) {
    TempWorkspace ws;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    EXPECT_TRUE(ProbeTcp(QStringLiteral("127.0.0.1"), server.serverPort()));
    EXPECT_TRUE(ProbeTcp(QStringLiteral("127.0.0.1"), server.serverPort() + 65536LL))
        << "the port is taken modulo 65536";
    EXPECT_FALSE(QFile::exists(LogFile));
}

TEST(ProbeTcp, AClosedPortFailsWithOneLogLineShowingThePortAsPassed) {
    TempWorkspace ws;
    quint16 closedPort = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        closedPort = server.serverPort();
    }
    const long long passed = closedPort + 65536LL;
    EXPECT_FALSE(ProbeTcp(QStringLiteral("127.0.0.1"), passed));

    const QList<QByteArray> lines = LogLines();
    ASSERT_EQ(lines.size(), 1);
    // The line is CP949: compare it with the CP949 bytes of the Korean words.
    const QByteArray koreanCp949 = "\xC5\xD7\xBD\xBA\xC6\xAE \xBD\xC7\xC6\xD0 IP Address : ";
    EXPECT_EQ(lines[0].mid(17),
              koreanCp949 + "127.0.0.1:" + QByteArray::number(passed) + "Connection refused");
}

} // namespace

namespace {

TEST(ProbeTcp, ALogThatCannotBeWrittenReachesTheCaller) {
    TempWorkspace ws;
    QDir().mkdir(LogFile); // a folder where the log should be
    quint16 closedPort = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        closedPort = server.serverPort();
    }
    EXPECT_THROW(ProbeTcp(QStringLiteral("127.0.0.1"), closedPort), InstallerError);
    EXPECT_THROW(WriteLog(QStringLiteral("x")), InstallerError);
}

} // namespace
