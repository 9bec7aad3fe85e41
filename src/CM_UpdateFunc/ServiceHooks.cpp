#include "ServiceHooks.h"

#include <cstdio>

TServiceHooks& ServiceHooks() {
    static TServiceHooks hooks;
    return hooks;
}

void PumpEvents() {
    if (ServiceHooks().ProcessEvents)
        ServiceHooks().ProcessEvents();
}

void ShowServiceError(const QString& message) {
    if (ServiceHooks().ShowError)
        ServiceHooks().ShowError(message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

BusyCursor::BusyCursor() {
    if (ServiceHooks().SetBusyCursor)
        ServiceHooks().SetBusyCursor(true);
}

BusyCursor::~BusyCursor() {
    if (ServiceHooks().SetBusyCursor)
        ServiceHooks().SetBusyCursor(false);
}
