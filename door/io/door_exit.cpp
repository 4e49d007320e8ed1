#include "door/io/door_exit.h"

#include <string>

#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "door/core/dropfiles.h"
#include "door/io/carrier.h"
#include "door/io/output.h"
#include "drivers/serial/com.h"
#include "drivers/util/util.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/signals.h"

namespace {

void WriteDropFileBack() {
  const std::string& type = door.dropFileType;
  if (type == "PCB14" || type == "PCB145")
    WritePcboard14();
  else if (type.compare(0, 5, "PCB12") == 0)
    WritePcboard12();
  else if (type == "DOORSYS")
    WriteDoorSys();
  else if (type == "WILDCAT")
    WriteCallinfo();
  else if (type == "RBBS")
    WriteDorinfo();
  // DOOR32.SYS belongs to the host: it is read and never written back.
}

}  // namespace

void CloseFailed(const std::string& message) {
  TellSysop(message);
  LogCloseFailure(message);
  pc::DosExit(kExitInternalError);
}

void DoorExit() {
  // Taken now: the goodbye's carrier watch sets carrierLost back to 0 for the local caller
  // that a lost caller becomes.
  bool callerGone = door.carrierLost == 1;
  // A carrier lost inside the goodbye comes back here as a local caller (baudRate = 1) and
  // finishes the exit; the outer call never resumes, so the drop file is written once.
  DoorPrint("Closing Door ", 0, 0, 10);
  for (int dot = 0; dot < 3; ++dot) {
    WaitSeconds(1);
    DoorPrint(". ", 0, 0, 13);
  }
  DoorPrint("@X0CClick!", 0, 1, 12);
  DoorPrint("@X0EReturning you to @BOARDNAME@ @X0D. . . @X0FPlease wait @X0D. . .", 0, 1, 14);

  try {
    WriteDropFileBack();
  } catch (const pc::RuntimeError& failure) {
    // With the caller still there the application's trap tells them; after a hang-up nobody
    // is left to answer a prompt, so the sysop is told and the door ends now. The old drop
    // file is as the BBS wrote it: the replacement never touches it before the rename.
    std::string message = std::string("The drop file was not written back: ") + failure.what();
    if (!callerGone && !pc::HangupRequested()) throw pc::RuntimeError(failure.number(), message);
    CloseFailed(message);
  }

  if (door.networkMode == 1) SetShareRetry(3, 1);

  // Closing restores the UART as the BBS left it; the door never hangs up the modem.
  if (CallerIsRemote() && door.comPortName != "COM0:") {
    int16_t port = DoorInt(door.comPort);
    int16_t err = 0;
    ComCtsFlowOff(port, err);
    ComClose(port, err);
  }
  pc::DosExit(DoorInt(door.exitCode));
}

void WaitSeconds(float seconds) {
  // A negative wait would look like one past midnight and hold the caller until then.
  if (!(seconds > 0)) return;
  double end = pc::ClockWholeSeconds() + seconds;
  if (end >= pc::kSecondsPerDay) end -= pc::kSecondsPerDay;
  if (pc::ClockWholeSeconds() > end) {
    // The end lies past midnight: the wait is over when the clock wraps to 0.
    while (pc::ClockWholeSeconds() > end) {
      pc::WakeAtSecond(0);
      WatchCarrier();
    }
    return;
  }
  while (pc::ClockWholeSeconds() < end) {
    pc::WakeAtSecond(end);
    WatchCarrier();
  }
}
