#pragma once

#include <algorithm>

// A bar with floating-point position, minimum and maximum, as the run sets
// them. A position outside the range is held at the nearer end, and reading
// it back returns that value.
class ProgressMeter {
public:
    virtual ~ProgressMeter() = default;
    virtual double Position() const = 0;
    virtual double Min() const = 0;
    virtual double Max() const = 0;
    virtual void SetPosition(double position) = 0;
    virtual void SetMin(double min) = 0;
    virtual void SetMax(double max) = 0;
};

// A bar that only holds its values, for a view without widgets.
class HeldMeter : public ProgressMeter {
public:
    double Position() const override { return position_; }
    double Min() const override { return min_; }
    double Max() const override { return max_; }
    void SetPosition(double position) override {
        position_ = std::clamp(position, min_, std::max(min_, max_));
    }
    void SetMin(double min) override { min_ = min; }
    void SetMax(double max) override { max_ = max; }

private:
    double position_ = 0, min_ = 0, max_ = 100;
};
