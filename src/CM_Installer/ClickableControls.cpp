#include "ClickableControls.h"

#include <QKeyEvent>
#include <QMouseEvent>

ClickableGroupBox::ClickableGroupBox(const QString& title, int tag, QWidget* parent)
    : QGroupBox(title, parent), Tag(tag) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid #1f5fbf; margin-top: 7px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 6px;"
                                 " color: black; }"
                                 "QGroupBox:focus { border: 2px solid #1f5fbf; }"));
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

void ClickableGroupBox::mousePressEvent(QMouseEvent* event) {
    click_.Press(event);
}

void ClickableGroupBox::mouseReleaseEvent(QMouseEvent* event) {
    if (click_.Release(event, rect()))
        emit clicked();
}

void ClickableGroupBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QGroupBox::keyPressEvent(event);
}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setTextColour(Qt::black);
}

void ClickableLabel::setTextColour(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    click_.Press(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (click_.Release(event, rect()))
        emit clicked();
}

void ClickableLabel::enterEvent(QEnterEvent* event) {
    setTextColour(Qt::blue);
    QLabel::enterEvent(event);
}

void ClickableLabel::leaveEvent(QEvent* event) {
    setTextColour(Qt::black);
    QLabel::leaveEvent(event);
}
