/*
 * Adds up the sizes of several files in one remote folder and checks the total for good files,
 * files without a size and a server that stops answering. Each test puts files of known size on
 * the server, so the expected sums can be worked out by hand. The list of shown messages tells a
 * file that merely has no size, which stays silent, from a real error, which is reported once.
 */
#include "FtpServiceTest.h"

namespace {

class FtpTotalSizeTest : public FtpServiceTest {
protected:
    // Without a client the service has to make its own connection. The total is a double, but sums
    // this small are exact in it, so the tests can compare with plain equality.
    double total(const QStringList& names, FtpClient* client = nullptr) {
        return FtpTotalSize(server->host(), server->portText(), server->options().user,
                            server->options().password, QStringLiteral("/pub/dist/"), names, true,
                            true, client);
    }
};

TEST_F(FtpTotalSizeTest, SumsTheSizesWithOrWithoutAGivenClient) {
    putRemote(QStringLiteral("pub/dist/a.bin"), 1000);
    putRemote(QStringLiteral("pub/dist/b.bin"), 2345);
    start();
    FtpClient given;
    ASSERT_TRUE(connect(given));

    EXPECT_EQ(total({QStringLiteral("a.bin"), QStringLiteral("b.bin")}, &given), 3345);
    // A client passed in by the caller is left connected, so it can go on to the downloads.
    EXPECT_TRUE(given.Connected());
    EXPECT_EQ(total({QStringLiteral("a.bin"), QStringLiteral("b.bin")}), 3345);
    EXPECT_EQ(total({}), 0);
    EXPECT_EQ(shown, QStringList());
}

// A missing size takes one off the sum and does not stop it: 1000 - 1 + 2345 = 3344, and two files
// refused give -1 - 1 = -2. A total can therefore be negative, or slightly short, with no message
// shown.
TEST_F(FtpTotalSizeTest, AFileThatCannotBeSizedCountsMinusOne) {
    putRemote(QStringLiteral("pub/dist/a.bin"), 1000);
    putRemote(QStringLiteral("pub/dist/b.bin"), 2345);
    struct Case {
        bool size550;
        QStringList names;
        double expected;
    } cases[] = {
        {false,
         {QStringLiteral("a.bin"), QStringLiteral("missing.bin"), QStringLiteral("b.bin")},
         3344},
        {true, {QStringLiteral("a.bin"), QStringLiteral("b.bin")}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size550 ? "server answers 550 to every SIZE" : "missing file");
        FtpServerOptions options;
        options.size550 = c.size550;
        start(options);
        EXPECT_EQ(total(c.names), c.expected);
    }
    EXPECT_EQ(shown, QStringList());
}

TEST_F(FtpTotalSizeTest, AnErrorPartWayGivesThePartialTotalAndOneMessage) {
    putRemote(QStringLiteral("pub/dist/a.bin"), 1000);
    putRemote(QStringLiteral("pub/dist/b.bin"), 2345);
    putRemote(QStringLiteral("pub/dist/c.bin"), 10);
    FtpServerOptions options;
    // The stall hits the second of three files: the 1000 of a.bin is already counted, and the 10
    // of c.bin is not added after the error.
    options.delayCommand = QStringLiteral("SIZE b.bin");
    options.delaySeconds = 60; // far beyond the 3 s read time-out
    start(options);

    EXPECT_EQ(total({QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")}),
              1000);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].isEmpty());
}

} // namespace
