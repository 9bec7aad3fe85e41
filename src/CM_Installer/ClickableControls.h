#pragma once

#include <QGroupBox>
#include <QLabel>

// A press and a release of the left button inside the same widget.
class ClickTracker {
public:
    bool Press(QMouseEvent* event);
    // True when this release completes a click inside `area`.
    bool Release(QMouseEvent* event, const QRect& area);

private:
    bool pressed_ = false;
};

// A framed group box that acts as a button: a press and release inside it
// is a click. Qt sends no mouse events to a disabled widget, so a disabled
// box never clicks.
class ClickableGroupBox : public QGroupBox {
    Q_OBJECT
public:
    ClickableGroupBox(const QString& title, int tag, QWidget* parent);
    int Tag;
    // A click from elsewhere (a screen reader's press), when enabled.
    void Activate();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ClickTracker click_;
};

// A label that clicks like its panel and turns blue under the mouse.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    ClickableLabel(const QString& text, QWidget* parent);
    // A click from elsewhere (a screen reader's press), when enabled.
    void Activate();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setTextColour(const QColor& colour);
    ClickTracker click_;
};

#include <QPushButton>

// A push button that carries a number, as the stop button's mode.
class TagButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    int Tag = 0;
};
