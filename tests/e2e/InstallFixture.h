#pragma once

#include "FtpTestServer.h"
#include "WindowFixture.h"

#include <QMap>
#include <QStringList>
#include <memory>

using IniFile = QMap<QString, QMap<QString, QString>>;

// A customer's FTP server with the library and every product's archives,
// a logged-in window pointed at it, and the installer's drive, folder and
// the user's folders inside a temporary workspace.
class InstallTest : public WindowTest {
protected:
    InstallTest();
    ~InstallTest() override;

    // Serves the FTP folder; Click starts it when it is not running.
    void StartFtp(FtpServerOptions options = {});
    // A zip archive named `name` in the FTP folder, made of `files` (relative
    // path -> content); paths ending in ".OCX" get the test component, and
    // updater names get a script that records its folder and arguments.
    void PutArchive(const QString& name, const QStringList& files);
    void PutFile(const QString& name, const QByteArray& content);
    // Writes an archive's `file` at `path`: the test component for an
    // ".OCX", the recording script for an updater, else `content`.
    void StageFile(const QString& path, const QString& file, const QByteArray& content);
    void RemoveFromFtp(const QString& name);
    // The library and the archives of every product.
    void PutStandardFiles();
    // A system archive of two thousand small files and a few large ones, so
    // that unpacking it gives its host many turns; its files, by name.
    QStringList PutSystemArchiveOfManyEntries();
    // What an unpacking stopped part way leaves: nothing of the archive, no
    // hidden name, and the registry mark as it was before the run.
    void ExpectUnpackingStoppedCleanly(const QStringList& entries) const;

    // Shows the window as after a login of the customer "[C001/KIM] 벨모라상사".
    void ShowLoggedIn();
    // Clicks the product's panel as the user would.
    void Click(ClickableGroupBox* panel);

    QString Drive(const QString& relative = {}) const;
    QString ExeFolder() const;
    IniFile ReadIni(const QString& path) const;
    QString RegistryMark() const;
    QStringList FtpCommands(const QString& prefix) const;
    QStringList Registrations() const;
    // The updater's record of "<folder>|<arguments>", waited for a while.
    QString UpdaterRecord(const QString& folder) const;

    std::unique_ptr<FtpTestServer> ftp;
    QString ftpFolder;
    QString ftpLog;
    QByteArray savedPath_;
};
