// The product choice: folders on the installer's drive, the configuration
// section, the confirmation and the start of the run.
#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallRun.h"
#include "InstallerState.h"
#include "ProductCatalogue.h"
#include "ProductConfig.h"
#include "ShellIntegration.h"
#include "TCMInstaller.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>

namespace {

int ProductKindOf(QObject* sender) {
    if (qobject_cast<QLabel*>(sender) && sender->parent())
        return sender->parent()->property("Tag").toInt();
    if (auto* box = qobject_cast<ClickableGroupBox*>(sender))
        return box->Tag;
    return 0;
}

QString InstallDriveRoot() {
    const QString configured = Deployment().DriveRoot;
    return configured.isEmpty() ? DriveRootOf(InstallerState.ExeFolder) : NativeFolder(configured);
}

} // namespace

void TCMInstaller::pnl_CorpInstallClick(QObject* sender) {
    // One run at a time: the run's FTP client and archive component are shared.
    if (RunInProgress())
        return;
    // Values scrambled without the installed programs' constants could never
    // be read back: refuse before anything is written.
    if (const QStringList missing = MissingScramblerSettings(Deployment(), CurrentScrambler());
        !missing.isEmpty()) {
        prompts_->Information(QStringLiteral("설치 설정이 완전하지 않아 설치할 수 없습니다.\r") +
                              QStringLiteral("설정 파일: ") + Deployment().SourceFile +
                              QStringLiteral("\r빠진 값: ") + missing.join(QStringLiteral(", ")) +
                              QStringLiteral("\r관리자에게 문의 하시기 바랍니다."));
        return;
    }
    const int kind = ProductKindOf(sender);
    const ProductEntry& product = ProductCatalogue::Product(kind);

    InstallerState.DriveRoot = InstallDriveRoot();
    InstallerState.InstallFolder =
        InstallerState.DriveRoot + ProductCatalogue::NativeFolderName(product.InstallFolderName);
    InstallerState.ModulesFolder =
        InstallerState.InstallFolder +
        ProductCatalogue::NativeFolderName(ProductCatalogue::ModulesFolderName);
    QDir().mkpath(InstallerState.InstallFolder);
    SetProcessSearchPath(InstallerState.InstallFolder);

    WriteProductConfig(QString::fromUtf16(product.SectionPrefix),
                       {lbl_Vendor->text(), cmb_InOut->currentText()});
    if (prompts_->Confirm(QString::fromUtf16(product.ConfirmationText)) == PromptAnswer::No)
        return;
    WriteExecutableEntry(QString::fromUtf16(product.Executable));
    InstallerState.LastProduct = kind;
    RunInstall(kind, false);
}

void TCMInstaller::RunInstall(int productKind, bool retry) {
    ++runDepth_;
    struct Unwind {
        TCMInstaller& window;
        ~Unwind() {
            if (--window.runDepth_ == 0 && window.closePending_) {
                window.closePending_ = false;
                window.close();
            }
        }
    } unwind{*this};
    InstallRun(*this, productKind).Execute(retry);
}
