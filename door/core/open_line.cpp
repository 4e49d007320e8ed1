#include "door/core/open_line.h"

#include <unistd.h>

#include <cstdint>

#include "door/core/console_choice.h"
#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "door/core/local_screen.h"
#include "drivers/serial/com.h"
#include "drivers/util/number_text.h"
#include "platform/lines/descriptor_kind.h"
#include "platform/lines/line.h"
#include "platform/lines/line_config.h"
#include "platform/machine/dos.h"

namespace {

// BBS packages write 57600 in their drop files; the driver knows it only as -576. 76800 has
// no divisor and stays refused.
int16_t SpeedCode(int32_t baudRate) {
  switch (baudRate) {
    case 38400:
      return -384;
    case 57600:
      return -576;
    case 76800:
      return -768;
    case 115200:
      return -1152;
    default:
      break;
  }
  // Anything wider than 16 bits is no speed the driver has: refused rather than wrapped
  // onto one it has.
  if (baudRate < INT16_MIN || baudRate > INT16_MAX) return 0;
  return int16_t(baudRate);
}

// The integer value of a switch's text after its prefix, as VAL reads it ("&H" = hex).
double SwitchValue(const std::string& text, size_t prefix) {
  return text.size() > prefix ? TextValue(text.substr(prefix)) : 0;
}

int16_t Port() {
  return DoorInt(door.comPort);
}

// A caller on standard input/output needs both directions: a closed or read-only output would
// hold every screen until the keyboard time-out, a closed input look like a hang-up.
std::string StandardIoFault() {
  auto fault = [](int fd, const char* name, bool usable, const char* only) -> std::string {
    if (usable) return {};
    std::string kind = pc::DescriptorKindText(fd);
    return std::string(name) + " (descriptor " + std::to_string(fd) + ") is " +
           (kind == "not open" ? kind : only);
  };
  std::string in = fault(STDIN_FILENO, "standard input", pc::OpenForReading(STDIN_FILENO),
                         "open for writing only");
  if (!in.empty()) return in;
  return fault(STDOUT_FILENO, "standard output", pc::OpenForWriting(STDOUT_FILENO),
               "open for reading only");
}

}  // namespace

void OpenCommPort(const std::string& irqText, const std::string& addrText) {
  int16_t port = Port();
  double irqValue = irqText.empty() ? 0 : SwitchValue(irqText, 4);     // after "IRQ="
  double baseValue = addrText.empty() ? 0 : SwitchValue(addrText, 5);  // after "ADDR="
  int16_t irq = DoorInt(float(irqValue));
  uint16_t base = baseValue >= 0 && baseValue <= 65535 ? uint16_t(baseValue) : 0;
  if (irq != 0 && base != 0) {
    int16_t err = 0;
    ComSetPortConfig(port, base, irq, err);
    if (err != 0) {
      ReportToSysop("Not able to set new IRQ and Address");
      EndStartup(kExitStartupFailed);
    }
  }

  if (door.lockedBaud != 0) door.baudRate = door.lockedBaud;
  int16_t code = SpeedCode(door.baudRate);
  int16_t parity = 0, dataBits = 0, stopBits = 0;
  if (door.dataBits == 7) {
    parity = int16_t(pc::Parity::Even), dataBits = 7, stopBits = 1;
  } else if (door.dataBits == 8) {
    parity = int16_t(pc::Parity::None), dataBits = 8, stopBits = 1;
  }

  if (pc::PortUsesStandardIo(port)) {
    std::string fault = StandardIoFault();
    if (!fault.empty()) {
      TellSysop(fault + "; the caller's line cannot be used");
      EndStartup(kExitStartupFailed);
    }
  }

  int16_t status = 0;
  ComOpen(port, code, parity, stopBits, dataBits, status);
  int16_t ignored = 0;
  ComCtsFlowOn(port, ignored);
  // An ANSI caller is cleared with the ANSI sequences: xterm, PuTTY and web terminals take a
  // form feed for a line feed, and hosts that translate for them pass it on as it is.
  door.clearMode = door.graphicsMode != 0 ? 1 : 0;
  if (status != 0) {
    TellSysop("Error " + NumberTextTrim(float(status)) + " opening comm port");
    EndStartup(kExitStartupFailed);
  }
}

void SetCtsFlow(float on) {
  if (!CallerIsRemote()) return;
  int16_t err = 0;
  if (on == 1)
    ComCtsFlowOn(Port(), err);
  else
    ComCtsFlowOff(Port(), err);
}

void SetDtr(float on) {
  if (!CallerIsRemote()) return;
  int16_t err = 0;
  if (on == 1)
    ComDtrOn(Port(), err);
  else
    ComDtrOff(Port(), err);
}

void SetRts(float on) {
  if (!CallerIsRemote()) return;
  int16_t err = 0;
  if (on == 1)
    ComRtsOn(Port(), err);
  else
    ComRtsOff(Port(), err);
}

void PurgePortBuffers() {
  int16_t err = 0;
  ComFlushInput(Port(), err);
  ComFlushOutput(Port(), err);
}
