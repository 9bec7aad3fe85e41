#include "FloatProgressBar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <algorithm>

namespace {
constexpr int Steps = 10000;
}

FloatProgressBar::FloatProgressBar(QWidget* parent) : QProgressBar(parent) {
    // Qt's own value is the percent assistive technology reads.
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QProgressBar { background: #87ceeb; border: 1px solid #5a9bd5; }"
                                 "QProgressBar::chunk { background: rgb(103, 171, 222); }"));
    pendingAnnouncement_.setSingleShot(true);
    connect(&pendingAnnouncement_, &QTimer::timeout, this, &FloatProgressBar::Announce);
}

void FloatProgressBar::SetPosition(double position) {
    position_ = std::clamp(position, min_, std::max(min_, max_));
    Update();
}

void FloatProgressBar::SetMin(double min) {
    min_ = min;
    SetPosition(position_);
}

void FloatProgressBar::SetMax(double max) {
    max_ = max;
    SetPosition(position_);
}

void FloatProgressBar::Update() {
    const double span = max_ - min_;
    const double fraction = span > 0 ? (position_ - min_) / span : 0.0;
    const int step = static_cast<int>(fraction * Steps);
    // Unchanged steps cost a repaint request per download block otherwise.
    const bool moved = step != paintedStep_;
    paintedStep_ = step;
    if (step * 100 / Steps != value() && !pendingAnnouncement_.isActive()) {
        const qint64 since =
            sinceAnnounced_.isValid() ? sinceAnnounced_.elapsed() : AnnounceIntervalMs;
        if (since >= AnnounceIntervalMs)
            Announce();
        else
            pendingAnnouncement_.start(static_cast<int>(AnnounceIntervalMs - since));
    }
    if (moved) {
        update();
        // Whoever follows the bar in the program hears every step it paints;
        // setValue, which a screen reader hears, only at the pace above.
        emit valueChanged(value());
    }
}

void FloatProgressBar::Announce() {
    sinceAnnounced_.start();
    // Qt's bar sends the value-change event to assistive technology.
    setValue(paintedStep_ * 100 / Steps);
}

void FloatProgressBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.minimum = 0;
    option.maximum = Steps;
    option.progress = paintedStep_;
    painter.drawControl(QStyle::CE_ProgressBar, option);
}
