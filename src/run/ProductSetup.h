#pragma once

#include <QString>
#include <functional>

class Prompts;

// What the product choice records before a run: "[code/ID] name" as the
// window shows it, and the text of the chosen network ("외부" or "내부").
struct ProductChoice {
    int kind = 0;
    QString vendorText;
    QString networkText;
};

// Folders on the installer's drive, the search path, the configuration
// section and the confirmation. True when the user confirmed and the run may
// start; false after a refusal or a No. `keepResponsive`, when given, runs
// the window's events while the configuration file is written.
bool PrepareProduct(const ProductChoice& choice, Prompts& prompts,
                    const std::function<void()>& keepResponsive = {});
