#include "door/io/carrier.h"

#include <cstdint>

#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/io/door_exit.h"
#include "drivers/serial/com.h"
#include "platform/machine/signals.h"
#include "platform/machine/world.h"

namespace {

struct CarrierWatch {
  // A hang-up counts as a lost caller once; the exit path that follows runs locally and must
  // not see it again, or the closing message would restart the exit without end.
  bool hangupReported = false;
};

CarrierWatch& TheCarrierWatch() {
  return pc::The<CarrierWatch, pc::ResetOrder::Door>();
}

}  // namespace

void CarrierPresent(float& present) {
  CarrierWatch& watch = TheCarrierWatch();
  if (!pc::HangupRequested()) {
    watch.hangupReported = false;
  } else if (!watch.hangupReported) {
    watch.hangupReported = true;
    present = 0;
    return;
  }
  if (!CallerIsRemote() || door.ignoreCarrier == 1) {
    present = 1;
    return;
  }
  int16_t dcd = 0, ri = 0, dsr = 0, cts = 0, deltaDcd = 0, trailingRi = 0, deltaDsr = 0,
          deltaCts = 0, err = 0;
  ComModemBits(DoorInt(door.comPort), dcd, ri, dsr, cts, deltaDcd, trailingRi, deltaDsr, deltaCts,
               err);
  present = dcd != 0 ? 1 : 0;
}

void CarrierLostExit() {
  LocalColor(12, 0);
  LocalPrint("", 1);
  LocalPrint("Carrier Dropped...", 1);
  door.carrierLost = 1;
  door.baudRate = kLocalBaud;
  LogEnd("carrier lost");
  DoorExit();
}

void ExitIfCarrierLost() {
  float present = 0;
  CarrierPresent(present);
  if (present == 0) CarrierLostExit();
}

void WatchCarrier() {
  ExitIfCarrierLost();
  door.carrierLost = 0;
}
