#pragma once

// SIGINT and SIGTERM for the unattended installer. Until the first write the
// process ends at once (exit status 128 + signal); from then on a signal asks
// the run to stop at its next transfer block, unpacked entry or step, as the
// stop button does, so that nothing is left half-written.
void InstallStopSignals();
// From here on a signal stops the run instead of ending the process.
void DeferStopSignals();
// The signal received since DeferStopSignals, or 0.
int StopSignal();
