#include "ClickableControls.h"

#include "AccessibleControls.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The hand says "click me": only where a click does something.
void ShowClickableCursor(QWidget* widget) {
    if (widget->isEnabled())
        widget->setCursor(Qt::PointingHandCursor);
    else
        widget->unsetCursor();
}

} // namespace

ClickableGroupBox::ClickableGroupBox(const QString& title, int tag, QWidget* parent)
    : QGroupBox(parent), Tag(tag) {
    // Before the title: setting it makes the reader's view of the box, which
    // is kept, and the box must be a button there.
    InstallAccessibleControls();
    setTitle(title);
    ShowClickableCursor(this);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid #1f5fbf; margin-top: 7px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 6px;"
                                 " color: black; }"
                                 "QGroupBox:disabled { border: 1px solid #a0a0a0; }"
                                 "QGroupBox::title:disabled { color: #a0a0a0; }"
                                 "QGroupBox:focus { border: 2px solid #1f5fbf; }"));
}

void ClickableGroupBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        ShowClickableCursor(this);
    QGroupBox::changeEvent(event);
}

bool ClickTracker::Press(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
    return pressed_;
}

bool ClickTracker::Release(QMouseEvent* event, const QRect& area) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && area.contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    return click;
}

void ClickableGroupBox::Activate() {
    if (isEnabled())
        emit clicked();
}

void ClickableGroupBox::mousePressEvent(QMouseEvent* event) {
    click_.Press(event);
}

void ClickableGroupBox::mouseReleaseEvent(QMouseEvent* event) {
    if (click_.Release(event, rect()))
        emit clicked();
}

bool ClickableGroupBox::event(QEvent* event) {
    // QGroupBox takes Space in event() for its check box, before any key
    // handler sees it; here Space chooses the panel, as on a button.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
                emit clicked();
            event->accept();
            return true;
        }
    }
    return QGroupBox::event(event);
}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    InstallAccessibleControls();
    setTextFormat(Qt::PlainText);
    setText(text);
    ShowClickableCursor(this);
    setTextColour(Qt::black);
}

// The colour of the enabled states only: a disabled label keeps the style's
// greyed text.
void ClickableLabel::setTextColour(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::WindowText, colour);
    p.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    setPalette(p);
}

void ClickableLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        ShowClickableCursor(this);
        setTextColour(Qt::black);
    }
    QLabel::changeEvent(event);
}

void ClickableLabel::Activate() {
    if (isEnabled())
        emit clicked();
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    click_.Press(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (click_.Release(event, rect()))
        emit clicked();
}

void ClickableLabel::enterEvent(QEnterEvent* event) {
    if (isEnabled())
        setTextColour(Qt::blue);
    QLabel::enterEvent(event);
}

void ClickableLabel::leaveEvent(QEvent* event) {
    setTextColour(Qt::black);
    QLabel::leaveEvent(event);
}
