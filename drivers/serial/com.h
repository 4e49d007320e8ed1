// The serial port driver: ports 1-16, two slots, 8,192-byte receive and transmit rings.
// Every routine takes the port number first and an error result last (0 = success).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/interrupts.h"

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

constexpr int16_t kComErrBadPort = -1;
constexpr int16_t kComErrBaud = -2;
constexpr int16_t kComErrParity = -3;
constexpr int16_t kComErrStopBits = -4;
constexpr int16_t kComErrDataBits = -5;
constexpr int16_t kComErrNotOpen = -7;
constexpr int16_t kComErrNoRoom = -8;
constexpr int16_t kComErrNoUart = -9;
constexpr int16_t kComErrNeverOpened = -13;
constexpr int16_t kComErrIrq = -14;
constexpr int16_t kComErrSplit = -19;
constexpr int16_t kComErrNoSlot = -26;
constexpr int16_t kComErrPortOpen = -27;

struct PortTableEntry {
  uint16_t base = 0;
  int16_t irq = 0;
};
using PortTable = std::array<PortTableEntry, kComPortCount>;

// One slot's serial state and both rings, fields in the order the driver was laid out.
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
  std::array<uint8_t, kComBufferArea> buffer{};
  uint16_t rxStart = 0, txStart = kComDefaultRing;
  uint16_t rxSize = kComDefaultRing, txSize = kComDefaultRing;
};

// The interrupt side's driver-wide state.
struct ComHooks {
  pc::Vector previousTick, previousTerminate, previousDos;
  bool installed = false;
  int childDepth = 0;
  bool terminating = false;
  int servicesInProgress = 0;
  int slotInService = -1;
  bool tickInProgress = false;
};

struct IrqShareList {
  uint8_t slots[kComSlotCount] = {0, 0};
  uint8_t count = 0;
};

// The whole driver: one instance for the program (ComDriver()); ComReset builds it afresh.
struct ComDriverState {
  PortTable table{};
  std::array<int8_t, kComPortCount> portSlot{};  // -1 = no slot
  std::array<bool, kComSlotCount> slotInUse{};
  std::array<IrqShareList, kComIrqCount> irqShare{};
  std::array<pc::Vector, kComSlotCount> savedIrqVector{};
  std::array<int16_t, kComSlotCount> savedIrqNumber{};  // -1 = none saved
  bool initialised = false;
  bool atExitRegistered = false;
  ComHooks hooks;
  std::array<PortSlot, kComSlotCount> slot{};
  ComDriverState();
};
ComDriverState& ComDriver();
// Uninstalls (restoring vectors and UARTs) and starts over with a driver never initialised.
void ComReset();

// Routines the door library calls.
void ComSetPortConfig(int16_t port, uint16_t base, int16_t irq, int16_t& err);
void ComOpen(int16_t port, int16_t baud, int16_t parity, int16_t stopBits, int16_t dataBits,
             int16_t& err);
void ComCtsFlowOn(int16_t port, int16_t& err);
void ComCtsFlowOff(int16_t port, int16_t& err);
void ComDtrOn(int16_t port, int16_t& err);
void ComDtrOff(int16_t port, int16_t& err);
void ComRtsOn(int16_t port, int16_t& err);
void ComRtsOff(int16_t port, int16_t& err);
void ComModemBits(int16_t port, int16_t& dcd, int16_t& ri, int16_t& dsr, int16_t& cts,
                  int16_t& deltaDcd, int16_t& trailingRi, int16_t& deltaDsr, int16_t& deltaCts,
                  int16_t& err);
void ComInputCount(int16_t port, int16_t& count, int16_t& err);
void ComOutputStatus(int16_t port, uint16_t& sent, uint16_t& pending, int16_t& err);
std::string ComRead(int16_t port, int16_t max, int16_t& err);
void ComSend(int16_t port, const std::string& text, int16_t& err);
void ComFlushInput(int16_t port, int16_t& err);
void ComFlushOutput(int16_t port, int16_t& err);
void ComSuspend(int16_t port, int16_t& err);
void ComResume(int16_t port, int16_t& err);
void ComClose(int16_t port, int16_t& err);
void ComUsePs2Table();

// Further routines of the driver.
void ComReconfigure(int16_t port, int16_t baud, int16_t parity, int16_t stopBits, int16_t dataBits,
                    int16_t& err);
void ComReadInto(int16_t port, int16_t max, uint16_t segment, uint16_t offset, int16_t& count,
                 int16_t& err);
void ComReadInto(int16_t port, std::string& text, int16_t& count, int16_t& err);
void ComSendBlock(int16_t port, uint16_t segment, uint16_t offset, int16_t count, int16_t& err);
void ComXonXoffOn(int16_t port, int16_t& err);
void ComXonXoffOff(int16_t port, int16_t& err);
void ComSetXonXoffChars(int16_t port, int16_t xon, int16_t xoff, int16_t& err);
void ComSetXoffTimeout(int16_t port, int16_t ticks, int16_t& err);
void ComHoldOn(int16_t port, int16_t& err);
void ComHoldOff(int16_t port, int16_t& err);
void ComSetPacingTicks(int16_t port, int16_t ticks, int16_t& err);
void ComSetPacingTenths(int16_t port, int16_t tenths, int16_t& err);
void ComGetPacingTicks(int16_t port, int16_t& value, int16_t& err);
void ComGetPacingSetting(int16_t port, int16_t& value, int16_t& err);
void ComErrorCounts(int16_t port, int16_t& breaks, int16_t& framing, int16_t& parity,
                    int16_t& overrun, int16_t& err);
void ComLineBits(int16_t port, int16_t& b7, int16_t& b6, int16_t& b5, int16_t& b4, int16_t& b3,
                 int16_t& b2, int16_t& b1, int16_t& b0, int16_t& err);
void ComStatusBytes(int16_t port, int16_t& lineStatus, int16_t& modemStatus, int16_t& err);
void ComGetSettings(int16_t port, int16_t& baud, int16_t& parity, int16_t& stopBits,
                    int16_t& dataBits, int16_t& err);
void ComGetPortConfig(int16_t port, uint16_t& base, int16_t& irq, int16_t& err);
void ComBiosPorts(uint16_t& com1, uint16_t& com2, uint16_t& com3, uint16_t& com4);
int32_t ComBufferTotal();
void ComBufferSizes(int16_t port, int16_t& rxSize, int16_t& txSize, int16_t& err);
void ComSetBufferSplit(int16_t port, int16_t rxSize, int16_t& err);
void ComFindInInput(int16_t port, int16_t byte, int16_t& position, int16_t& err);
void ComIsSuspended(int16_t port, int16_t& flag, int16_t& err);
void ComValidatePort(int16_t port, int16_t& err);
void ComRelease(int16_t port, int16_t& err);
int16_t ComHasFifo(int16_t port);
int16_t ComScanPorts(std::array<int16_t, 9>& found);
