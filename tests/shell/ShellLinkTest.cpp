/*
 * Checks the desktop entries written by CreateShellLink and MakeDesktopShortcut by reading the
 * files back. Each test builds its own TempWorkspace first and expects the shortcut on that
 * workspace's desktop, in a configured desktop folder or under an explicit link path. ReadEntry
 * turns an entry into a map, so a test can look at one key or compare the whole file. The last
 * test goes further: it starts an entry through gio and compares the working folder and arguments
 * that the started script records.
 */
#include "ShellIntegration.h"
#include "ShellTestSupport.h"
#include "TempWorkspace.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The keys of a desktop entry's one group, values as written.
QMap<QString, QString> ReadEntry(const QString& file) {
    QMap<QString, QString> keys;
    const QStringList lines =
        QString::fromUtf8(ReadFileBytes(file)).split(u'\n', Qt::SkipEmptyParts);
    // value(0) gives an empty string for an empty file, so that case fails this check instead of
    // reading out of range. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    for (const auto& line : lines.mid(1)) {
        // Only the first '=' separates, so a value may contain more of them. A line that starts
        // with '=' or has none fails the check.
        const auto equals = line.indexOf(u'=');
        EXPECT_GT(equals, 0) << line.toStdString();
        keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

unsigned Mode(const QString& file) {
    struct stat info {};
    EXPECT_EQ(stat(file.toUtf8().constData(), &info), 0);
    // The mask drops the file type but keeps setuid, setgid and sticky beside the permissions, so
    // a comparison with 0755 also shows that none of those three is set.
    return info.st_mode & 07777;
}

// The trailing blank must not reach the entry: the expected Exec value is built from the trimmed
// text.
const QString ErpArguments = QStringLiteral("\"RUN\" \"kelo_ERP.EXE\" ");

TEST(CreateShellLinkTest, FillsAnEmptyWorkingFolderFromTheTarget) {
    TempWorkspace workspace;
    TShellLinkParams params;
    // WorkingDir is left unset and the test does not create the target, so the folder has to come
    // from the path text alone.
    params.TargetFileName = workspace.file(QStringLiteral("apps/kelo_ERP8/kelo_Update.EXE"));
    params.LinkName = QStringLiteral("probe");
    params.UseSpecialFolder = true;

    EXPECT_TRUE(CreateShellLink(nullptr, params));

    const QString folder = workspace.file(QStringLiteral("apps/kelo_ERP8/"));
    // The derived folder is written back into the caller's params, closing slash included, as well
    // as into the entry: .../apps/kelo_ERP8/kelo_Update.EXE gives .../apps/kelo_ERP8/.
    EXPECT_EQ(params.WorkingDir, folder);
    const auto entry = ReadEntry(workspace.desktop() + QStringLiteral("/probe.desktop"));
    EXPECT_EQ(entry.value(QStringLiteral("Path")), folder);
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("probe"));
}

TEST(CreateShellLinkTest, WithoutSpecialFolderGoesWhereLinkPathSays) {
    TempWorkspace workspace;
    TShellLinkParams params;
    params.TargetFileName = QStringLiteral("/opt/x/run");
    params.WorkingDir = QStringLiteral("/opt/x/");
    params.LinkPath = workspace.file(QStringLiteral("links/"));
    params.LinkName = QStringLiteral("elsewhere");
    QDir().mkpath(params.LinkPath);

    EXPECT_TRUE(CreateShellLink(nullptr, params));
    EXPECT_TRUE(QFile::exists(params.LinkPath + QStringLiteral("elsewhere.desktop")));
    // A working folder that the caller supplies is kept as it is.
    EXPECT_EQ(params.WorkingDir, QStringLiteral("/opt/x/"));
}

TEST(MakeDesktopShortcutTest, PutsTheProductOnTheDesktopAndReplacesItLater) {
    TempWorkspace workspace;
    const QString install = workspace.file(QStringLiteral("kelo_ERP8/"));
    const QString target = install + QStringLiteral("kelo_Update.EXE");
    const QString link = workspace.desktop() + QStringLiteral("/kelo_ERP.desktop");
    // The old entry has a different name and lacks most keys, so the comparison of the whole map
    // below fails if the file is kept or merged instead of replaced.
    WriteFileBytes(link, "[Desktop Entry]\nName=stale\n");

    // The first round replaces the stale file, the second the entry just written. Only Comment may
    // differ between them, and the Korean text must survive as UTF-8.
    for (const auto& description : {QStringLiteral("kelo_ERP"), QStringLiteral("본사 ERP")}) {
        MakeDesktopShortcut(description, target, install, QStringLiteral("kelo_ERP"), {},
                            ErpArguments);

        const auto entry = ReadEntry(link);
        // The target is quoted as the first word of Exec and the arguments follow after one blank.
        // With no icon given, Icon falls back to the target.
        const QMap<QString, QString> expected{
            {QStringLiteral("Type"), QStringLiteral("Application")},
            {QStringLiteral("Name"), QStringLiteral("kelo_ERP")},
            {QStringLiteral("Comment"), description},
            {QStringLiteral("Exec"), u'"' + target + u'"' + u' ' + ErpArguments.trimmed()},
            {QStringLiteral("Path"), install},
            {QStringLiteral("Icon"), target},
            {QStringLiteral("Terminal"), QStringLiteral("false")}};
        EXPECT_EQ(entry, expected);
        EXPECT_EQ(Mode(link), 0755u);
        // Hidden files are listed too, so a temporary file left beside the entry would show up
        // here.
        EXPECT_EQ(QDir(workspace.desktop()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("kelo_ERP.desktop")});
    }
}

TEST(MakeDesktopShortcutTest, TakesTheIconFileWhenGiven) {
    TempWorkspace workspace;
    MakeDesktopShortcut(QStringLiteral("d"), QStringLiteral("/opt/t"), QStringLiteral("/opt/"),
                        QStringLiteral("iconic"), QStringLiteral("/opt/icon.png"), {});
    EXPECT_EQ(ReadEntry(workspace.desktop() + QStringLiteral("/iconic.desktop"))
                  .value(QStringLiteral("Icon")),
              QStringLiteral("/opt/icon.png"));
}

TEST(MakeDesktopShortcutTest, FollowsTheUserDirsDesktop) {
    TempWorkspace workspace;
    // The comment line has to be skipped, and $HOME has to expand to the workspace's root for the
    // folder below to match. The folder's name holds a blank and Hangul, so the value must be read
    // up to its closing quote and as UTF-8.
    WriteFileBytes(workspace.configHome() + QStringLiteral("/user-dirs.dirs"),
                   "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/바탕 화면\"\n");
    const QString desktop = workspace.file(QStringLiteral("바탕 화면"));
    QDir().mkpath(desktop);

    MakeDesktopShortcut(QStringLiteral("kelo_CTI"), QStringLiteral("/opt/kelo_CtiUpdate.EXE"),
                        QStringLiteral("/opt/"), QStringLiteral("kelo_CTI"), {}, {});

    EXPECT_TRUE(QFile::exists(desktop + QStringLiteral("/kelo_CTI.desktop")));
    EXPECT_FALSE(QFile::exists(workspace.desktop() + QStringLiteral("/kelo_CTI.desktop")));
}

// A fresh account has no desktop folder until a desktop session makes one.
TEST(MakeDesktopShortcutTest, AMissingDesktopFolderIsMadeAsTheDesktopWould) {
    TempWorkspace workspace;
    QDir(workspace.desktop()).removeRecursively();
    // An empty result means that the shortcut was saved; a failure returns its reason instead.
    EXPECT_EQ(MakeDesktopShortcut(QStringLiteral("d"), QStringLiteral("/opt/t"),
                                  QStringLiteral("/opt/"), QStringLiteral("fresh"), {}, {}),
              QString());
    EXPECT_TRUE(QFile::exists(workspace.desktop() + QStringLiteral("/fresh.desktop")));

    // The second half repeats this for a configured folder, which has not been created either.
    WriteFileBytes(workspace.configHome() + QStringLiteral("/user-dirs.dirs"),
                   "XDG_DESKTOP_DIR=\"$HOME/바탕 화면\"\n");
    EXPECT_EQ(MakeDesktopShortcut(QStringLiteral("d"), QStringLiteral("/opt/t"),
                                  QStringLiteral("/opt/"), QStringLiteral("named"), {}, {}),
              QString());
    EXPECT_TRUE(QFile::exists(workspace.file(QStringLiteral("바탕 화면/named.desktop"))));
}

// The installation still ends; what was not saved says why.
TEST(MakeDesktopShortcutTest, AShortcutThatCannotBeSavedSaysWhy) {
    TempWorkspace workspace;
    QDir(workspace.desktop()).removeRecursively();
    // A plain file in the folder's place makes the save fail with "Not a directory" whatever
    // rights the test runs with, which a write-protected folder would not do for root.
    WriteFileBytes(workspace.desktop(), "a file where the desktop folder belongs");
    TShellLinkParams params;
    params.TargetFileName = QStringLiteral("/opt/t");
    params.LinkName = QStringLiteral("nowhere");
    params.UseSpecialFolder = true;
    QString reason;
    EXPECT_FALSE(CreateShellLink(nullptr, params, &reason));
    EXPECT_TRUE(reason.endsWith(QStringLiteral("/nowhere.desktop: Not a directory")))
        << reason.toStdString();

    QString made;
    // Where CreateShellLink returns false and fills the reason, MakeDesktopShortcut hands the
    // reason back as its result and must not throw.
    EXPECT_NO_THROW(made = MakeDesktopShortcut(QStringLiteral("d"), QStringLiteral("/opt/t"),
                                               QStringLiteral("/opt/"), QStringLiteral("nowhere"),
                                               {}, {}));
    EXPECT_TRUE(made.contains(QStringLiteral("Not a directory"))) << made.toStdString();
}

TEST(MakeDesktopShortcutTest, ADesktopLauncherStartsTheTargetWithTheSameWords) {
    TempWorkspace workspace;
    const QString install = workspace.file(QStringLiteral("install dir/"));
    // The blank in the folder and the '$' in the file name both need care in an Exec line, so the
    // target only starts if it is quoted and escaped correctly.
    const QString target = install + QStringLiteral("updater$1.sh");
    // The script records its working folder and then each argument in brackets, which makes word
    // boundaries visible. The relative names land in the install folder only if the entry's Path
    // is honoured. Renaming the finished file keeps WaitForRecord from reading half of it.
    WriteScript(target, "{ pwd -P; for word in \"$@\"; do printf '[%s]\\n' \"$word\"; done; } "
                        "> record.part && /bin/mv record.part record.txt\n");
    // Each extra word has its own trap: a blank inside quotes, a '%' that would start a field code
    // in Exec, a bare backslash and an escaped quote.
    MakeDesktopShortcut(QStringLiteral("d"), target, install, QStringLiteral("launched"), {},
                        ErpArguments + QStringLiteral("\"two words\" 50% back\\slash \"q\\\"x\""));

    QProcess launcher;
    launcher.start(
        QStringLiteral("gio"),
        {QStringLiteral("launch"), workspace.desktop() + QStringLiteral("/launched.desktop")});
    ASSERT_TRUE(launcher.waitForFinished(60000));
    ASSERT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();

    // pwd -P prints the path with links resolved, so the expected folder is made canonical as
    // well.
    const QStringList expected{QFileInfo(install).canonicalFilePath(),
                               QStringLiteral("[RUN]"),
                               QStringLiteral("[kelo_ERP.EXE]"),
                               QStringLiteral("[two words]"),
                               QStringLiteral("[50%]"),
                               QStringLiteral("[back\\slash]"),
                               QStringLiteral("[q\"x]")};
    // gio may return before the script has finished, so its exit code alone does not mean that the
    // record is there.
    EXPECT_EQ(WaitForRecord(install + QStringLiteral("record.txt")), expected);
}

} // namespace
