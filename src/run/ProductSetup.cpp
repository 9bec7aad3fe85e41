/*
 * Readies one product for installation: works out its folders, writes its configuration section
 * and asks for the confirmation. PrepareProduct checks the scrambler constants first, then records
 * the drive and folders in InstallerState and makes the install folder, and only then writes the
 * configuration, since that file's path depends on the recorded state. The executable entry and
 * LastProduct follow the confirmation. An empty optional tells the caller not to start the run.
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
#include "RunPacer.h"
#include "ShellIntegration.h"

#include <QDir>

namespace {

QString InstallDriveRoot() {
    const QString configured = Deployment().DriveRoot;
    return configured.isEmpty() ? DriveRootOf(InstallerState.ExeFolder) : NativeFolder(configured);
}

} // namespace

ProductFolders FoldersFor(int productKind) {
    const ProductEntry& product = ProductCatalogue::Product(productKind);
    ProductFolders folders;
    // Plain joining works because each part ends with a separator; the modules folder is built on
    // the install folder and so lies inside it.
    folders.install =
        InstallDriveRoot() + ProductCatalogue::NativeFolderName(product.InstallFolderName);
    folders.modules =
        folders.install + ProductCatalogue::NativeFolderName(ProductCatalogue::ModulesFolderName);
    return folders;
}

std::optional<ProductFolders> PrepareProduct(const ProductChoice& choice, Prompts& prompts,
                                             RunPacer& pacer) {
    const QString step = QStringLiteral("configuration");
    // Values scrambled without the installed programs' constants could never
    // be read back: refuse before anything is written.
    if (const QStringList missing = MissingScramblerSettings(Deployment(), CurrentScrambler());
        !missing.isEmpty()) {
        const QString text = QStringLiteral("설치 설정이 완전하지 않아 설치할 수 없습니다.\r") +
                             QStringLiteral("설정 파일: ") + Deployment().SourceFile +
                             QStringLiteral("\r빠진 값: ") + missing.join(QStringLiteral(", ")) +
                             QStringLiteral("\r관리자에게 문의 하시기 바랍니다.");
        prompts.Failure(text);
        RunLogStep(step, QStringLiteral("refused"), text);
        return std::nullopt;
    }
    const ProductEntry& product = ProductCatalogue::Product(choice.kind);

    const ProductFolders folders = FoldersFor(choice.kind);
    // The shared record keeps them too: the configuration file's path comes from it.
    InstallerState.DriveRoot = InstallDriveRoot();
    InstallerState.InstallFolder = folders.install;
    InstallerState.ModulesFolder = folders.modules;
    QDir().mkpath(folders.install);
    SetProcessSearchPath(folders.install);

    // PacePoint::Waiting is the point at which ConsolePacer ignores a stop request, so on the
    // command line a stop does not become an abort during these writes.
    RunLogged(step, [&] {
        // Two dozen keys, each an atomic replacement of the file.
        OffThread(&pacer, PacePoint::Waiting,
                  ProductConfigWriter(QString::fromUtf16(product.SectionPrefix),
                                      {choice.vendorText, choice.networkText}));
    });
    // The question comes after the folder and the section are written. A No returns without
    // undoing them, but before the executable entry and LastProduct are set.
    if (prompts.Confirm(QString::fromUtf16(product.ConfirmationText)) == PromptAnswer::No) {
        RunLogStep(step, QStringLiteral("not confirmed"), folders.install);
        return std::nullopt;
    }
    RunLogged(step, [&] { WriteExecutableEntry(QString::fromUtf16(product.Executable)); });
    InstallerState.LastProduct = choice.kind;
    RunLogStep(step, QStringLiteral("ok"),
               QStringLiteral("product %1, folder %2")
                   .arg(QString::fromUtf16(product.ShortcutName), folders.install));
    return folders;
}
