// The serial driver's state: the port table, the two slots with their rings, and the
// interrupt side's hooks. Only the driver (com.cpp, com_service.cpp) and tests include this.
#pragma once
#include <array>
#include <cstdint>

#include "platform/machine/interrupts.h"

constexpr int kComPortCount = 16;
constexpr int kComSlotCount = 2;
constexpr int kComIrqCount = 16;
constexpr uint16_t kComBufferArea = 16384;
constexpr uint16_t kComDefaultRing = 8192;
constexpr uint16_t kComMinRing = 128;
constexpr int16_t kComReadLimit = 1024;
constexpr uint16_t kComDefaultXoffTimeout = 546;  // ticks, about 30 s
constexpr uint16_t kComBreakDebounce = 3;
constexpr uint8_t kComXon = 0x11;
constexpr uint8_t kComXoff = 0x13;

struct PortTableEntry {
  uint16_t base = 0;
  int16_t irq = 0;
};
using PortTable = std::array<PortTableEntry, kComPortCount>;

// One slot's serial state and its rings' positions and layout, fields in the order the driver
// was laid out (but for the rings' layout). The slot's buffer area is the driver's
// (ComDriverState::area), apart from both slots' records.
struct PortSlot {
  uint16_t txRead = 0, txWrite = 0, rxRead = 0, rxWrite = 0;
  int16_t irq = 0;
  uint16_t tickCounter = 0;
  uint16_t ticksSinceLineEvent = 0;
  uint16_t breakDebounce = kComBreakDebounce;
  uint16_t ticksSinceService = 0;
  uint16_t pacingCountdown = 0;
  uint16_t holdRecheck = 0;
  // base+0 .. base+6; 0 until the first open
  uint16_t regData = 0, regIer = 0, regIir = 0, regLcr = 0, regMcr = 0, regLsr = 0, regMsr = 0;
  uint16_t bytesSent = 0;
  uint16_t txCount = 0, rxCount = 0;
  uint16_t rxLast = kComDefaultRing - 1, txLast = kComBufferArea - 1;
  int16_t baudCode = 0;
  uint16_t xoffTimeout = kComDefaultXoffTimeout;
  uint16_t xoffTicks = 0;
  uint8_t suspended = 0;
  uint8_t pacingTicks = 0, pacingSetting = 0;
  uint8_t breakCount = 0, framingCount = 0, parityCount = 0, overrunCount = 0;
  uint8_t savedDll = 0, savedDlm = 0, savedIer = 0, savedLcr = 0, savedMcr = 0;
  uint8_t open = 0, parity = 0, dataBits = 0, stopBits = 0;
  uint8_t holdFlag = 0;
  uint8_t txWasBusy = 0;
  uint8_t ctsFlow = 0;
  uint8_t lastLineStatus = 0, lastModemStatus = 0;
  uint8_t xonXoff = 0, xonChar = kComXon, xoffChar = kComXoff, xoffReceived = 0;
  // The rings' layout, ahead of the buffer rather than after it: every byte moved reads it
  // beside the positions and counts.
  uint16_t rxStart = 0, txStart = kComDefaultRing;
  uint16_t rxSize = kComDefaultRing, txSize = kComDefaultRing;
};
using ComBufferArea = std::array<uint8_t, kComBufferArea>;

// The interrupt side's driver-wide state; the vectors its hooks replaced are kept apart
// (ComHookVectors), away from what every service reads.
struct ComHooks {
  bool installed = false;
  bool terminating = false;
  bool tickInProgress = false;
  int childDepth = 0;
  int servicesInProgress = 0;
  int slotInService = -1;
};
struct ComHookVectors {
  pc::Vector tick, terminate, dos, kick;
};

struct IrqShareList {
  uint8_t slots[kComSlotCount] = {0, 0};
  uint8_t count = 0;
};

// The whole driver: one instance for the program (TheComDriver()); ComReset builds it afresh.
// What each call and each interrupt reads comes first, on as few cache lines as it fits:
// a key's round finds it cold.
struct ComDriverState {
  std::array<int8_t, kComPortCount> portSlot{};  // -1 = no slot
  std::array<bool, kComSlotCount> slotInUse{};
  bool initialised = false;
  bool atExitRegistered = false;
  ComHooks hooks;
  std::array<IrqShareList, kComIrqCount> irqShare{};
  std::array<PortSlot, kComSlotCount> slot;  // each slot's defaults
  ComHookVectors previous;
  PortTable table{};
  std::array<pc::Vector, kComSlotCount> savedIrqVector{};
  std::array<int16_t, kComSlotCount> savedIrqNumber{};  // -1 = none saved
  // The slots' buffer areas after every record the driver writes when it is made, and ComRead's
  // buffer after them, all left as they come: a ring is read only where it was written, so the
  // pages of an area stay untouched until bytes pass, and slot 2's record costs no page of its
  // own between slot 1's rings and slot 2's.
  std::array<ComBufferArea, kComSlotCount> area;
  std::array<uint8_t, kComReadLimit> readBuffer;  // ComRead's, the driver's own
  ComDriverState();
  // Uninstalled first (vectors and UART registers put back), then a fresh driver.
  void Reset();
};
ComDriverState& TheComDriver();

// The position after `at` in the ring [start, last]; both rings share one buffer area.
inline uint16_t RingNext(uint16_t at, uint16_t start, uint16_t last) {
  return at == last ? start : uint16_t(at + 1);
}
