// Prints, as JSON, the facts the demo scripts need about the installer: the
// product catalogue and where each named control sits in the window. The
// scripts read them from here instead of keeping copies of their own.
#include "ClickableControls.h"
#include "ProductCatalogue.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

// Maps each control's object name to its centre as [x, y], measured from the window's top left
// corner. Nested controls are included, since findChildren searches all levels.
QJsonObject Controls(const TCMInstaller& window) {
    QJsonObject controls;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        // The name is the JSON key, so a widget without one could not be looked up.
        if (control->objectName().isEmpty())
            continue;
        // rect() is relative to the control itself and mapTo adds the offsets of its parents. A
        // 100 x 30 control at (10, 20) has its centre at (49, 14), which becomes (59, 34).
        const QPoint centre = control->mapTo(&window, control->rect().center());
        controls.insert(control->objectName(), QJsonArray{centre.x(), centre.y()});
    }
    return controls;
}

// A panel belongs to a product when its Tag equals the product's catalogue index. Without a match
// the name is empty.
QString PanelOf(const TCMInstaller& window, int kind) {
    for (const ClickableGroupBox* panel : window.findChildren<ClickableGroupBox*>())
        if (panel->Tag == kind)
            return panel->objectName();
    return {};
}

QJsonArray Products(const TCMInstaller& window) {
    QJsonArray products;
    // The index serves both the catalogue and the panel tags, so the array keeps catalogue order.
    for (int kind = 0; kind < ProductCount; ++kind) {
        const ProductEntry& p = ProductCatalogue::Product(kind);
        QString folder = QString::fromUtf16(p.InstallFolderName);
        // Removes one character whatever it is, so each catalogue folder name has to end in a
        // backslash.
        folder.chop(1); // the trailing backslash
        products.append(QJsonObject{
            {QStringLiteral("executable"), QString::fromUtf16(p.Executable)},
            {QStringLiteral("installFolder"), folder},
            {QStringLiteral("updater"), QString::fromUtf16(p.Updater)},
            {QStringLiteral("archive"), QString::fromUtf16(p.ProductArchive)},
            {QStringLiteral("hasSystemArchives"), p.HasSystemArchives},
            {QStringLiteral("shortcut"), QString::fromUtf16(p.ShortcutName)},
            {QStringLiteral("confirmation"), QString::fromUtf16(p.ConfirmationText)},
            {QStringLiteral("panel"), PanelOf(window, kind)},
        });
    }
    return products;
}

} // namespace

int main(int argc, char* argv[]) {
    // Has to be set before QApplication is constructed, which is when Qt loads its platform
    // plugin. With "offscreen" the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window is not shown, so the sizes and positions reported are those its constructor sets
    // up.
    const TCMInstaller window;
    QString ftpFolder = QString::fromUtf16(ProductCatalogue::FtpFolder);
    const QJsonObject facts{
        {QStringLiteral("window"),
         QJsonObject{{QStringLiteral("size"), QJsonArray{window.width(), window.height()}},
                     {QStringLiteral("controls"), Controls(window)}}},
        {QStringLiteral("products"), Products(window)},
        {QStringLiteral("ftpFolder"), ftpFolder},
        {QStringLiteral("systemArchive"), QString::fromUtf16(ProductCatalogue::SystemArchive)},
        {QStringLiteral("odacArchive"), QString::fromUtf16(ProductCatalogue::OdacArchive)},
        {QStringLiteral("library"), QString::fromUtf16(ProductCatalogue::ExtractionLibrary)},
        {QStringLiteral("configFile"), QString::fromUtf16(ProductCatalogue::ConfigFileName)},
    };
    // The temporary stream flushes when it is destroyed at the end of this statement, before main
    // returns.
    QTextStream(stdout) << QJsonDocument(facts).toJson();
    return 0;
}
