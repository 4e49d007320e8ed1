// SIGINT, SIGTERM and SIGHUP: the handlers only note the signal; the door sees it as a
// hang-up and leaves the orderly way, so the drop file is written and the terminal restored.
#pragma once

namespace pc {

// Installs the handlers (once; later calls do nothing) and ignores SIGPIPE, so a write to a
// closed line or terminal fails with EPIPE instead of killing the door.
void InstallSignalHandlers();
// True once SIGINT, SIGTERM or SIGHUP arrived; the line and the door treat it as carrier loss.
bool HangupRequested();
int HangupSignal();  // the first such signal's number, 0 = none
// Forgets signals that arrived (tests).
void ResetSignals();

// An async-signal-safe routine that puts the terminal back. It runs from the handler only when
// the same kind of signal arrives a third time while the door has not left yet: the door is
// stuck, so the terminal is restored and the signal's default action ends the process.
void SetEmergencyRestore(void (*restore)());

}  // namespace pc
