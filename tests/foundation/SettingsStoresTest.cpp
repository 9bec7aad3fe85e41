/*
 * Exercises the writers behind the installer's settings: registry values, INI entries and the
 * activity log. Each test first makes a TempWorkspace, so the registry store, a folder tree below
 * the configuration folder, starts out empty. Tests then write through the public functions and
 * look at the result either through the matching reader or directly on disk. Errors are compared
 * by their full message text, because the wording, with the value or file it names, is part of
 * what is checked.
 */
#include "SettingsStores.h"

#include "ActivityLog.h"
#include "InstallerError.h"
#include "RegistryStore.h"
#include "ScopedEnvironment.h"
#include "ServiceHooks.h"
#include "ShellLink.h"
#include "TempWorkspace.h"
#include "posix/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString ErpKey = QStringLiteral("Software\\Belmora\\Erp");
const QString UseLocation = QStringLiteral("사용처");
const QString HeadOffice = QStringLiteral("본사");

// Turns a thrown InstallerError into its text so a test can compare it. When nothing is thrown the
// marker text makes the comparison fail readably; exceptions of other types pass through and fail
// the test.
template <typename Call> QString ThrownMessage(Call call) {
    try {
        call();
    } catch (const InstallerError& e) {
        return e.message();
    }
    return QStringLiteral("<nothing thrown>");
}

TEST(RegReadString, MissingKeyMissingValueAndEmptyValueAllGiveTheDefault) {
    TempWorkspace ws;
    // The order of steps matters: first there is no key at all, then a key with only another
    // value, then an empty value, and last a real one.
    EXPECT_EQ(RegReadString(UseLocation, {}, HeadOffice, ErpKey, false), HeadOffice);

    RegWriteString(QStringLiteral("시스템설치"), QStringLiteral("N"), ErpKey, false);
    EXPECT_EQ(RegReadString(UseLocation, {}, HeadOffice, ErpKey, false), HeadOffice);

    RegWriteString(UseLocation, QString(), ErpKey, false);
    EXPECT_EQ(RegReadString(UseLocation, {}, HeadOffice, ErpKey, false), HeadOffice);

    RegWriteString(UseLocation, QStringLiteral("지점"), ErpKey, false);
    EXPECT_EQ(RegReadString(UseLocation, {}, HeadOffice, ErpKey, false), QStringLiteral("지점"));
    // subKey is appended to the key path as it is.
    EXPECT_EQ(RegReadString(UseLocation, QStringLiteral("\\Erp"), HeadOffice,
                            QStringLiteral("Software\\Belmora"), false),
              QStringLiteral("지점"));
    // The last argument picks the root: false is the user's store written above, true the
    // machine's.
    EXPECT_EQ(RegReadString(UseLocation, {}, HeadOffice, ErpKey, true), HeadOffice)
        << "the machine root is another store";
}

TEST(RegReadString, AValueThatIsNotAStringIsAnError) {
    TempWorkspace ws;
    // Goes below RegWriteString, which writes plain strings, to store other types. The true lets
    // Open make the key, as the workspace holds none yet.
    auto key = platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser,
                                           u"Software\\Belmora\\Erp", true);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->Write(u"사용처", {platform::RegistryValueType::DWord, {}, {1, 0, 0, 0}}));
    ASSERT_TRUE(key->Write(u"Expand", {platform::RegistryValueType::ExpandString, u"%X%", {}}));

    EXPECT_EQ(ThrownMessage([] { RegReadString(UseLocation, {}, HeadOffice, ErpKey, false); }),
              QStringLiteral("Invalid data type for '사용처'"));
    // An expandable string counts as a string and comes back unexpanded, with its percent signs.
    EXPECT_EQ(RegReadString(QStringLiteral("Expand"), {}, HeadOffice, ErpKey, false),
              QStringLiteral("%X%"));
}

TEST(RegWriteString, CreatesTheKeyAndReportsAValueItCannotStore) {
    TempWorkspace ws;
    RegWriteString(QStringLiteral("시스템설치"), QStringLiteral("Y"), ErpKey, false);
    // Each part of the key path is a folder below the root's folder, and the values of a key lie
    // together in its .values file.
    const QString keyFolder =
        ws.configHome() + QStringLiteral("/belmora-registry/HKCU/Software/Belmora/Erp");
    EXPECT_TRUE(QFileInfo(keyFolder).isDir());
    EXPECT_EQ(RegReadString(QStringLiteral("시스템설치"), {}, {}, ErpKey, false),
              QStringLiteral("Y"));

    // The key's value file replaced by a folder: the key opens, the write fails.
    QFile::remove(keyFolder + QStringLiteral("/.values"));
    // The file has to go first, since mkpath cannot make a folder where a file of that name
    // exists.
    QDir().mkpath(keyFolder + QStringLiteral("/.values"));
    EXPECT_EQ(ThrownMessage([] {
                  RegWriteString(QStringLiteral("시스템설치"), QStringLiteral("N"), ErpKey, false);
              }),
              QStringLiteral("Failed to set data for '시스템설치': not a regular file"));
}

TEST(RegWriteString, ADamagedStoreIsKeptAsideAndTheValueGoesIntoANewOne) {
    TempWorkspace ws;
    QStringList shown;
    // The hook keeps a reference to the local list, so it must be cleared before this test
    // returns. It is reset below before the first ASSERT, which could leave the function early.
    ServiceHooks().ShowError = [&](const QString& message) { shown << message; };
    const QString keyFolder =
        ws.configHome() + QStringLiteral("/belmora-registry/HKCU/Software/Belmora/Erp");
    WriteFileBytes(keyFolder + QStringLiteral("/.values"), "sz\tbroken line without its end");

    // Damage is no reason to fail: the write must succeed, the user must be told once, and the old
    // bytes must survive under another name.
    EXPECT_NO_THROW(
        RegWriteString(QStringLiteral("시스템설치"), QStringLiteral("N"), ErpKey, false));
    ServiceHooks() = {};
    EXPECT_EQ(RegReadString(QStringLiteral("시스템설치"), {}, {}, ErpKey, false),
              QStringLiteral("N"));
    // Hidden is needed because the names start with a dot, which a plain listing leaves out.
    const QStringList aside = QDir(keyFolder).entryList({QStringLiteral(".values.damaged-*")},
                                                        QDir::Files | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadFileBytes(keyFolder + u'/' + aside[0]), "sz\tbroken line without its end");
    ASSERT_EQ(shown.size(), 1);
    // The message has to name the file set aside, so that the user can find it.
    EXPECT_TRUE(shown[0].contains(aside[0])) << shown[0].toStdString();
}

TEST(SettingsWriters, FollowNoLinkOutOfTheirFolder) {
    TempWorkspace ws;
    const QString outside = ws.file(QStringLiteral("outside.txt"));
    WriteFileBytes(outside, "someone else's file");
    const QString folder = ws.file(QStringLiteral("kelo_ERP8"));
    QDir().mkpath(folder);
    const QString ini = folder + QStringLiteral("/kelo_Update.ini");
    // The link's target comes first, its own name second: the INI file is now a link to the file
    // outside the folder.
    ASSERT_TRUE(QFile::link(outside, ini));
    ASSERT_TRUE(QFile::link(outside, QStringLiteral("Log.txt"))); // the current folder
    // A device that never ends: a writer that read the old content before checking the link would
    // not come back from it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/zero.ini")));
    const QString refusal = QStringLiteral(": symbolic link that leads out of its folder");

    EXPECT_EQ(ThrownMessage([&] {
                  IniWriteString(ini, QStringLiteral("CONFIG"), QStringLiteral("A"),
                                 QStringLiteral("1"));
              }),
              QStringLiteral("Unable to write to ") + ini + refusal);
    EXPECT_EQ(ThrownMessage([&] {
                  IniWriteString(folder + QStringLiteral("/zero.ini"), QStringLiteral("CONFIG"),
                                 QStringLiteral("A"), QStringLiteral("1"));
              }),
              QStringLiteral("Unable to write to ") + folder + QStringLiteral("/zero.ini") +
                  refusal);
    EXPECT_EQ(ThrownMessage([] { WriteLog(QStringLiteral("entry")); }),
              QStringLiteral("Cannot open file \"Log.txt\". symbolic link that leads out of its "
                             "folder"));
    EXPECT_EQ(ReadFileBytes(outside), "someone else's file");
    // The link is left in place too, neither followed nor replaced by a regular file.
    EXPECT_TRUE(QFileInfo(ini).isSymLink());
}

// The registry store and the desktop folder find the user's configuration
// folder by one rule, so without HOME the mark is still written where the
// shortcut's folder is looked up.
TEST(RegWriteString, WithoutHomeTheStoreAndTheDesktopShareOneConfigFolder) {
    TempWorkspace ws;
    ScopedEnvironment noHome("HOME", std::nullopt);
    // Lies in the folder named by XDG_CONFIG_HOME, which is still set at this point.
    WriteFileBytes(ws.configHome() + QStringLiteral("/user-dirs.dirs"),
                   "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
    RegWriteString(QStringLiteral("시스템설치"), QStringLiteral("Y"), ErpKey, false);
    EXPECT_TRUE(QFileInfo::exists(ws.configHome() +
                                  QStringLiteral("/belmora-registry/HKCU/Software/Belmora/Erp")));
    // Compared as a path only; the test does not create this folder.
    EXPECT_EQ(platform::UserDesktopFolder(), std::filesystem::path("/srv/desk"));

    // Without either variable both fall back to the account's own home.
    ScopedEnvironment noConfig("XDG_CONFIG_HOME", std::nullopt);
    // From here on the test must only look paths up: with both variables gone, a registry write
    // would land in the account's real configuration folder.
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(platform::ConfigHome(), std::filesystem::path(account->pw_dir) / ".config");
}

TEST(RegWriteString, AKeyThatCannotBeMadeIsPassedOver) {
    TempWorkspace ws;
    // Taken as a path, the two ".." would climb from HKCU/Software to the store's own folder and
    // put "x" beside HKCU. The write is dropped without an error, so callers learn nothing of it.
    EXPECT_NO_THROW(RegWriteString(QStringLiteral("A"), QStringLiteral("B"),
                                   QStringLiteral("Software\\..\\..\\x"), false));
    EXPECT_FALSE(QFileInfo::exists(ws.configHome() + QStringLiteral("/belmora-registry/x")));
}

TEST(IniWriteString, EmptyFileNameDoesNothing) {
    TempWorkspace ws;
    EXPECT_NO_THROW(
        IniWriteString({}, QStringLiteral("CONFIG"), QStringLiteral("A"), QStringLiteral("1")));
    // Checks that no file with an empty or made-up name appeared in the current folder.
    EXPECT_TRUE(QDir(QDir::currentPath()).isEmpty());
}

TEST(IniWriteString, MissingFolderIsAnErrorNamingTheFile) {
    TempWorkspace ws;
    const QString file = ws.file(QStringLiteral("kelo_ERP8/kelo_Update.ini"));
    // The writer does not create the missing folder; the system's own error text follows the file
    // name.
    EXPECT_EQ(ThrownMessage([&] {
                  IniWriteString(file, QStringLiteral("CONFIG"), QStringLiteral("A"),
                                 QStringLiteral("1"));
              }),
              QStringLiteral("Unable to write to ") + file +
                  QStringLiteral(": No such file or directory"));
}

// Bind-mounts a folder read-only over itself; only done in a private mount
// namespace (see CMakeLists.txt), so nothing outside the test sees it.
class ReadOnlyBindMount {
public:
    // Takes two calls, because Linux ignores the read-only flag on the call that makes a bind
    // mount. The first turns the folder into a mount of its own, the second makes just that mount
    // read-only. Either may fail, so the caller has to ask readOnly() before relying on it.
    explicit ReadOnlyBindMount(const QString& folder) : folder_(folder.toLocal8Bit()) {
        mounted_ =
            ::mount(folder_.constData(), folder_.constData(), nullptr, MS_BIND, nullptr) == 0;
        readOnly_ = mounted_ && ::mount(nullptr, folder_.constData(), nullptr,
                                        MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyBindMount() {
        // Depends on mounted_, not readOnly_: if the second call failed, the first mount still has
        // to be undone.
        if (mounted_)
            ::umount(folder_.constData());
    }
    // A copy would unmount the same folder a second time.
    ReadOnlyBindMount(const ReadOnlyBindMount&) = delete;
    ReadOnlyBindMount& operator=(const ReadOnlyBindMount&) = delete;
    bool readOnly() const { return readOnly_; }

private:
    // Kept as a member because the destructor needs the same path again.
    QByteArray folder_;
    bool mounted_ = false;
    bool readOnly_ = false;
};

TEST(IniWriteStringReadOnly, AFileThatCannotBeWrittenIsAnErrorAndStaysAsItWas) {
    // Without the private namespace the mount would be visible to the rest of the system, so the
    // test is skipped unless its own entry sets this variable.
    if (qEnvironmentVariableIsEmpty("BELMORA_PRIVATE_MOUNT_NAMESPACE"))
        GTEST_SKIP() << "runs as its own test entry inside a private mount namespace";
    TempWorkspace ws;
    const QString folder = ws.file(QStringLiteral("kelo_ERP8"));
    const QString file = folder + QStringLiteral("/kelo_Update.ini");
    // Has to be written before the mount, which refuses writes from then on, even from root.
    WriteFileBytes(file, "[CONFIG]\r\nVENDOR=old\r\n");
    // Declared after the workspace so that it is unmounted first; otherwise the workspace could
    // not remove its folder.
    ReadOnlyBindMount readOnly(folder);
    ASSERT_TRUE(readOnly.readOnly());

    EXPECT_EQ(ThrownMessage([&] {
                  IniWriteString(file, QStringLiteral("CONFIG"), QStringLiteral("VENDOR"),
                                 QStringLiteral("new"));
              }),
              QStringLiteral("Unable to write to ") + file +
                  QStringLiteral(": Read-only file system"));
    EXPECT_EQ(ReadFileBytes(file), QByteArray("[CONFIG]\r\nVENDOR=old\r\n"));
}

} // namespace
