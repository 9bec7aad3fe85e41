#pragma once

#include <QString>
#include <functional>

// What the services need from the window without knowing it: a way to show
// an error's message (a modal box with OK) and the busy cursor. The window
// sets these at start; without a window they write to stderr and do nothing.
struct TServiceHooks {
    std::function<void(const QString& message)> ShowError;
    std::function<void(bool busy)> SetBusyCursor;
    // Lets the window handle its events during a long blocking operation.
    std::function<void()> ProcessEvents;
};

TServiceHooks& ServiceHooks();

// Calls ProcessEvents when one is set.
void PumpEvents();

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
