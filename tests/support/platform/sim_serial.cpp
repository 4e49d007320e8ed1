#include "tests/support/platform/sim_serial.h"

#include "platform/devices/timer.h"
#include "platform/lines/line_config.h"
#include "platform/machine/interrupts.h"

namespace test {

SimSerial::SimSerial() {
  pc::RemoveSerialHardware();
  pc::FitBareSerialHardware();
  uart1 = &pc::FitUart(0x3F8, 4, &com1);
  uart2 = &pc::FitUart(0x2F8, 3, &com2);
  // Ticks come from Tick() alone, however the idle rule moves the manual clock.
  pc::MachineTimer().FollowClock(false);
}

SimSerial::~SimSerial() {
  pc::RemoveSerialHardware();
}

void SimSerial::Tick(int count) {
  for (int i = 0; i < count; ++i) {
    pc::MachineTimer().TickNow();
    pc::SafePoint();
  }
}

void SimSerial::Settle(int count) {
  for (int i = 0; i < count; ++i) pc::SafePoint();
}

}  // namespace test
