// The serial hardware of the virtual PC: the interrupt controller pair, the timer tick, and
// UARTs at the four BIOS port addresses, each with the line its configuration names.
//
// Configuration: one environment variable per port number, VOXA_COM1 .. VOXA_COM16:
//   stdio       standard input and output (the default for every port)
//   fd:N        inherited descriptor N, for reading and writing (a socket or a pipe pair)
//   telnet:N    inherited socket N whose client speaks telnet
//   /dev/...    a serial device (any absolute path)
// Ports 5-16 use the addresses of ports 1-4 (5 and 9-16: 3F8h, 6: 2F8h, 7: 3E8h, 8: 2E8h);
// their variable counts where the lower port's is not set. A line the drop file hands over
// (HandOverLine) takes the place of the setting. VOXA_CALLER_CHARSET (platform/line_utf8.h)
// puts every line into UTF-8 for the caller.
#pragma once
#include <cstdint>
#include <string>

#include "platform/lines/line.h"

namespace pc {

class Pic;
class Timer;
class Uart;

struct LineSetting {
  enum class Kind { Stdio, Fd, Device };
  Kind kind = Kind::Stdio;
  int fd = -1;
  std::string path;
  bool telnet = false;
};

// Parses one setting; false with a message for anything else.
bool ParseLineSetting(const std::string& text, LineSetting& setting, std::string& error);
// The setting for the UART at the address of port 1-4, from the environment.
LineSetting LineSettingForComPort(int port);

// Fits the hardware once: interrupt controllers (the platform's interrupt source), the timer,
// and UARTs at 3F8h (IRQ 4), 2F8h (IRQ 3), 3E8h (IRQ 4) and 2E8h (IRQ 3). A setting that
// cannot be used is reported on standard error and leaves no UART at that address, so the
// door's open reports it. Nothing touches a line until a program first uses its UART.
void FitSerialHardware();
// The same without UARTs, for tests that fit their own.
void FitBareSerialHardware();
Uart& FitUart(uint16_t base, int irq, Line* line);
// The caller's line as the drop file names it, for port 1-16 (its address among ports 1-4);
// refits that UART when the hardware is already in. The setting must have been checked.
void HandOverLine(int port, const LineSetting& setting);
// Takes everything out again, handed-over lines included (tests).
void RemoveSerialHardware();

Pic& MachinePic();
Timer& MachineTimer();
// The UART that answers at a base address (of two fitted there, the later took the ports over),
// or nullptr.
Uart* UartAt(uint16_t base);

// Whether a socket or standard input/output that a drop file hands over speaks telnet.
// VOXA_TELNET=on or off decides; by default (auto, or a value it does not know) only a TCP
// connection that a listener on this machine accepted does: the caller's own connection, as
// a host hands it over when it leaves the protocol to the door. A host's relay (Synchronet's
// socket I/O hands over its end of a loopback connection to itself and keeps telnet with the
// caller), pipes, terminals and Unix sockets carry the caller's bytes as they are.
bool HandedOverLineSpeaksTelnet(const LineSetting& setting);

// True when the caller's line behind port 1-16 is standard input/output: then nothing but
// the caller's bytes may be written to standard output.
bool PortUsesStandardIo(int port);

}  // namespace pc
