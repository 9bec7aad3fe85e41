/*
 * Passes errors and the busy cursor to one shared set of hooks; without an error hook messages go
 * to stderr, without a cursor hook nothing happens.
 */
#include "ServiceHooks.h"

#include <cstdio>

ServiceHookSet& ServiceHooks() {
    static ServiceHookSet hooks;
    return hooks;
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
