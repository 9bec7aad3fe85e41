#pragma once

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
