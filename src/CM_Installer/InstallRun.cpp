/*
 * Carries one product from the FTP connection to the desktop shortcut, driving the window through
 * InstallView and sharing paths and counters through the global InstallerState. RunSteps is the
 * sequence: fetch the library, size the transfers, download, extract, then register and link the
 * result. A failed download or extraction of an archive leads to the retry question, and Yes sends
 * Execute through the sequence again on the open connection. The install, modules and drive
 * folders must already be set, which PrepareProduct does.
 */
#include "InstallRun.h"

#include "ConnectionSettings.h"
#include "ExtractArchive.h"
#include "FtpServices.h"
#include "InstallView.h"
#include "InstallerState.h"
#include "ProductConfig.h"
#include "SettingsStores.h"
#include "ShellIntegration.h"

#include <QFile>
#include <algorithm>

namespace {

// This names stored data, not a text for display. Under another spelling, marks already written to
// the registry would no longer be found.
const QString SystemInstalledValue = QStringLiteral("시스템설치");

// The text is read up to its terminating zero, so a catalogue name must be zero-terminated UTF-16.
QString Catalogued(const char16_t* name) {
    return QString::fromUtf16(name);
}

} // namespace

// The view is kept by reference and has to outlive the run.
InstallRun::InstallRun(InstallView& view, int productKind)
    : view_(view), kind_(productKind), product_(ProductCatalogue::Product(productKind)) {}

// With retry true, even the first pass skips connecting, so the view's client must still be logged
// in.
void InstallRun::Execute(bool retry) {
    // Each Yes to the retry question runs the steps again on the open connection.
    while (RunSteps(retry) == Outcome::RetryRequested)
        retry = true;
}

InstallRun::Outcome InstallRun::RunSteps(bool retry) {
    view_.SetScreenMode(ScreenMode::Working);
    ChooseFtpHost();
    // A retry starts its counters from zero as well, since it fetches the library and the archives
    // again from the beginning.
    InstallerState.FtpRetryCount = 0;
    InstallerState.FtpErrorText.clear();
    InstallerState.TransferredTotal = 0;

    // A failure here or at the library has already shown its own message, so the run ends without
    // the retry question.
    if (!retry && !ConnectToServer())
        return Outcome::Ended;
    if (!FetchExtractionLibrary())
        return Outcome::Ended;
    PrepareTransfers();
    SizeTransfers();
    if (product_.HasSystemArchives && !DownloadSystemArchive())
        return AskRetryInstall();
    if (!DownloadProductArchive())
        return AskRetryInstall();
    if (product_.HasSystemArchives && !ExtractSystemArchive())
        return AskRetryInstall();
    if (!ExtractProductArchive())
        return AskRetryInstall();
    // Reached only after the extractions have succeeded. A product without system archives gets
    // this mark too, though it never passes through "N".
    MarkSystemInstalled(QStringLiteral("Y"));
    // Before the updater starts, so that it never finds a file without them.
    WriteFtpEntries();
    StartUpdater();
    DeleteArchives();
    // PrepareProduct pointed the search path at the install folder. It moves to the modules folder
    // before the components there are registered.
    SetProcessSearchPath(InstallerState.ModulesFolder);
    RegisterProductComponents();
    CreateDesktopShortcut();
    // The run is still on the stack here, so TCMInstaller only notes the request and closes later.
    view_.CloseMainWindow();
    return Outcome::Ended;
}

void InstallRun::ChooseFtpHost() {
    InstallerState.CurrentFtpHost =
        view_.OutsideChosen() ? ConnectionSettings.FTPOUTIP : ConnectionSettings.FTPINIP;
}

bool InstallRun::ConnectToServer() {
    const auto& c = ConnectionSettings;
    if (FtpConnect(view_.RunFtpClient(), InstallerState.CurrentFtpHost, c.FTPPORT, c.FTPUSER,
                   c.FTPPASS, view_.PassiveChosen(), InstallerState.FtpRetryCount,
                   InstallerState.FtpErrorText))
        return true;
    // Each sentence ends in a carriage return because ShownText translates line by line and must
    // find each line whole in its table. The reason filled in by the connection attempt forms the
    // last line.
    view_.prompts().Information(QStringLiteral("파일 서버에 연결 할 수 없습니다.\r") +
                                QStringLiteral("지속적으로 문제 발생 시 본사에 문의 하시기 "
                                               "바랍니다.\r") +
                                InstallerState.FtpErrorText);
    return false;
}

bool InstallRun::FetchExtractionLibrary() {
    const QString library = Catalogued(ProductCatalogue::ExtractionLibrary);
    // Quietly: a library the server cannot size fails at its download anyway.
    librarySize_ = RemoteSize({library}, false);
    // The position goes back to zero before the new maximum is set, because SetMax holds the old
    // position inside the new range and would show a part-filled bar.
    view_.FileBar().SetPosition(0);
    view_.FileBar().SetMax(librarySize_);
    if (Download(library, InstallerState.InstallFolder + library))
        return true;
    view_.prompts().Information(
        QStringLiteral("설치 시스템 파일을 받지 못 했습니다. 재 시도 하시기 바랍니다."));
    return false;
}

void InstallRun::PrepareTransfers() {
    view_.FileBar().SetPosition(0);
    view_.FileBar().SetMin(0);
    view_.SetScreenMode(ScreenMode::Transferring);
}

// Example: with a library of 2 MB, a system archive of 30 MB and a product archive of 50 MB, the
// file bar gets 30 and the total bar 2 + 80 = 82. Without system archives they get 50 and 52.
void InstallRun::SizeTransfers() {
    // Only what this run transfers counts, so that both bars end full.
    remoteNames_.clear();
    if (product_.HasSystemArchives) {
        remoteNames_ << Catalogued(ProductCatalogue::SystemArchive);
        view_.FileBar().SetMax(RemoteSize(remoteNames_));
    }
    remoteNames_ << ProductArchive();
    const double total = RemoteSize(remoteNames_);
    if (!product_.HasSystemArchives)
        view_.FileBar().SetMax(total);
    view_.TotalBar().SetMax(librarySize_ + total);
}

bool InstallRun::DownloadSystemArchive() {
    // Written before the first byte arrives, so an interrupted or failed installation leaves "N"
    // behind until a later run reaches "Y".
    MarkSystemInstalled(QStringLiteral("N"));
    view_.ShowPhase(QStringLiteral("시스템 파일 다운로드 중...."));
    const QString archive = Catalogued(ProductCatalogue::SystemArchive);
    return Download(archive, LocalArchive(archive));
}

bool InstallRun::DownloadProductArchive() {
    remoteNames_ = QStringList{ProductArchive()};
    // The file bar may still be scaled to the system archive, so the product archive is sized
    // again on its own.
    view_.FileBar().SetMax(RemoteSize(remoteNames_));
    view_.ShowPhase(QStringLiteral("ERP프로그램 다운로드 중...."));
    return Download(ProductArchive(), LocalArchive(ProductArchive()));
}

bool InstallRun::ExtractSystemArchive() {
    view_.ShowPhase(QStringLiteral("시스템 파일 설치 중 입니다."));
    return ExtractArchive(LocalArchive(Catalogued(ProductCatalogue::SystemArchive)),
                          InstallerState.ModulesFolder, {}, &view_.RunArchiveComponent());
}

bool InstallRun::ExtractProductArchive() {
    view_.ShowPhase(QStringLiteral("ERP프로그램 설치 중 입니다."));
    return ExtractArchive(LocalArchive(ProductArchive()), InstallerState.InstallFolder, {},
                          &view_.RunArchiveComponent());
}

void InstallRun::MarkSystemInstalled(const QString& mark) {
    RegWriteString(SystemInstalledValue, mark, ConnectionSettings.RegistryKeyPath, false);
}

void InstallRun::WriteFtpEntries() {
    const FtpClient& ftp = view_.RunFtpClient();
    ::WriteFtpEntries(ftp.Host, ftp.Port, ftp.Username, ftp.Password);
}

void InstallRun::StartUpdater() {
    ShellOpen(QString::fromUtf16(product_.Updater), QString::fromUtf16(product_.UpdaterParameters),
              InstallerState.InstallFolder);
}

void InstallRun::DeleteArchives() {
    // Not every product has each of these files. QFile::remove just returns false for a missing
    // one, and the result is ignored.
    for (const QString& name : {Catalogued(ProductCatalogue::SystemArchive),
                                Catalogued(ProductCatalogue::OdacArchive), ProductArchive()})
        QFile::remove(LocalArchive(name));
}

void InstallRun::RegisterProductComponents() {
    RegisterComponents(InstallerState.ModulesFolder);
    // These two kinds also have components in the install folder itself, beside those in the
    // modules folder.
    if (kind_ == pkCTI || kind_ == pkETS)
        RegisterComponents(InstallerState.InstallFolder);
}

void InstallRun::CreateDesktopShortcut() {
    const QString name = QString::fromUtf16(product_.ShortcutName);
    // The shortcut starts the updater, not the product, and names the program as the second
    // argument. For an executable a.exe the arguments are "RUN" "a.exe", each in its own quotes.
    const QString arguments = QStringLiteral("\"RUN\" \"") +
                              QString::fromUtf16(product_.Executable) + QStringLiteral("\" ");
    MakeDesktopShortcut(name, InstallerState.InstallFolder + QString::fromUtf16(product_.Updater),
                        InstallerState.InstallFolder, name, {}, arguments);
}

InstallRun::Outcome InstallRun::AskRetryInstall() {
    const PromptAnswer answer = view_.prompts().InformationYesNo(
        QStringLiteral("시스템 설치를 성공 하지 못 했습니다.\r재 시도 하시겠습니까?"));
    // Closing the box without an answer counts as No.
    return answer == PromptAnswer::Yes ? Outcome::RetryRequested : Outcome::Ended;
}

double InstallRun::RemoteSize(const QStringList& names, bool showErrors) {
    const double size = FtpTotalSize({}, {}, {}, {}, Catalogued(ProductCatalogue::FtpFolder), names,
                                     view_.PassiveChosen(), showErrors, &view_.RunFtpClient());
    // A negative result becomes 0, so a bar's maximum never drops below a minimum of 0. A
    // FloatProgressBar with no span simply paints empty.
    return std::max(0.0, size);
}

bool InstallRun::Download(const QString& remoteFile, const QString& localFile) {
    return FtpDownload({}, {}, {}, {}, Catalogued(ProductCatalogue::FtpFolder), remoteFile,
                       localFile, view_.PassiveChosen(), true, &view_.RunFtpClient());
}

QString InstallRun::ProductArchive() const {
    return QString::fromUtf16(product_.ProductArchive);
}

// Archives lie beside the installer, while the extraction library goes to the install folder. The
// name is appended directly, so ExeFolder must end in a separator.
QString InstallRun::LocalArchive(const QString& name) const {
    return InstallerState.ExeFolder + name;
}
