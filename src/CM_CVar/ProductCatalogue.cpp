/*
 * Looks up a product's entry by its number and turns the catalogue's folder names into the running
 * platform's form.
 */
#include "ProductCatalogue.h"

#include <QDir>
#include <stdexcept>

namespace ProductCatalogue {

const ProductEntry& Product(int kind) {
    // Tested while still signed; the cast below would turn -1 into a huge index.
    if (kind < 0 || kind >= ProductCount)
        throw std::out_of_range("unknown product kind " + std::to_string(kind));
    return Products[static_cast<std::size_t>(kind)];
}

QString NativeFolderName(const char16_t* name) {
    QString folder = QString::fromUtf16(name);
#ifndef Q_OS_WIN
    folder.replace(u'\\', u'/');
#endif
    return folder;
}

} // namespace ProductCatalogue
