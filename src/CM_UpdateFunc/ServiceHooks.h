#pragma once

#include <QString>
#include <functional>

// What the services need from the window without knowing it: a way to show
// an error's message (a modal box with OK) and the busy cursor. The window
// sets these at start; without a window they write to stderr and do nothing.
// Keeping the window alive while they work is the pacer's (RunPacer.h).
struct ServiceHookSet {
    std::function<void(const QString& message)> ShowError;
    std::function<void(bool busy)> SetBusyCursor;
};

ServiceHookSet& ServiceHooks();

// Calls ShowError when one is set, else writes to stderr.
void ShowServiceError(const QString& message);

// Shows the busy cursor for its lifetime and the default cursor afterwards,
// on every path.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
