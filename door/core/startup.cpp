#include "door/core/startup.h"

#include <cstdio>
#include <cstdlib>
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
#include "platform/machine/world.h"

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

struct StartupNotes {
  std::string programName = "voxa";
};

StartupNotes& TheStartupNotes() {
  return pc::The<StartupNotes, pc::ResetOrder::Door>();
}

// The usage of this program as it was started, below the classic examples.
std::string UsageLine() {
  return "Usage: " + TheStartupNotes().programName +
         " DOORCONF [SWITCH...]  or  -d DROPFILE [-n NODE] [DOORCONF] [SWITCH...]";
}

[[noreturn]] void UsageFailure(const std::string& message) {
  StartupFailure({{12, message},
                  {14, "Example: DOOR DOORCONF.CFG        (for local or remote use)"},
                  {15, "         DOOR DOORCONF.CFG LOCAL  (for local mode use)"},
                  {17, UsageLine()}},
                 kExitStartupFailed);
}

[[noreturn]] void OptionFailure(const std::string& message) {
  StartupFailure({{12, message}, {14, UsageLine()}}, kExitStartupFailed);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The words after the configuration name. A switch is a whole word: "xLOCALHEROx" is no
// LOCAL switch.
class SwitchWords {
 public:
  explicit SwitchWords(const std::string& line) {
    size_t at = 0;
    while (at < line.size()) {
      size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      if (end > at) words_.push_back(line.substr(at, end - at));
      at = end + 1;
    }
  }
  // Removes the first word equal to word; true when it was there.
  bool Take(const std::string& word) {
    for (size_t i = 0; i < words_.size(); ++i) {
      if (words_[i] != word) continue;
      words_.erase(words_.begin() + long(i));
      return true;
    }
    return false;
  }
  // Removes the first word that starts with prefix and returns it; empty when there is none.
  std::string TakeToken(const std::string& prefix, bool& found) {
    for (size_t i = 0; i < words_.size(); ++i) {
      if (words_[i].compare(0, prefix.size(), prefix) != 0) continue;
      std::string token = words_[i];
      words_.erase(words_.begin() + long(i));
      found = true;
      return token;
    }
    found = false;
    return {};
  }
  std::string Rest() const {
    std::string rest;
    for (const std::string& w : words_) rest += (rest.empty() ? "" : " ") + w;
    return rest;
  }

 private:
  std::vector<std::string> words_;
};

const char* const kTypeSwitches[] = {"LOCAL", "PCB121",  "PCB122", "DOORSYS",
                                     "RBBS",  "WILDCAT", "DOOR32"};
const char* const kTokenSwitches[] = {"IRQ=", "ADDR=&H", "LOCKED:"};

bool IsSwitchWord(const std::string& word) {
  std::string w = UpperCase(word);
  for (const char* type : kTypeSwitches)
    if (w == type) return true;
  for (const char* prefix : kTokenSwitches)
    if (w.rfind(prefix, 0) == 0) return true;
  return w == "PS2" || w == "NETWORK";
}

// The command line in either form. The DOS form: the configuration name, then switch words.
// The native form of Linux doors, chosen by an option first: -d DROPFILE [-n NODE]
// [DOOR.CFG] [switch words], the drop file from the command line and the names of the board
// and the sysop from DOOR.CFG (its first line unused) or from VOXA_BBS_NAME and
// VOXA_SYSOP_NAME, so that one configuration serves every node.
struct CommandLine {
  bool native = false;
  std::string configName;
  std::string switches;  // upper-cased words, one blank between them
  std::string dropFile;
  float node = 0;  // 0: the drop file's
};

[[noreturn]] void OptionFailure(const std::string& message);

float NodeValue(const std::string& text) {
  double v = TextValue(text);
  bool whole = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!whole || v < 1 || v > 65535)
    OptionFailure("Node ( " + text + " ) is not a whole number from 1 to 65535!");
  return float(v);
}

CommandLine NativeCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  cl.native = true;
  bool dropGiven = false, optionsDone = false;
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsDone || a.size() < 2 || a[0] != '-') {
      words.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsDone = true;
      continue;
    }
    std::string name = a, value;
    bool hasValue = false;
    if (a.compare(0, 2, "--") == 0) {
      size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        hasValue = true;
      }
    } else if (a.size() > 2) {
      name = a.substr(0, 2);
      value = a.substr(2);
      hasValue = true;
    }
    bool drop = name == "-d" || name == "--dropfile";
    bool node = name == "-n" || name == "--node";
    if (!drop && !node) OptionFailure("Unknown option " + a + "!");
    if (!hasValue) {
      if (i + 1 >= args.size()) OptionFailure("Option " + name + " needs a value!");
      value = args[++i];
    }
    if (drop) {
      if (value.empty()) OptionFailure("Option " + name + " needs the drop file's path!");
      cl.dropFile = value;
      dropGiven = true;
    } else {
      cl.node = NodeValue(value);
    }
  }
  if (!dropGiven) OptionFailure("No drop file given: -d DROPFILE is needed!");
  for (const std::string& w : words) {
    if (cl.configName.empty() && !IsSwitchWord(w)) {
      cl.configName = w;
    } else {
      cl.switches += (cl.switches.empty() ? "" : " ") + UpperCase(w);
    }
  }
  return cl;
}

// The DOS form as DOS gave it: the first argument is the configuration name, kept whole so that
// a path may hold blanks; the switches are searched in the others. Leading blanks are skipped
// as on a DOS command line, and the name keeps one blank when more words follow (file lookups
// ignore it).
CommandLine DosCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  size_t first = 0;
  while (first < args.size() && args[first].find_first_not_of(' ') == std::string::npos) ++first;
  if (first < args.size()) {
    cl.configName = args[first].substr(args[first].find_first_not_of(' '));
    if (first + 1 < args.size()) cl.configName += ' ';
    for (size_t i = first + 1; i < args.size(); ++i)
      cl.switches += (i > first + 1 ? " " : "") + args[i];
  }
  cl.configName = UpperCase(cl.configName);
  cl.switches = UpperCase(cl.switches);
  return cl;
}

CommandLine ReadCommandLine() {
  std::vector<std::string> args = pc::DosArguments();
  bool native = !args.empty() && args[0].size() > 1 && args[0][0] == '-';
  return native ? NativeCommandLine(args) : DosCommandLine(args);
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
      if (line == 0) StripByteOrderMark(*fields[line]);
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

// The DOS form compares the name as DOS wrote it, in capitals; a Linux host's path in the
// native form may have its name in any letter case.
void TypeFromDropFileName(bool anyCase) {
  const std::string path = anyCase ? UpperCase(door.dropFilePath) : door.dropFilePath;
  struct Name {
    bool matches;
    const char* type;
  };
  // Each test in turn; a later match overrides. Hosts on Linux write door32.sys as often as
  // DOOR32.SYS.
  for (const Name& name :
       {Name{EndsWith(path, "PCBOARD.SYS"), "PCB14"}, Name{EndsWith(path, "DOOR.SYS"), "DOORSYS"},
        Name{EndsWith(path, "CALLINFO.BBS"), "WILDCAT"},
        Name{path.find("DORINFO") != std::string::npos, "RBBS"},
        Name{EndsWith(UpperCase(path), "DOOR32.SYS"), "DOOR32"}}) {
    if (!name.matches) continue;
    door.dropFileType = name.type;
    NoteDropFileType(DropTypeReason::kName);
  }
}

// Board and sysop from the environment, for the native form without DOOR.CFG.
void NamesFromSettings() {
  const char* board = std::getenv("VOXA_BBS_NAME");
  const char* sysop = std::getenv("VOXA_SYSOP_NAME");
  if (!board || !*board || !sysop || !*sysop)
    StartupFailure({{12,
                     "No BBS and sysop names: give DOORCONF, or set VOXA_BBS_NAME and "
                     "VOXA_SYSOP_NAME!"},
                    {14, UsageLine()}},
                   kExitStartupFailed);
  door.boardName = board;
  std::string name = TrimBoth(sysop);
  size_t blank = name.find(' ');
  door.sysopFirstName = name.substr(0, blank);
  door.sysopLastName = blank == std::string::npos ? "" : TrimBoth(name.substr(blank + 1));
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
  NoteDropFileType(DropTypeReason::kDefault);

  CommandLine cl = ReadCommandLine();
  const std::string& configName = cl.configName;
  if (!cl.native) {
    if (configName.empty()) UsageFailure("No configuration file given!");
    if (configName == "LOCAL")
      UsageFailure("Must still include a configuration file for local mode use!");
  }
  if (!configName.empty()) {
    float exists = 0;
    FileExists(configName, exists);
    if (exists == 0)
      StartupFailure({{12, "Configuration file ( " + configName + " ) not found!"}},
                     kExitStartupFailed);
    ReadDoorConfig(configName);
  } else {
    NamesFromSettings();
  }
  if (cl.native) door.dropFilePath = cl.dropFile;
  TypeFromDropFileName(cl.native);

  SwitchWords line(cl.switches);
  bool found = false;
  std::string irqText = line.TakeToken("IRQ=", found);
  std::string addrText = line.TakeToken("ADDR=&H", found);
  if (line.Take("PS2")) ComUsePs2Table();
  std::string locked = line.TakeToken("LOCKED:", found);
  door.lockedBaud = found ? LockedSpeed(locked.substr(7)) : 0;
  for (const char* type : kTypeSwitches) {
    if (!line.Take(type)) continue;
    door.dropFileType = type;
    if (door.dropFileType == "LOCAL") door.localSwitch = true;
    NoteDropFileType(DropTypeReason::kSwitch, type);
  }

  int16_t share = 0;
  ShareLoaded(share);
  if (share != 0) {
    door.networkMode = 1;
    SetShareRetry(5, 2);
  } else {
    door.networkMode = 0;
  }
  if (line.Take("NETWORK")) door.networkMode = 1;

  door.commandTail = TrimBoth(line.Rest());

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
  // The host's node, where its drop file has none or says another.
  if (cl.node != 0) door.nodeNumber = cl.node;
  if (door.dropFileType != "LOCAL") RemoveStaleDropCopies(door.dropFilePath);
  door.creditedMinutes = 0;

  ChooseConsole();
  LogStart();
}

void SetProgramName(const std::string& name) {
  if (!name.empty()) TheStartupNotes().programName = name;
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
