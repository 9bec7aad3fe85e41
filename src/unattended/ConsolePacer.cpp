/*
 * Turns a pending stop request into OperationAborted, except at Waiting.
 */
#include "ConsolePacer.h"

#include "InstallerError.h"
#include "StopRequests.h"

void ConsolePacer::Pace(PacePoint point) {
    if (point != PacePoint::Waiting && platform::StopRequest())
        throw OperationAborted();
}
