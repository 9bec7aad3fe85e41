#pragma once

#include <QString>
#include <optional>

class Prompts;
class RunPacer;

// What the product choice records before a run: "[code/ID] name" as the
// window shows it, and the text of the chosen network ("외부" or "내부").
struct ProductChoice {
    int kind = 0;
    QString vendorText;
    QString networkText;
};

// The folders a product goes into: the install folder and its "Modules"
// folder, each ending with the platform's separator.
struct ProductFolders {
    QString install;
    QString modules;
};

// Where a product goes: on the deployment's DriveRoot, else at the root of
// the drive of the installer's folder (InstallerState.ExeFolder).
ProductFolders FoldersFor(int productKind);

// Folders on the installer's drive, the search path, the configuration
// section and the confirmation. The folders chosen (also kept in
// InstallerState) when the user confirmed and the run may start; none after
// a refusal or a No. The configuration file is written beside `pacer`.
std::optional<ProductFolders> PrepareProduct(const ProductChoice& choice, Prompts& prompts,
                                             RunPacer& pacer);
