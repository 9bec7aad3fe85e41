#pragma once

#include <QString>

class QRandomGenerator;

namespace bench {

// The served folder below the FTP root, as the installer asks for it.
inline const QString ServedFolder = QStringLiteral("ftpdown/ASP/kelo_Install");

// `size` random bytes, written in blocks of at most 1 MiB: the benchmark's
// own peak memory stays small, as a process it starts inherits that peak in
// its ru_maxrss.
void WriteRandomFile(QRandomGenerator& random, const QString& path, qint64 size);

// An ERP installation's files: `reference`, the installed tree as it should
// be (the library, the product's files, Modules with the system archive's);
// `served`, the library and both archives (stored). The product's
// `archiveMib` MiB are one file, or `files` files in folders of 100.
void MakeInstallFiles(const QString& reference, const QString& served, int archiveMib, int files);

// The installation a benchmark makes below `root` from its arguments
// ([archive MiB] [files], default 256 and 1): its files and their names.
struct InstallSet {
    int archiveMib = 256;
    int files = 1;
    QString reference;
    QString served;
    // "256 MiB archive", "256 MiB archive of 30000 files".
    QString label() const;
};
InstallSet MakeInstallSet(const QString& root, int argc, char** argv);

} // namespace bench
