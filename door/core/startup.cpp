#include "door/core/startup.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "door/core/console_choice.h"
#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "door/core/dropfiles.h"
#include "door/core/local_screen.h"
#include "door/io/input.h"
#include "drivers/screen/win.h"
#include "drivers/serial/com.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/devices/memory.h"
#include "platform/machine/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"

namespace {

constexpr uint8_t kEquipMonochrome = 0x30;  // bits 4-5 both set: 80x25 monochrome
constexpr uint8_t kPlainAttribute = 0x07;
constexpr float kLocalMinutes = 500;
// Descriptors the door opens beyond those it holds when start-up begins, at most at once: the
// line and the console, the console socket and a client, the drop file and its replacement,
// the ad text with a screen file, the log, the sysop's shell and its screen-save file.
constexpr int kHandlesNeeded = 10;

struct ScreenLine {
  int row;
  std::string text;
};

// Start-up errors come before the application's error trap, and the BBS may keep only what
// the door wrote to standard error: they go there as well as to the local screen.
[[noreturn]] void StartupFailure(const std::vector<ScreenLine>& lines, int exitCode) {
  uint16_t seg = door.videoSegment ? door.videoSegment : pc::kVideoSegColour;
  for (int cell = 0; cell < pc::kScreenRows * pc::kScreenCols; ++cell) {
    pc::PokeByte(seg, uint16_t(cell * 2), ' ');
    pc::PokeByte(seg, uint16_t(cell * 2 + 1), kPlainAttribute);
  }
  int lastRow = 1;
  for (const ScreenLine& line : lines) {
    uint16_t off = uint16_t((line.row - 1) * pc::kScreenCols * 2);
    for (size_t i = 0; i < line.text.size() && i < size_t(pc::kScreenCols); ++i)
      pc::PokeByte(seg, uint16_t(off + i * 2), uint8_t(line.text[i]));
    std::fprintf(stderr, "%s\n", line.text.c_str());
    lastRow = line.row;
  }
  LogNoteFailure(lines.front().text);
  std::fflush(stderr);
  pc::BiosSetCursor(0, uint8_t(lastRow), 0);
  EndStartup(exitCode);
}

[[noreturn]] void UsageFailure(const std::string& message) {
  StartupFailure({{12, message},
                  {14, "Example: DOOR DOORCONF.CFG        (for local or remote use)"},
                  {15, "         DOOR DOORCONF.CFG LOCAL  (for local mode use)"}},
                 kExitStartupFailed);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Removes the first occurrence of word; true when it was there.
bool TakeWord(std::string& line, const std::string& word) {
  size_t at = line.find(word);
  if (at == std::string::npos) return false;
  line.erase(at, word.size());
  return true;
}

// Removes the token that starts with prefix (up to the next blank) and the blank after it;
// returns the token, empty when the prefix is absent.
std::string TakeToken(std::string& line, const std::string& prefix, bool& found) {
  size_t at = line.find(prefix);
  found = at != std::string::npos;
  if (!found) return {};
  size_t end = line.find(' ', at);
  std::string token = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
  line.erase(at, token.size() + (end == std::string::npos ? 0 : 1));
  return token;
}

int32_t LockedSpeed(const std::string& digits) {
  double v = TextValue(digits);
  // A speed beyond 32 bits is no speed; leave the port unlocked rather than overflow.
  if (!(v >= 0 && v <= double(std::numeric_limits<int32_t>::max()))) return 0;
  return WholeValue<int32_t>(std::trunc(v));
}

void DefineLocalWindows() {
  door.videoSegment =
      (pc::PeekByte(pc::kBiosDataSeg, pc::kBdaEquipment) & kEquipMonochrome) == kEquipMonochrome
          ? pc::kVideoSegMono
          : pc::kVideoSegColour;
  bool multitasker = DesqviewVersion() != 0;
  if (multitasker) {
    int16_t rows = 0, cols = 0;
    door.videoSegment = DesqviewShadowBuffer(rows, cols);
  }
  int16_t err = 0;
  WinDefine(1, 0, 1, 1, 23, 80, err);
  WinSetAnsi(1, err);
  WinDefine(2, 0, 24, 1, 25, 80, err);
  WinSetAnsi(2, err);
  if (multitasker) {
    WinSetVideoSegment(1, door.videoSegment, err);
    WinSetVideoSegment(2, door.videoSegment, err);
  }
  door.currentWindow = 1;
}

void ReadDoorConfig(const std::string& name) {
  static const char* const kLineNames[] = {"drop file path", "BBS name", "sysop first name",
                                           "sysop last name"};
  std::string* fields[] = {&door.dropFilePath, &door.boardName, &door.sysopFirstName,
                           &door.sysopLastName};
  int line = 0;
  try {
    pc::DosFile file(name, pc::DosFile::Mode::Input);
    for (; line < 4; ++line) {
      if (file.Eof()) break;
      *fields[line] = file.ReadLine();
    }
  } catch (const pc::RuntimeError& e) {
    StartupFailure({{12, "Configuration file ( " + name + " ) cannot be read: error " +
                             std::to_string(e.number()) + "!"}},
                   kExitStartupFailed);
  }
  if (line < 4)
    StartupFailure({{12, "Configuration file ( " + name + " ) has no line " +
                             std::to_string(line + 1) + " (" + kLineNames[line] + ")!"},
                    {14, "It needs four lines: drop file path, BBS name, sysop first name,"},
                    {15, "sysop last name."}},
                   kExitStartupFailed);
}

void TypeFromDropFileName() {
  const std::string& path = door.dropFilePath;
  if (EndsWith(path, "PCBOARD.SYS")) door.dropFileType = "PCB14";
  if (EndsWith(path, "DOOR.SYS")) door.dropFileType = "DOORSYS";
  if (EndsWith(path, "CALLINFO.BBS")) door.dropFileType = "WILDCAT";
  if (path.find("DORINFO") != std::string::npos) door.dropFileType = "RBBS";
  // Hosts on Linux write door32.sys as often as DOOR32.SYS.
  if (EndsWith(UpperCase(path), "DOOR32.SYS")) door.dropFileType = "DOOR32";
}

void ReadDropFile(const std::string& irqText, const std::string& addrText) {
  const std::string& type = door.dropFileType;
  if (type == "LOCAL") {
    ReadLocalLogin();
  } else if (type.compare(0, 5, "PCB12") == 0) {
    ReadPcboard12(irqText, addrText);
  } else if (type == "PCB145" || type == "PCB14") {
    ReadPcboard14(irqText, addrText);
  } else if (type == "DOORSYS") {
    ReadDoorSys(irqText, addrText);
  } else if (type == "RBBS") {
    ReadDorinfo(irqText, addrText);
  } else if (type == "WILDCAT") {
    ReadCallinfo(irqText, addrText);
  } else if (type == "DOOR32") {
    ReadDoor32(irqText, addrText);
  }
}

// Out of file handles the door would fail at every file and could not even close (the drop
// file not written back): it says so now, before it has touched anything.
void CheckFileHandles() {
  long limit = 0;
  int free = pc::DosFreeHandles(kHandlesNeeded, limit);
  if (free >= kHandlesNeeded) return;
  StartupFailure({{12, "Too few file handles: the door needs " + std::to_string(kHandlesNeeded) +
                           " free, the limit of " + std::to_string(limit) + " leaves " +
                           std::to_string(free) + " (ulimit -n)!"}},
                 kExitStartupFailed);
}

}  // namespace

void DoorStartup() {
  DefineLocalWindows();
  ChooseConsoleEarly();
  CheckFileHandles();
  door.dropFileType = "PCB14";

  // The first argument is the configuration name, kept whole so that a path may hold blanks;
  // the switches are searched in the others. Leading blanks are skipped as on a DOS command
  // line, and the name keeps one blank when more words follow (file lookups ignore it).
  std::vector<std::string> args = pc::DosArguments();
  size_t first = 0;
  while (first < args.size() && args[first].find_first_not_of(' ') == std::string::npos) ++first;
  std::string configName, line;
  if (first < args.size()) {
    configName = args[first].substr(args[first].find_first_not_of(' '));
    if (first + 1 < args.size()) configName += ' ';
    for (size_t i = first + 1; i < args.size(); ++i) line += (i > first + 1 ? " " : "") + args[i];
  }
  configName = UpperCase(configName);
  line = UpperCase(line);

  if (configName.empty()) UsageFailure("No configuration file given!");
  if (configName == "LOCAL")
    UsageFailure("Must still include a configuration file for local mode use!");
  float exists = 0;
  FileExists(configName, exists);
  if (exists == 0)
    StartupFailure({{12, "Configuration file ( " + configName + " ) not found!"}},
                   kExitStartupFailed);

  ReadDoorConfig(configName);
  TypeFromDropFileName();

  bool found = false;
  std::string irqText = TakeToken(line, "IRQ=", found);
  std::string addrText = TakeToken(line, "ADDR=&H", found);
  if (TakeWord(line, "PS2")) ComUsePs2Table();
  std::string locked = TakeToken(line, "LOCKED:", found);
  door.lockedBaud = found ? LockedSpeed(locked.substr(7)) : 0;
  for (const char* type : {"LOCAL", "PCB121", "PCB122", "DOORSYS", "RBBS", "WILDCAT", "DOOR32"}) {
    if (!TakeWord(line, type)) continue;
    door.dropFileType = type;
    if (door.dropFileType == "LOCAL") door.localSwitch = true;
  }

  int16_t share = 0;
  ShareLoaded(share);
  if (share != 0) {
    door.networkMode = 1;
    SetShareRetry(5, 2);
  } else {
    door.networkMode = 0;
  }
  if (TakeWord(line, "NETWORK")) door.networkMode = 1;

  door.commandTail = TrimBoth(line);

  door.highlightColor = 11;
  door.echoMask = "";
  door.inputTimeoutSeconds = 300;
  door.chatCharSet.clear();
  for (int c = 1; c <= 255; ++c) door.chatCharSet += char(c);
  door.inputCharSet = door.chatCharSet;
  door.oneValue = 1;
  door.zeroValue = 0;
  door.minusOneValue = -1;
  door.doorEntryTime = pc::ClockHourMinute();
  door.exitCode = kExitServed;

  if (door.dropFileType == "LOCAL") {
    // The local login asks at the console, so the sysop must see it and type before it runs.
    door.baudRate = kLocalBaud;
    ChooseConsole();
  }
  ReadDropFile(irqText, addrText);
  if (door.dropFileType != "LOCAL") RemoveStaleDropCopies(door.dropFilePath);
  door.creditedMinutes = 0;

  ChooseConsole();
  LogStart();
}

void ReadLocalLogin() {
  door.dataBits = 8;
  door.sysopName = door.sysopFirstName + " " + door.sysopLastName;
  door.baudRate = kLocalBaud;
  door.connectBaud = 0;
  door.password = "LOCALONLY";
  door.lastMessageRead = 0;
  door.dailyKLimit = 999;
  door.logonTimeText = pc::ClockHourMinute();
  door.minutesUsed = 0;
  door.userRecordNumber = 0;
  // The prompts below check the caller's time like every input; give them the local budget
  // already, or a login late in the evening would be warned or sent off before it began.
  door.minutesAtEntry = kLocalMinutes;
  StartTimeBudget();

  LocalLocate(14, 1);
  LocalPrint("Please enter your full complete name", 1);
  DoorInput("", 0, 0, 15);
  door.userName = door.lastInput;
  door.userName = UpperCase(door.userName);
  SplitName();

  LocalLocate(10, 1);
  LocalPrint("Do you want ANSI graphics (Y/N)", 1);
  DoorInput("", 0, 1, 15);
  char answer = door.lastInput.empty() ? ' ' : door.lastInput[0];
  door.graphicsMode = (answer == 'Y' || answer == 'y') ? 1 : 0;

  door.minutesAtEntry = kLocalMinutes;
  door.comPort = 0;
  StartTimeBudget();
  door.pageBell = -1;
  door.callerAlarm = -1;
  door.displayOn = 0;
  door.printerOn = 0;
  door.nodeNumber = 1;
  SysopTest();
  door.conferenceNumber = 0;
  FinishCaller();
}
