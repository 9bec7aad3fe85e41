#include "InstallRun.h"

#include "ConnectionSettings.h"
#include "ExtractArchive.h"
#include "FtpServices.h"
#include "InstallerState.h"
#include "ProductConfig.h"
#include "SettingsStores.h"
#include "ShellIntegration.h"
#include "TCMInstaller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <algorithm>

namespace {

const QString SystemInstalledValue = QStringLiteral("시스템설치");

QString Remote(const char16_t* name) {
    return QString::fromUtf16(name);
}

} // namespace

InstallRun::InstallRun(TCMInstaller& window, int productKind)
    : window_(window), kind_(productKind), product_(ProductCatalogue::Product(productKind)) {}

void InstallRun::Execute(bool retry) {
    window_.SetScreenMode(smWorking);
    ChooseFtpHost();
    InstallerState.FtpRetryCount = 0;
    InstallerState.FtpErrorText.clear();
    InstallerState.TransferredTotal = 0;

    if (!retry && !ConnectToServer())
        return;
    if (!FetchExtractionLibrary())
        return;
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
    MarkSystemInstalled(QStringLiteral("Y"));
    // Before the updater starts, so that it never finds a file without them.
    WriteFtpEntries();
    StartUpdater();
    DeleteArchives();
    SetProcessSearchPath(InstallerState.ModulesFolder);
    RegisterProductComponents();
    CreateDesktopShortcut();
    window_.CloseMainWindow();
}

void InstallRun::ChooseFtpHost() {
    InstallerState.CurrentFtpHost = window_.cmb_InOut->currentIndex() == 0
                                        ? ConnectionSettings.FTPOUTIP
                                        : ConnectionSettings.FTPINIP;
}

bool InstallRun::ConnectToServer() {
    const auto& c = ConnectionSettings;
    if (FtpConnect(window_.IdFTP1, InstallerState.CurrentFtpHost, c.FTPPORT, c.FTPUSER, c.FTPPASS,
                   window_.chk_Passive->isChecked(), InstallerState.FtpRetryCount,
                   InstallerState.FtpErrorText))
        return true;
    window_.prompts().Information(QStringLiteral("파일 서버에 연결 할 수 없습니다.\r") +
                                  QStringLiteral("지속적으로 문제 발생 시 본사에 문의 하시기 "
                                                 "바랍니다.\r") +
                                  InstallerState.FtpErrorText);
    return false;
}

bool InstallRun::FetchExtractionLibrary() {
    const QString library = Remote(ProductCatalogue::ExtractionLibrary);
    // Quietly: a library the server cannot size fails at its download anyway.
    librarySize_ = RemoteSize({library}, false);
    window_.pbFile->SetPosition(0);
    window_.pbFile->SetMax(librarySize_);
    if (Download(library, InstallerState.InstallFolder + library))
        return true;
    window_.prompts().Information(
        QStringLiteral("설치 시스템 파일을 받지 못 했습니다. 재 시도 하시기 바랍니다."));
    return false;
}

void InstallRun::PrepareTransfers() {
    window_.pbFile->SetPosition(0);
    window_.pbFile->SetMin(0);
    window_.SetScreenMode(smTransferring);
}

void InstallRun::SizeTransfers() {
    // Only what this run transfers counts, so that both bars end full.
    remoteNames_.clear();
    if (product_.HasSystemArchives) {
        remoteNames_ << Remote(ProductCatalogue::SystemArchive);
        window_.pbFile->SetMax(RemoteSize(remoteNames_));
    }
    remoteNames_ << ProductArchive();
    const double total = RemoteSize(remoteNames_);
    if (!product_.HasSystemArchives)
        window_.pbFile->SetMax(total);
    window_.pbTotal->SetMax(librarySize_ + total);
}

bool InstallRun::DownloadSystemArchive() {
    MarkSystemInstalled(QStringLiteral("N"));
    window_.ShowPhase(QStringLiteral("시스템 파일 다운로드 중...."));
    const QString archive = Remote(ProductCatalogue::SystemArchive);
    return Download(archive, LocalArchive(archive));
}

bool InstallRun::DownloadProductArchive() {
    remoteNames_ = QStringList{ProductArchive()};
    window_.pbFile->SetMax(RemoteSize(remoteNames_));
    window_.ShowPhase(QStringLiteral("ERP프로그램 다운로드 중...."));
    return Download(ProductArchive(), LocalArchive(ProductArchive()));
}

bool InstallRun::ExtractSystemArchive() {
    window_.ShowPhase(QStringLiteral("시스템 파일 설치 중 입니다."));
    return ExtractArchive(LocalArchive(Remote(ProductCatalogue::SystemArchive)),
                          InstallerState.ModulesFolder, {}, &window_.ZipMaster);
}

bool InstallRun::ExtractProductArchive() {
    window_.ShowPhase(QStringLiteral("ERP프로그램 설치 중 입니다."));
    return ExtractArchive(LocalArchive(ProductArchive()), InstallerState.InstallFolder, {},
                          &window_.ZipMaster);
}

void InstallRun::MarkSystemInstalled(const QString& mark) {
    RegWriteString(SystemInstalledValue, mark, ConnectionSettings.RegistryKeyPath, false);
}

void InstallRun::WriteFtpEntries() {
    const FtpClient& ftp = window_.IdFTP1;
    ::WriteFtpEntries(ftp.Host, ftp.Port, ftp.Username, ftp.Password);
}

void InstallRun::StartUpdater() {
    ShellOpen(QString::fromUtf16(product_.Updater), QString::fromUtf16(product_.UpdaterParameters),
              InstallerState.InstallFolder);
}

void InstallRun::DeleteArchives() {
    for (const QString& name : {Remote(ProductCatalogue::SystemArchive),
                                Remote(ProductCatalogue::OdacArchive), ProductArchive()})
        QFile::remove(LocalArchive(name));
}

void InstallRun::RegisterProductComponents() {
    RegisterComponents(InstallerState.ModulesFolder);
    if (kind_ == pkCTI || kind_ == pkETS)
        RegisterComponents(InstallerState.InstallFolder);
}

void InstallRun::CreateDesktopShortcut() {
    const QString name = QString::fromUtf16(product_.ShortcutName);
    const QString arguments = QStringLiteral("\"RUN\" \"") +
                              QString::fromUtf16(product_.Executable) + QStringLiteral("\" ");
    MakeDesktopShortcut(name, InstallerState.InstallFolder + QString::fromUtf16(product_.Updater),
                        InstallerState.InstallFolder, name, {}, arguments);
}

void InstallRun::AskRetryInstall() {
    const PromptAnswer answer = window_.prompts().InformationYesNo(
        QStringLiteral("시스템 설치를 성공 하지 못 했습니다.\r재 시도 하시겠습니까?"));
    if (answer == PromptAnswer::Yes)
        window_.RunInstall(kind_, true);
}

double InstallRun::RemoteSize(const QStringList& names, bool showErrors) {
    const double size = FtpTotalSize({}, {}, {}, {}, Remote(ProductCatalogue::FtpFolder), names,
                                     window_.chk_Passive->isChecked(), showErrors, &window_.IdFTP1);
    return std::max(0.0, size);
}

bool InstallRun::Download(const QString& remoteFile, const QString& localFile) {
    return FtpDownload({}, {}, {}, {}, Remote(ProductCatalogue::FtpFolder), remoteFile, localFile,
                       window_.chk_Passive->isChecked(), true, &window_.IdFTP1);
}

QString InstallRun::ProductArchive() const {
    return QString::fromUtf16(product_.ProductArchive);
}

QString InstallRun::LocalArchive(const QString& name) const {
    return InstallerState.ExeFolder + name;
}
