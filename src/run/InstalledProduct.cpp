/*
 * Reads the registry mark first and then looks for the updater on the disk, and turns the first of
 * the two that fails into the text of the answer.
 */
#include "InstalledProduct.h"

#include "ConnectionSettings.h"
#include "ProductCatalogue.h"
#include "ProductSetup.h"
#include "SettingsStores.h"

#include <QFileInfo>

InstalledState InstalledProduct(int productKind) {
    const ProductEntry& product = ProductCatalogue::Product(productKind);
    const QString folder = FoldersFor(productKind).install;
    const QString mark = RegReadString(QStringLiteral("시스템설치"), {}, {},
                                       ConnectionSettings.RegistryKeyPath, false);
    // The comparison is exact, so "N", "y" and an empty value give the same answer, and the folder
    // is then not looked at.
    if (mark != QStringLiteral("Y"))
        return {false,
                mark.isEmpty()
                    ? QStringLiteral("the registry mark \"시스템설치\" is not set")
                    : QStringLiteral("the registry mark \"시스템설치\" is \"%1\"").arg(mark)};
    // The two parts are joined as they stand, so the separator must already be in one of them.
    const QString updater = folder + QString::fromUtf16(product.Updater);
    if (!QFileInfo(updater).isFile())
        return {false, QStringLiteral("%1 is not there").arg(updater)};
    return {true, QStringLiteral("%1 in %2").arg(QString::fromUtf16(product.ShortcutName), folder)};
}
