// Serial hardware on simulated lines for tests: UARTs at 3F8h (IRQ 4) and 2F8h (IRQ 3), the
// interrupt controllers and the timer, on a platform the test has reset.
#pragma once
#include "platform/devices/uart.h"
#include "platform/lines/line_sim.h"

namespace test {

class SimSerial {
 public:
  SimSerial();
  ~SimSerial();
  SimSerial(const SimSerial&) = delete;
  SimSerial& operator=(const SimSerial&) = delete;

  // One timer tick, delivered at a safe point.
  static void Tick(int count = 1);
  // Safe points with nothing else happening: pending interrupts are delivered.
  static void Settle(int count = 1);

  pc::SimLine com1, com2;
  pc::Uart* uart1 = nullptr;
  pc::Uart* uart2 = nullptr;
};

}  // namespace test
