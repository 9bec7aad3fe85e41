#pragma once

#include <QString>

namespace bench {

// The served folder below the FTP root, as the installer asks for it.
inline const QString ServedFolder = QStringLiteral("ftpdown/ASP/kelo_Install");

// An ERP installation's files: `reference`, the installed tree as it should
// be (the library, the product's files, Modules with the system archive's);
// `served`, the library and both archives (stored). The product's
// `archiveMib` MiB are one file, or `files` files in folders of 100.
void MakeInstallFiles(const QString& reference, const QString& served, int archiveMib, int files);

} // namespace bench
