// The serial port driver's call interface: ports 1-16, two slots, 8,192-byte receive and
// transmit rings. Every routine takes the port number first and an error result last
// (0 = success). The driver's state is in com_driver.h, for the driver and its tests alone.
#pragma once
#include <array>
#include <cstdint>
#include <string>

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
// The driver's one-time initialisation (BIOS port addresses, PS/2 layout, slot defaults); the
// first validation runs it, and so does the first window call, which comes first in start-up.
void ComInitialise();
void ComRelease(int16_t port, int16_t& err);
int16_t ComHasFifo(int16_t port);
int16_t ComScanPorts(std::array<int16_t, 9>& found);
