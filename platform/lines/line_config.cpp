#include "platform/lines/line_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/devices/pic.h"
#include "platform/devices/ports.h"
#include "platform/devices/timer.h"
#include "platform/devices/uart.h"
#include "platform/lines/descriptor_kind.h"
#include "platform/lines/line_crlf.h"
#include "platform/lines/line_fd.h"
#include "platform/lines/line_telnet.h"
#include "platform/lines/line_tty.h"
#include "platform/lines/line_utf8.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/world.h"

namespace pc {

namespace {

struct ComAddress {
  uint16_t base;
  int irq;
};
constexpr ComAddress kComAddresses[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

// The BIOS port (1-4) whose address a port number 1-16 uses by default.
int ComOfPort(int port) {
  if (port >= 1 && port <= 8) return (port - 1) % 4 + 1;
  return 1;
}

// Members end in reverse order: the UARTs before the lines and the PIC they are wired to.
struct Hardware {
  std::unique_ptr<Pic> pic;
  std::unique_ptr<Timer> timer;
  std::vector<std::unique_ptr<Line>> lines;
  std::vector<std::unique_ptr<Uart>> uarts;
  bool stdio[4] = {false, false, false, false};
  FdLine* stdioLine = nullptr;  // among the lines: ports on standard I/O share one line
  Hardware() = default;
  Hardware(const Hardware&) = delete;
  Hardware& operator=(const Hardware&) = delete;
  ~Hardware() { SetInterruptSource(nullptr); }
};

// The serial hardware while fitted, and the lines a drop file handed over for ports 1-4.
struct SerialHardware {
  std::unique_ptr<Hardware> fitted;
  std::optional<LineSetting> handed[4];
};

std::unique_ptr<Hardware>& TheHardware() {
  return The<SerialHardware, ResetOrder::SerialHardware>().fitted;
}

FdLine* SharedStdioLine(Hardware& hw) {
  if (hw.stdioLine) return hw.stdioLine;
  auto line = std::make_unique<FdLine>(STDIN_FILENO, STDOUT_FILENO);
  hw.stdioLine = line.get();
  hw.lines.push_back(std::move(line));
  return hw.stdioLine;
}

std::optional<LineSetting>& HandedOver(int com) {
  return The<SerialHardware, ResetOrder::SerialHardware>().handed[com - 1];
}

// The line a setting names, with telnet (or the CR LF rule) and the caller's character set
// layered on it.
Line* BuildLine(Hardware& hw, const LineSetting& s) {
  Line* line = nullptr;
  switch (s.kind) {
    case LineSetting::Kind::Stdio:
      line = SharedStdioLine(hw);
      break;
    case LineSetting::Kind::Fd:
      hw.lines.push_back(std::make_unique<FdLine>(s.fd, s.fd));
      line = hw.lines.back().get();
      break;
    case LineSetting::Kind::Device:
      hw.lines.push_back(std::make_unique<DeviceLine>(s.path));
      line = hw.lines.back().get();
      break;
  }
  if (s.telnet) {
    hw.lines.push_back(std::make_unique<TelnetLine>(*line));
  } else {
    hw.lines.push_back(std::make_unique<CrLfLine>(*line));
  }
  line = hw.lines.back().get();
  std::string error;
  if (CallerCharsetSetting(error) == CallerCharset::Utf8) {
    hw.lines.push_back(std::make_unique<Utf8Line>(*line));
    line = hw.lines.back().get();
  }
  return line;
}

}  // namespace

bool ParseLineSetting(const std::string& text, LineSetting& setting, std::string& error) {
  setting = LineSetting{};
  if (text.empty() || text == "stdio") return true;
  bool telnet = text.compare(0, 7, "telnet:") == 0;
  if (telnet || text.compare(0, 3, "fd:") == 0) {
    std::string digits = text.substr(telnet ? 7 : 3);
    char* end = nullptr;
    long fd = digits.empty() ? -1 : std::strtol(digits.c_str(), &end, 10);
    if (fd < 0 || fd > 65535 || !end || *end != '\0') {
      error = "\"" + text + "\" does not name a descriptor (fd:N or telnet:N)";
      return false;
    }
    if (fcntl(int(fd), F_GETFD) < 0) {
      error = "descriptor " + digits + " is not open";
      return false;
    }
    setting.kind = LineSetting::Kind::Fd;
    setting.fd = int(fd);
    setting.telnet = telnet;
    return true;
  }
  if (text[0] == '/') {
    setting.kind = LineSetting::Kind::Device;
    setting.path = text;
    return true;
  }
  error = "\"" + text + "\" is not stdio, fd:N, telnet:N or a device path";
  return false;
}

// The hardware is fitted afresh at every platform reset: the names are not built each time.
constexpr const char* kSettingNames[17] = {
    nullptr,      "VOXA_COM1",  "VOXA_COM2",  "VOXA_COM3",  "VOXA_COM4",  "VOXA_COM5",
    "VOXA_COM6",  "VOXA_COM7",  "VOXA_COM8",  "VOXA_COM9",  "VOXA_COM10", "VOXA_COM11",
    "VOXA_COM12", "VOXA_COM13", "VOXA_COM14", "VOXA_COM15", "VOXA_COM16"};

static const char* PortSetting(int port) {
  if (port >= 1 && port <= 16) return std::getenv(kSettingNames[port]);
  return std::getenv(("VOXA_COM" + std::to_string(port)).c_str());
}

static const char* SettingText(int com) {
  if (const char* v = PortSetting(com)) return v;
  for (int port = 5; port <= 16; ++port) {
    if (ComOfPort(port) != com) continue;
    if (const char* v = PortSetting(port)) return v;
  }
  return nullptr;
}

LineSetting LineSettingForComPort(int port) {
  LineSetting s;
  std::string error;
  const char* text = SettingText(port);
  if (text) ParseLineSetting(text, s, error);
  return s;
}

// A platform reset (tests, start-up) empties the bus and the pump list behind our back; the
// controllers then no longer answer at their ports and the hardware is fitted afresh.
bool StillFitted(Hardware& hw) {
  return inb(kPortPicMasterMask) == hw.pic->Master().imr &&
         inb(kPortPicSlaveMask) == hw.pic->Slave().imr;
}

void FitBareSerialHardware() {
  auto& hw = TheHardware();
  if (hw && !StillFitted(*hw)) RemoveSerialHardware();
  if (hw) return;
  hw = std::make_unique<Hardware>();
  hw->pic = std::make_unique<Pic>();
  SetInterruptSource(hw->pic.get());
  hw->timer = std::make_unique<Timer>(hw->pic.get());
}

void FitSerialHardware() {
  if (TheHardware() && StillFitted(*TheHardware())) return;
  FitBareSerialHardware();
  Hardware& hw = *TheHardware();
  std::string charsetError;
  CallerCharsetSetting(charsetError);
  if (!charsetError.empty()) std::fprintf(stderr, "%s\n", charsetError.c_str());
  for (int com = 1; com <= 4; ++com) {
    const char* text = SettingText(com);
    LineSetting s;
    std::string error;
    if (HandedOver(com)) {
      s = *HandedOver(com);
    } else if (text && !ParseLineSetting(text, s, error)) {
      std::fprintf(stderr, "VOXA_COM%d: %s; port %d has no line\n", com, error.c_str(), com);
      continue;
    }
    // Checked without opening: opening a serial device raises DTR, closing it may hang up.
    if (s.kind == LineSetting::Kind::Device && ::access(s.path.c_str(), R_OK | W_OK) != 0) {
      std::fprintf(stderr, "VOXA_COM%d: %s cannot be opened: %s; port %d has no line\n", com,
                   s.path.c_str(), std::strerror(errno), com);
      continue;
    }
    hw.stdio[com - 1] = s.kind == LineSetting::Kind::Stdio;
    const ComAddress& a = kComAddresses[com - 1];
    FitUart(a.base, a.irq, BuildLine(hw, s));
  }
}

void HandOverLine(int port, const LineSetting& setting) {
  int com = ComOfPort(port);
  auto& hw = TheHardware();
  if (hw && !StillFitted(*hw)) RemoveSerialHardware();
  HandedOver(com) = setting;
  if (!hw) return;
  // Fitted already (a test, or a port touched before the drop file was read): the UART at
  // that address gets the new line. Its registers start over, as a port not yet opened.
  const ComAddress& a = kComAddresses[com - 1];
  bool refitted = false;
  for (auto& u : hw->uarts) {
    if (u->Base() != a.base) continue;
    int irq = u->Irq();
    u.reset();
    u = std::make_unique<Uart>(a.base, irq, hw->pic.get(), BuildLine(*hw, setting));
    refitted = true;
  }
  if (!refitted) FitUart(a.base, a.irq, BuildLine(*hw, setting));
  hw->stdio[com - 1] = setting.kind == LineSetting::Kind::Stdio;
}

Uart& FitUart(uint16_t base, int irq, Line* line) {
  FitBareSerialHardware();
  Hardware& hw = *TheHardware();
  hw.uarts.push_back(std::make_unique<Uart>(base, irq, hw.pic.get(), line));
  return *hw.uarts.back();
}

void RemoveSerialHardware() {
  The<SerialHardware, ResetOrder::SerialHardware>() = SerialHardware();
}

Pic& MachinePic() {
  FitBareSerialHardware();
  return *TheHardware()->pic;
}

Timer& MachineTimer() {
  FitBareSerialHardware();
  return *TheHardware()->timer;
}

Uart* UartAt(uint16_t base) {
  if (!TheHardware()) return nullptr;
  auto& uarts = TheHardware()->uarts;
  for (auto u = uarts.rbegin(); u != uarts.rend(); ++u)
    if ((*u)->Base() == base) return u->get();
  return nullptr;
}

bool HandedOverLineSpeaksTelnet(const LineSetting& setting) {
  const char* value = std::getenv("VOXA_TELNET");
  std::string choice = value ? value : "";
  if (choice == "on") return true;
  if (choice == "off") return false;
  if (setting.kind == LineSetting::Kind::Device) return false;
  return AcceptedTcpConnection(setting.kind == LineSetting::Kind::Stdio ? STDIN_FILENO
                                                                        : setting.fd);
}

bool PortUsesStandardIo(int port) {
  if (port < 1 || port > 16) return false;
  int com = ComOfPort(port);
  if (TheHardware()) return TheHardware()->stdio[com - 1];
  if (HandedOver(com)) return HandedOver(com)->kind == LineSetting::Kind::Stdio;
  LineSetting s;
  std::string error;
  const char* text = SettingText(com);
  return !text || (ParseLineSetting(text, s, error) && s.kind == LineSetting::Kind::Stdio);
}

}  // namespace pc
