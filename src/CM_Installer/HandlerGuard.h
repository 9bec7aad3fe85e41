#pragma once

#include "InstallerError.h"
#include "Prompts.h"

#include <exception>
#include <utility>

// Wraps an event handler so that no exception reaches Qt's event loop (that
// would abort the program): an error is shown in the error box, the stop
// button's cancellation is shown nowhere.
template <typename Handler> auto Guarded(Prompts& prompts, Handler handler) {
    return [&prompts, handler = std::move(handler)]() {
        try {
            handler();
        } catch (const OperationAborted&) {
        } catch (const std::exception& e) {
            prompts.Error(ErrorMessage(e));
        } catch (...) {
            prompts.Error(QStringLiteral("Unknown error"));
        }
    };
}
