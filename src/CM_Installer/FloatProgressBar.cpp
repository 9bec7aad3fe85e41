#include "FloatProgressBar.h"

#include <algorithm>

namespace {
constexpr int Steps = 10000;
}

FloatProgressBar::FloatProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, Steps);
    setTextVisible(false);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QProgressBar { background: #87ceeb; border: 1px solid #5a9bd5; }"
                                 "QProgressBar::chunk { background: rgb(103, 171, 222); }"));
    Update();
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
    if (step == value())
        return;
    setValue(step);
    // QProgressBar skips repainting steps it judges too small to see, and
    // then a slowly filling bar is never painted at all.
    update();
}
