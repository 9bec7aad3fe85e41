#pragma once

namespace platform {

// Requests from outside to stop the unattended installer: SIGINT and SIGTERM
// on POSIX; Ctrl+C, Ctrl+Break and the console window closing, the user
// logging off or the system shutting down on Windows. Until the first write
// the process ends at once (exit status 128 + the request's number); from
// then on a request asks the run to stop at its next transfer block, unpacked
// entry or step, as the stop button does, so that nothing is left
// half-written.
void InstallStopRequests();
// From here on a request stops the run instead of ending the process.
void DeferStopRequests();
// The request received since DeferStopRequests, or 0: the POSIX signal's
// number, on Windows the nearest one (SIGINT for Ctrl+C, SIGBREAK for
// Ctrl+Break, SIGTERM for the rest).
int StopRequest();
// Tells a Windows console that is closing that the run has ended, so that it
// need not wait for it any longer; nothing on POSIX.
void StopRequestHandled();

} // namespace platform
