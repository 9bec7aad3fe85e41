#pragma once

#include <QString>

// Whether a product is installed, as this PC tells without the network:
// the registry mark "시스템설치" is "Y" and the product's folder holds its
// updater. `detail` says where it is, or which of the two is missing.
struct InstalledState {
    bool installed = false;
    QString detail;
};

InstalledState InstalledProduct(int productKind);
