// Window-level keys: Enter and Up move the focus and still reach the
// control, Down moves it and is consumed. A push button that had the focus
// takes Enter as the press it is on Windows: it is clicked once the focus
// has moved on.
#include "HandlerGuard.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

bool TCMInstaller::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    QWidget* focused = QApplication::focusWidget();
    // Only the focused control's own key: a key a line edit ignores climbs to
    // its parent and would otherwise move the focus twice.
    if (!focused || watched != focused || focused->window() != this)
        return false;
    bool consumed = false;
    Guarded(*prompts_, [&] { FormKeyDown(static_cast<QKeyEvent*>(event), focused, consumed); })();
    return consumed;
}

void TCMInstaller::FormKeyDown(QKeyEvent* event, QWidget* focused, bool& consumed) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        MoveFocus(NextInTabOrder(focused, true), Qt::TabFocusReason);
        // Qt's buttons outside a dialog ignore Enter; after this handler the
        // button gets its click, as the key would have given it.
        if (auto* button = qobject_cast<QPushButton*>(focused))
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        break;
    case Qt::Key_Up:
        MoveFocus(NextInTabOrder(focused, false), Qt::BacktabFocusReason);
        // A button does nothing with Up; Qt's would move the focus again.
        consumed = qobject_cast<QPushButton*>(focused) != nullptr;
        break;
    case Qt::Key_Down:
        MoveFocus(NextInTabOrder(focused, true), Qt::TabFocusReason);
        consumed = true;
        break;
    default:
        break;
    }
}

void TCMInstaller::MoveFocus(QWidget* to, Qt::FocusReason reason) {
    if (!to)
        return;
    // The focus frame shows where the keyboard has put the focus; Qt draws
    // it only once the window knows the keyboard moved it, as after Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
    to->setFocus(reason);
}

QWidget* TCMInstaller::NextInTabOrder(QWidget* from, bool forward) const {
    const QList<QWidget*> order = TabOrder();
    qsizetype at = order.indexOf(from);
    if (at < 0) {
        // A child of a control (the combo box's editor) stands for the control.
        for (qsizetype i = 0; i < order.size() && at < 0; ++i)
            if (order[i]->isAncestorOf(from))
                at = i;
        if (at < 0)
            return nullptr;
    }
    const qsizetype n = order.size();
    for (qsizetype step = 1; step <= n; ++step) {
        QWidget* candidate = order[((at + (forward ? step : -step)) % n + n) % n];
        if (candidate->isEnabled() && candidate->isVisibleTo(this) &&
            (candidate->focusPolicy() & Qt::TabFocus))
            return candidate;
    }
    return nullptr;
}
