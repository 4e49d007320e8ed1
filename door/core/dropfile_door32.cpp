// DOOR32.SYS, as today's BBS packages write it, and the caller's line a drop file hands over
// instead of naming a COM port.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "door/core/dropfiles.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/lines/descriptor_kind.h"
#include "platform/lines/line_config.h"

namespace {

constexpr size_t kDoor32Lines = 11;
// Line 2's handle when the host leaves the caller on standard input/output.
constexpr long kNoHandle = -1;

enum class CommType { Local, Serial, Telnet };

// Hosts pad the fields with tabs as well as blanks.
std::string Trim(const std::string& text) {
  return TrimBoth(text, " \t");
}

// A whole number and nothing else (a leading minus sign allowed).
bool WholeNumber(const std::string& text, long& value) {
  size_t at = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (at == text.size() || text.size() > 9) return false;
  for (size_t i = at; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  value = std::stol(text);
  return true;
}

[[noreturn]] void NoLine(size_t lineNumber, const std::string& why) {
  DropFileFault(door.dropFilePath + " line " + std::to_string(lineNumber) + ": " + why +
                "; the caller's line cannot be used");
}

// Checks the setting before anything is opened, so a bad handle never reaches a port.
void HandOver(const std::string& settingText, size_t lineNumber) {
  pc::LineSetting setting;
  std::string error;
  if (!pc::ParseLineSetting(settingText, setting, error)) NoLine(lineNumber, error);
  if (setting.telnet || setting.kind == pc::LineSetting::Kind::Stdio)
    setting.telnet = pc::HandedOverLineSpeaksTelnet(setting);
  door.comPort = kHandedOverPort;
  pc::HandOverLine(int(kHandedOverPort), setting);
}

std::string Descriptor(long handle) {
  return "descriptor " + std::to_string(handle) + " is " + pc::DescriptorKindText(int(handle));
}

// A telnet caller's handle must be a connected socket before it is used: a file looks like an
// instant hang-up, a read-only pipe holds the node until the time-out, a terminal would get
// telnet as text.
void CheckHandle(CommType type, long handle, size_t lineNumber) {
  if (type != CommType::Telnet || ::fcntl(int(handle), F_GETFD) < 0) return;  // not open: below
  if (!pc::IsConnectedStreamSocket(int(handle)))
    NoLine(lineNumber, Descriptor(handle) + ", not a connected socket");
}

// A handle that names the door's own standard input or output and is no socket: the host
// runs the door on its standard input/output.
bool StandardIoHandle(long handle) {
  return handle == kNoHandle ||
         ((handle == STDIN_FILENO || handle == STDOUT_FILENO) && !pc::IsSocket(int(handle)));
}

std::string SettingFor(CommType type, long handle) {
  if (StandardIoHandle(handle)) return "stdio";
  return (type == CommType::Telnet ? "telnet:" : "fd:") + std::to_string(handle);
}

}  // namespace

bool HandOverDoorSysLine(const std::string& portText) {
  static const std::string kStdio = "COM0:STDIO";
  static const std::string kSocket = "COM0:SOCKET";
  std::string text = UpperCase(Trim(portText));
  if (text == kStdio) {
    HandOver("stdio", 1);
    return true;
  }
  if (text.compare(0, kSocket.size(), kSocket) != 0) return false;
  long fd = 0;
  std::string number = Trim(text.substr(kSocket.size()));
  if (!WholeNumber(number, fd) || fd < 0)
    NoLine(1, "\"" + Trim(portText) + "\" names no socket descriptor (COM0:SOCKET n)");
  CheckHandle(CommType::Telnet, fd, 1);
  HandOver("telnet:" + std::to_string(fd), 1);
  return true;
}

void ReadDoor32(const std::string& irqText, const std::string& addrText) {
  DropLines f = OpenDropLines(kDoor32Lines);

  std::string typeText = Trim(f.Item(1));
  long typeNumber = 0;
  if (!WholeNumber(typeText, typeNumber) || typeNumber < 0 || typeNumber > 2)
    NoLine(1, "comm type \"" + typeText + "\" is not 0 (local), 1 (serial) or 2 (telnet)");
  CommType type = CommType(typeNumber);
  door.connectBaud = DropInt32(f.Number(3));
  if (type == CommType::Local) {
    door.baudRate = kLocalBaud;
    door.comPort = 0;
  } else {
    std::string handleText = Trim(f.Item(2));
    long handle = 0;
    if (!WholeNumber(handleText, handle) || handle < kNoHandle)
      NoLine(2, "\"" + handleText + "\" is no descriptor");
    if (!StandardIoHandle(handle)) CheckHandle(type, handle, 2);
    HandOver(SettingFor(type, handle), 2);
    // A serial device runs at the caller's speed; a socket or standard input/output has none.
    door.baudRate = type == CommType::Serial ? door.connectBaud : kHandedOverSpeed;
  }
  // Line 4, the BBS name: the door configuration's name is the sysop's choice and stays.
  door.userRecordNumber = float(f.Number(5));
  std::string realName = Trim(f.Line(6));
  door.userName = realName.empty() ? Trim(f.Line(7)) : realName;
  door.securityLevel = DoorInt(float(f.Number(8)));
  door.minutesAtEntry = float(f.Number(9));
  // 0 plain text, 1 ANSI; 2 and above (Avatar, RIP) still understand ANSI.
  door.graphicsMode = f.Number(10) >= 1 ? 1 : 0;
  door.nodeNumber = float(f.Number(11));

  SplitName();
  CloseReader(irqText, addrText, false);
}

void ServeLocalCallerAsRemote() {
  door.comPort = kHandedOverPort;
  door.baudRate = kHandedOverSpeed;
}
