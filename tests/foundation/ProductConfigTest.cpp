/*
 * Checks the INI file that WriteProductConfig leaves in the install folder, byte for byte and line
 * by line. The writer takes its input from process-wide settings, so the fixture saves them, fills
 * in known values and points the install folder into a temporary workspace before each test. A
 * test then calls the writer and compares the lines of the file with a list built by
 * ExpectedEntries. That list scrambles with the constants the fixture sets, so it is valid only
 * inside a running test.
 */
#include "ProductConfig.h"

#include "ConnectionSettings.h"
#include "CrLfLines.h"
#include "DeploymentSettings.h"
#include "InstallerError.h"
#include "InstallerState.h"
#include "SettingsStores.h"
#include "TempWorkspace.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class ProductConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        savedDeployment_ = Deployment();
        savedSettings_ = ConnectionSettings;
        savedState_ = InstallerState;
        Deployment().ScramblerMultiplier = 0x9E37;
        Deployment().ScramblerAddend = 0x7F4A;
        auto& c = ConnectionSettings;
        // Starts from default settings, so values not assigned below, such as the ports and
        // FTPPASSIVE, are expected in the file as their defaults: 1521, 10800 and True.
        c = TConnectionSettings{};
        c.ScramblerKey = 0x1234;
        c.DBINIP = QStringLiteral("192.168.0.10");
        c.DBOUTIP = QStringLiteral("203.0.113.5");
        c.DBNEWIP = QStringLiteral("10.0.0.3");
        c.DBREALIP = QStringLiteral("10.0.0.4");
        c.DBNEWPORT = QString();
        c.DBINSID = QStringLiteral("ORCLSID1");
        c.DBOUTSID = QStringLiteral("ORCLSID2");
        // Three spaces, not an empty text: a value of nothing but white space must also end up as
        // a bare "DBNEWSID=".
        c.DBNEWSID = QStringLiteral("   ");
        c.DBUSER = QStringLiteral("kelo1");
        c.DBPW = QString();
        c.FTPINIP = QStringLiteral("192.168.0.20");
        c.FTPOUTIP = QStringLiteral("203.0.113.20");
        c.FTPUSER = QStringLiteral("ftpuser");
        c.FTPPASS = QStringLiteral("ftp pass");
        c.FTPADMIN = c.FTPUSER;
        c.FTPADMINPASS = c.FTPPASS;
        c.WEBINADDR = QStringLiteral("192.168.0.30:8800");
        c.WEBOUTADDR = QStringLiteral("203.0.113.30:8800");
        // The trailing slash belongs to the value: the file name is expected directly behind it,
        // as kelo_ERP8/kelo_Update.ini.
        InstallerState.InstallFolder = ws_.file(QStringLiteral("kelo_ERP8/"));
        QDir().mkpath(InstallerState.InstallFolder);
    }
    // Runs even after a failed assertion in the test body, so changed globals do not reach the
    // next test.
    void TearDown() override {
        Deployment() = savedDeployment_;
        ConnectionSettings = savedSettings_;
        InstallerState = savedState_;
    }

    // "[section]" and the KEY=value lines, exactly as they lie in the file.
    static QList<QByteArray> FileLines() { return CrLfLines(ConfigFilePath()); }

    TempWorkspace ws_;

private:
    DeploymentSettings savedDeployment_;
    TConnectionSettings savedSettings_;
    TInstallerState savedState_;
};

// The 24 lines for the settings of SetUp, in the order the installed programs
// expect; scrambled values were worked out by hand for key 0x1234.
QList<QByteArray> ExpectedEntries(const QByteArray& vendorCp949, const QByteArray& inOutCp949) {
    const auto scrambled = [](const char* text) {
        return ScrambleText(QString::fromLatin1(text), 0x1234).toLatin1();
    };
    // The position in this list matters: callers put the section line in front, so the entry at
    // index n here becomes line n + 1 of the file. VENDOR and INOUT are written unscrambled, which
    // is why they arrive as CP949 bytes.
    return {
        "VENDOR=" + vendorCp949,
        "DBINIP=2318B946BFE35B06EBC6C5F7",
        "DBOUTIP=" + scrambled("203.0.113.5"),
        "DBNEWIP=" + scrambled("10.0.0.3"),
        "DBREALIP=" + scrambled("10.0.0.4"),
        "DBINPORT=" + scrambled("1521"),
        "DBOUTPORT=" + scrambled("1521"),
        "DBNEWPORT=",
        "DBINSID=" + scrambled("ORCLSID1"),
        "DBOUTSID=" + scrambled("ORCLSID2"),
        "DBNEWSID=",
        "DBUSER=" + scrambled("kelo1"),
        "DBPW=",
        "FTPINIP=" + scrambled("192.168.0.20"),
        "FTPOUTIP=" + scrambled("203.0.113.20"),
        "FTPPORT=" + scrambled("10800"),
        "FTPUSER=" + scrambled("ftpuser"),
        "FTPPASS=" + scrambled("ftp pass"),
        "FTPADMIN=" + scrambled("ftpuser"),
        "FTPADMINPASS=" + scrambled("ftp pass"),
        "FTPPASSIVE=46B19646",
        "WEBINADDR=" + scrambled("192.168.0.30:8800"),
        "WEBOUTADDR=" + scrambled("203.0.113.30:8800"),
        "INOUT=" + inOutCp949,
    };
}

TEST_F(ProductConfigFile, ErpWritesTheTwentyFourKeysIntoConfig) {
    EXPECT_EQ(ConfigFilePath(), ws_.file(QStringLiteral("kelo_ERP8/kelo_Update.ini")));
    WriteProductConfig({}, {QStringLiteral("본사"), QStringLiteral("외부")});

    // The empty prefix gives the plain section name. The escaped bytes are 본사 and 외부 in CP949.
    QList<QByteArray> expected{"[CONFIG]"};
    expected += ExpectedEntries("\xBA\xBB\xBB\xE7", "\xBF\xDC\xBA\xCE");
    EXPECT_EQ(FileLines(), expected);
}

TEST_F(ProductConfigFile, CtiKeepsItsKeysApartFromTheCommonEntries) {
    WriteProductConfig(QStringLiteral("CTI_"), {QStringLiteral("본사"), QStringLiteral("내부")});
    // Puts a second section behind the first, so the second run has to change its keys without
    // moving or losing what follows them.
    IniWriteString(ConfigFilePath(), QStringLiteral("CONFIG"), QStringLiteral("FTP_EXEC"),
                   QStringLiteral("kelo_Cti.exe"));
    // A second run rewrites its keys in place.
    ConnectionSettings.DBPW = QStringLiteral("secret");
    ConnectionSettings.FTPPASSIVE = false;
    WriteProductConfig(QStringLiteral("CTI_"), {QStringLiteral("본사"), QStringLiteral("내부")});

    QList<QByteArray> expected{"[CTI_CONFIG]"};
    expected += ExpectedEntries("\xBA\xBB\xBB\xE7", "\xB3\xBB\xBA\xCE");
    // Index 0 is the section line, so 13 is DBPW, the 13th entry, and 21 is FTPPASSIVE. A key
    // inserted into ExpectedEntries before them shifts both numbers.
    expected[13] = "DBPW=" + ScrambleText(QStringLiteral("secret"), 0x1234).toLatin1();
    expected[21] = "FTPPASSIVE=" + ScrambleText(QStringLiteral("False"), 0x1234).toLatin1();
    expected += {"[CONFIG]", "FTP_EXEC=kelo_Cti.exe"};
    EXPECT_EQ(FileLines(), expected);
}

// A customer name with a character the code page lacks must not block the
// installation: it is only shown, so it loses that character, as on Windows.
TEST_F(ProductConfigFile, DisplayTextsLoseWhatTheCodePageCannotHold) {
    WriteProductConfig({}, {QStringLiteral("[C001/KIM] Caf\u00E9 벨"), QStringLiteral("외부")});
    const QList<QByteArray> lines = FileLines();
    // One section line and 24 entries. This is an ASSERT because lines[1] below must exist.
    ASSERT_EQ(lines.size(), 25);
    EXPECT_EQ(lines[1], QByteArray("VENDOR=[C001/KIM] Caf? \xBA\xA7"));
    // Anything that must be read back exactly is still refused.
    EXPECT_THROW(IniWriteString(ConfigFilePath(), QStringLiteral("CONFIG"),
                                QStringLiteral("FTP_EXEC"), QStringLiteral("caf\u00E9.exe")),
                 InstallerError);
}

TEST_F(ProductConfigFile, AWriteErrorStopsAtThatKey) {
    // SetUp made kelo_ERP8 but not this folder, so the very first key already fails. The writer
    // must neither create the folder nor leave a file behind.
    InstallerState.InstallFolder = ws_.file(QStringLiteral("missing/"));
    EXPECT_THROW(WriteProductConfig({}, {QStringLiteral("본사"), QStringLiteral("외부")}),
                 std::exception);
    EXPECT_FALSE(QFile::exists(ConfigFilePath()));
}

} // namespace
