#pragma once

#include "ProgressMeter.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

// A progress bar with floating-point position, minimum and maximum over Qt's
// integer bar, so that byte counts beyond 2 GiB fit. A position outside the
// range is held at the nearer end, and reading it back returns that value.
//
// It paints its position finely, but tells assistive technology the whole
// percent at most a few times a second: a screen reader that announced
// every change of a fast download would say nothing else.
class FloatProgressBar : public QProgressBar, public ProgressMeter {
    Q_OBJECT
public:
    // The least time between two announced values.
    static constexpr int AnnounceIntervalMs = 250;

    explicit FloatProgressBar(QWidget* parent);

    double Position() const override { return position_; }
    double Min() const override { return min_; }
    double Max() const override { return max_; }
    void SetPosition(double position) override;
    void SetMin(double min) override;
    void SetMax(double max) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Update();
    void Announce();
    double position_ = 0;
    double min_ = 0;
    double max_ = 100;
    int paintedStep_ = 0;
    QElapsedTimer sinceAnnounced_;
    QTimer pendingAnnouncement_;
};
