#include "MessageBoxPrompts.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// The installer's texts break lines with a carriage return alone.
QString Displayed(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

// Texts carry server replies and file names: never read as markup. A
// screen reader names the box by its title and reads its text.
void ShowPlain(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    box.setAccessibleName(box.windowTitle());
    box.setAccessibleDescription(box.text());
}

PromptAnswer Ask(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QApplication::applicationDisplayName(), Displayed(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    ShowPlain(box);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return PromptAnswer::Closed;
    }
}

void Tell(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QApplication::applicationDisplayName(), Displayed(text), QMessageBox::Ok,
                    parent);
    ShowPlain(box);
    box.exec();
}

} // namespace

void MessageBoxPrompts::Information(const QString& text) {
    Tell(parent_, QMessageBox::Information, text);
}

PromptAnswer MessageBoxPrompts::Confirm(const QString& text) {
    return Ask(parent_, QMessageBox::Question, text);
}

PromptAnswer MessageBoxPrompts::InformationYesNo(const QString& text) {
    return Ask(parent_, QMessageBox::Information, text);
}

void MessageBoxPrompts::Plain(const QString& text) {
    Tell(parent_, QMessageBox::NoIcon, text);
}

void MessageBoxPrompts::Error(const QString& text) {
    Tell(parent_, QMessageBox::Critical, text);
}
