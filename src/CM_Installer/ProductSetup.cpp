/*
 * Readies the machine for one product before InstallRun starts: it checks the settings, fixes the
 * folders in InstallerState, writes the configuration and asks for confirmation. A false result
 * means the run must not start. The configuration is written before the question, so declining
 * does not undo it.
 */
#include "ProductSetup.h"

#include "ConnectionSettings.h"
#include "DeploymentSettings.h"
#include "InstallerState.h"
#include "OffThread.h"
#include "ProductCatalogue.h"
#include "ProductConfig.h"
#include "Prompts.h"
#include "RunLog.h"
#include "ShellIntegration.h"

#include <QDir>

namespace {

// A configured drive root wins. Otherwise the product goes to the drive the installer itself runs
// from.
QString InstallDriveRoot() {
    const QString configured = Deployment().DriveRoot;
    return configured.isEmpty() ? DriveRootOf(InstallerState.ExeFolder) : NativeFolder(configured);
}

} // namespace

bool PrepareProduct(const ProductChoice& choice, Prompts& prompts,
                    const std::function<void()>& keepResponsive) {
    const QString step = QStringLiteral("configuration");
    // Values scrambled without the installed programs' constants could never
    // be read back: refuse before anything is written.
    if (const QStringList missing = MissingScramblerSettings(Deployment(), CurrentScrambler());
        !missing.isEmpty()) {
        // Each line matches an entry in ShownText's table, the last parts of "설정 파일: " and "빠진 값:
        // " being its values, so rewording one here means rewording it there.
        const QString text = QStringLiteral("설치 설정이 완전하지 않아 설치할 수 없습니다.\r") +
                             QStringLiteral("설정 파일: ") + Deployment().SourceFile +
                             QStringLiteral("\r빠진 값: ") + missing.join(QStringLiteral(", ")) +
                             QStringLiteral("\r관리자에게 문의 하시기 바랍니다.");
        prompts.Failure(text);
        RunLogStep(step, QStringLiteral("refused"), text);
        return false;
    }
    const ProductEntry& product = ProductCatalogue::Product(choice.kind);

    // Each folder is built on the one before, so this order matters.
    InstallerState.DriveRoot = InstallDriveRoot();
    InstallerState.InstallFolder =
        InstallerState.DriveRoot + ProductCatalogue::NativeFolderName(product.InstallFolderName);
    InstallerState.ModulesFolder =
        InstallerState.InstallFolder +
        ProductCatalogue::NativeFolderName(ProductCatalogue::ModulesFolderName);
    QDir().mkpath(InstallerState.InstallFolder);
    SetProcessSearchPath(InstallerState.InstallFolder);

    RunLogged(step, [&] {
        // Two dozen keys, each an atomic replacement of the file.
        const auto write = ProductConfigWriter(QString::fromUtf16(product.SectionPrefix),
                                               {choice.vendorText, choice.networkText});
        // An empty function tests false. Without a callback to keep the window alive, the writing
        // happens on the calling thread.
        if (keepResponsive)
            OffThread(keepResponsive, write);
        else
            write();
    });
    // Only an explicit No stops here.
    if (prompts.Confirm(QString::fromUtf16(product.ConfirmationText)) == PromptAnswer::No) {
        RunLogStep(step, QStringLiteral("not confirmed"), InstallerState.InstallFolder);
        return false;
    }
    RunLogged(step, [&] { WriteExecutableEntry(QString::fromUtf16(product.Executable)); });
    // Recorded only once the product is confirmed and its executable entry written, so a refused
    // choice leaves the earlier value.
    InstallerState.LastProduct = choice.kind;
    RunLogStep(step, QStringLiteral("ok"),
               QStringLiteral("product %1, folder %2")
                   .arg(QString::fromUtf16(product.ShortcutName), InstallerState.InstallFolder));
    return true;
}
