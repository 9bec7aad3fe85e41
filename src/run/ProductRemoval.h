#pragma once

#include <QString>
#include <QStringList>

// What removing an installed product found and did.
struct RemovalReport {
    bool installed = false; // the product had a manifest
    int removed = 0;        // files of the manifest removed
    int shared = 0;         // files another installed product lists too, left
    int missing = 0;        // files of the manifest that were already gone
    int folders = 0;        // folders left empty and removed
    int unregistered = 0;   // components unregistered
    bool shortcutRemoved = false;
    QStringList kept;     // files in the product's folders the manifest does not list
    QStringList problems; // what could not be done, and why
};

// Removes the product `productKind` as its manifest lists it: unregisters its
// components and removes its desktop shortcut, its files that no other
// installed product's manifest lists and the folders left empty; keeps the
// configuration file and every file the product wrote itself. The registry
// mark becomes "N" once no product is installed any more. With dryRun,
// only tells what it would do.
RemovalReport RemoveProduct(int productKind, bool dryRun);
