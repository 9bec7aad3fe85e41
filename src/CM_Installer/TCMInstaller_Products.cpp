// The product choice and the start of the run.
#include "InstallRun.h"
#include "ProductSetup.h"
#include "TCMInstaller.h"

#include <QComboBox>
#include <QLabel>

namespace {

// A label takes its parent's number, so the label in the ETS panel gives 4; a box gives its own.
// Any other sender, null included, falls to 0, the corp product.
int ProductKindOf(QObject* sender) {
    if (qobject_cast<QLabel*>(sender) && sender->parent())
        return sender->parent()->property("Tag").toInt();
    if (auto* box = qobject_cast<ClickableGroupBox*>(sender))
        return box->Tag;
    return 0;
}

} // namespace

void TCMInstaller::pnl_CorpInstallClick(QObject* sender) {
    // One run at a time: the run's FTP client and archive component are shared.
    if (RunInProgress())
        return;
    const int kind = ProductKindOf(sender);
    const std::optional<ProductFolders> folders =
        PrepareProduct({kind, lbl_Vendor->text(), NetworkText()}, *prompts_, pacer_);
    if (!folders)
        return;
    // Kept in the window because the retry button calls RunInstall without choosing again; a
    // choice that yields no folders leaves the former ones.
    runFolders_ = *folders;
    RunInstall(kind);
}

void TCMInstaller::RunInstall(int productKind) {
    ++runDepth_;
    // Its destructor also runs when Execute throws, so the depth is restored and a waiting close
    // carried out. The taskbar test comes before the decrement, hence 1 there and 0 below.
    struct Unwind {
        TCMInstaller& window;
        ~Unwind() {
            if (window.runDepth_ == 1 && window.taskbar_)
                window.taskbar_->Clear();
            if (--window.runDepth_ == 0 && window.closePending_) {
                window.closePending_ = false;
                window.close();
            }
        }
    } unwind{*this};
    InstallRun(*this, pacer_, productKind).Execute(runFolders_);
}
