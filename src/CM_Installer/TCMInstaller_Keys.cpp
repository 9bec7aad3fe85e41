// Window-level keys: Enter and Up move the focus and still reach the
// control, Down moves it and is consumed.
#include "HandlerGuard.h"
#include "TCMInstaller.h"

#include <QApplication>
#include <QKeyEvent>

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
        if (QWidget* next = NextInTabOrder(focused, true))
            next->setFocus(Qt::TabFocusReason);
        break;
    case Qt::Key_Up:
        if (QWidget* previous = NextInTabOrder(focused, false))
            previous->setFocus(Qt::BacktabFocusReason);
        break;
    case Qt::Key_Down:
        if (QWidget* next = NextInTabOrder(focused, true))
            next->setFocus(Qt::TabFocusReason);
        consumed = true;
        break;
    default:
        break;
    }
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
