#pragma once

#include "ProgressMeter.h"

#include <QProgressBar>

// A progress bar with floating-point position, minimum and maximum over Qt's
// integer bar, so that byte counts beyond 2 GiB fit. A position outside the
// range is held at the nearer end, and reading it back returns that value.
class FloatProgressBar : public QProgressBar, public ProgressMeter {
    Q_OBJECT
public:
    explicit FloatProgressBar(QWidget* parent);

    double Position() const override { return position_; }
    double Min() const override { return min_; }
    double Max() const override { return max_; }
    void SetPosition(double position) override;
    void SetMin(double min) override;
    void SetMax(double max) override;

private:
    void Update();
    double position_ = 0;
    double min_ = 0;
    double max_ = 100;
};
