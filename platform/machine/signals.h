// SIGINT, SIGTERM and SIGHUP, and the other signals that end a process by default when a
// supervisor sends them (SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM): the handlers only note the
// signal; the door sees it as a hang-up and leaves the orderly way, so the drop file is
// written and the terminal restored.
#pragma once
#include <atomic>

namespace pc {

// Installs the handlers (once; later calls do nothing) and unblocks their signals; ignores
// SIGPIPE and SIGXFSZ, so a write to a closed line fails with EPIPE and one past a file-size
// limit with EFBIG instead of killing the door.
void InstallSignalHandlers();
// The first such signal's number as its handler notes it, 0 = none.
extern std::atomic<int> hangupSignalNote;
// True once such a signal arrived; the line and the door treat it as carrier loss. Asked at
// every look a UART makes at its line, several for each byte sent.
inline bool HangupRequested() {
  return hangupSignalNote.load() != 0;
}
int HangupSignal();  // the first such signal's number, 0 = none
// A descriptor that turns readable when such a signal arrives, for the platform's poll(): a
// signal between its last look and the poll() still wakes it. -1 before the handlers are in.
int SignalPollFd();
// False while no signal arrived since the last drain: the descriptor is then surely not
// readable, and a look that would not wait can be spared.
bool SignalPollFdMayBeReady();
void DrainSignalPollFd();
// Forgets signals that arrived (tests).
void ResetSignals();

// Adds an async-signal-safe routine that puts a terminal or line back (up to eight; the
// same routine twice counts once). They run from the handler only when such a signal
// arrives for the third time while the door has not left yet: the door is stuck, so the
// devices are restored and the signal's default action ends the process.
void SetEmergencyRestore(void (*restore)());

}  // namespace pc
