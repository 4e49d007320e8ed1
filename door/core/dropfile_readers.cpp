#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "door/core/console_choice.h"
#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "door/core/dropfiles.h"
#include "door/core/local_screen.h"
#include "door/core/open_line.h"
#include "door/core/time_keeping.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"

namespace {

constexpr size_t kDoorSysLines = 31;
constexpr size_t kDorinfoLines = 12;
constexpr size_t kCallinfoLines = 29;
constexpr size_t kPcboardRecord = 128;
// CALLINFO.BBS speed codes 0-5.
constexpr int32_t kCallinfoSpeeds[] = {2400, 300, 1200, 9600, 19200, 38400};

// The digit at a 1-based position of a port text ("COM2:" -> 2), 0 when there is none.
float PortDigit(const std::string& text, size_t position) {
  if (position < 1 || position > text.size()) return 0;
  return float(TextValue(text.substr(position - 1, 1)));
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// What every file reader does first; returns the file's bytes.
std::string OpenDropFile() {
  door.dataBits = 8;
  door.sysopName = door.sysopFirstName + " " + door.sysopLastName;
  float exists = 0;
  FileExists(door.dropFilePath, exists);
  if (exists == 0) DropFileFault("Could not find ( " + door.dropFilePath + " )!");
  try {
    return ReadDropBytes(door.dropFilePath);
  } catch (const pc::RuntimeError& failure) {
    DropFileFault(failure.what());
  }
}

DropLines OpenDropLines(size_t needed) {
  DropLines lines(OpenDropFile());
  if (lines.Count() < needed)
    DropFileFault(ShortLinesText(door.dropFilePath, lines.Count(), needed));
  return lines;
}

std::string OpenDropRecord() {
  std::string bytes = OpenDropFile();
  if (bytes.size() < kPcboardRecord)
    DropFileFault(ShortRecordText(door.dropFilePath, bytes.size(), kPcboardRecord));
  return bytes.substr(0, kPcboardRecord);
}

void SplitName() {
  size_t blank = door.userName.find(' ');
  if (blank == std::string::npos) {
    door.firstName = door.userName;
    return;
  }
  door.firstName = door.userName.substr(0, blank);
  door.lastName = door.userName.substr(blank + 1);
}

void OpenLineIfRemote(const std::string& irqText, const std::string& addrText) {
  if (CallerIsRemote()) OpenCommPort(irqText, addrText);
}

void StartTimeBudget() {
  door.endMinute = float(std::floor(pc::ClockSeconds() / 60)) + door.minutesAtEntry;
  if (door.endMinute >= 1440) door.endMinute -= 1440;
  GetTimeLeft(door.timeLeft);
  door.timeOnText = pc::ClockHourMinute();
}

void SysopTest() {
  if (door.firstName == "Sysop" || door.userName == door.sysopName) door.isSysop = 1;
}

void FinishCaller() {
  door.localEchoOff = 0;
  door.currentFore = 7;
}

// What every file reader does once its fields are in: the line, the time budget, the node, the
// sysop test. The name split before it depends on the format.
void CloseReader(const std::string& irqText, const std::string& addrText, bool nodeIsOne) {
  if (!CallerIsRemote() && !door.localSwitch) ServeLocalCallerAsRemote();
  OpenLineIfRemote(irqText, addrText);
  StartTimeBudget();
  if (nodeIsOne) door.nodeNumber = 1;
  SysopTest();
  FinishCaller();
}

namespace {

// The port as PCBOARD.SYS gives it, in comPortName; "COM0:" and "COM :" mean no port at all.
void PortFromName() {
  door.comPort = PortDigit(door.comPortName, 4);
  if (door.comPortName == "COM0:" || door.comPortName == "COM :") {
    door.baudRate = kLocalBaud;
    door.comPort = 0;
  }
}

void ReadPcboardToggles(const std::string& rec) {
  door.displayOn = float(TextValue(RecordText(rec, 0, 2)));
  door.printerOn = float(TextValue(RecordText(rec, 2, 2)));
  door.pageBell = float(TextValue(RecordText(rec, 4, 2)));
  door.callerAlarm = float(TextValue(RecordText(rec, 6, 2)));
  char flag = rec[8];
  if (flag == 'N') door.sysopNextFlag = -1;
  if (flag == 'X') door.dosExitFlag = -1;
}

}  // namespace

void ReadDoorSys(const std::string& irqText, const std::string& addrText) {
  DropLines f = OpenDropLines(kDoorSysLines);

  std::string port = f.Item(1);
  bool handedOver = HandOverDoorSysLine(port);
  bool local = !handedOver && StartsWith(port, "COM0");
  door.comPort = local ? 0 : handedOver ? kHandedOverPort : PortDigit(port, 4);
  if (local) door.baudRate = kLocalBaud;
  door.connectBaud = DropInt32(f.Number(2));
  if (!local) door.baudRate = handedOver ? kHandedOverSpeed : door.connectBaud;
  door.dataBits = float(f.Number(3));
  door.nodeNumber = float(f.Number(4));
  // A locked port runs at 19200, unless line 2 already holds a faster port speed, as
  // packages that write the port speed there do.
  if (!local && f.Item(5) == "Y" && door.baudRate < 19200) door.baudRate = 19200;
  if (f.Item(6) == "Y") door.displayOn = -1;
  if (f.Item(7) == "Y") door.printerOn = -1;
  if (f.Item(8) == "Y") door.pageBell = -1;
  if (f.Item(9) == "Y") door.callerAlarm = -1;
  door.userName = f.Item(10);
  door.city = f.Line(11);
  door.homePhone = f.Item(12);
  door.dataPhone = f.Item(13);
  door.password = f.Item(14);
  door.securityLevel = DoorInt(float(f.Number(15)));
  door.timesOn = DoorInt(float(f.Number(16)));
  door.lastDateOn = f.Item(17);
  door.minutesAtEntry = float(f.Number(19));
  door.graphicsMode = f.Item(20) == "GR" ? 1 : 0;
  door.pageLength = DoorInt(float(f.Number(21)));
  door.expertFlag = f.Item(22);
  door.conferences = f.Item(23);
  door.conferenceNumber = DoorInt(float(f.Number(24)));
  door.expirationDate = f.Item(25);
  door.userRecordNumber = float(f.Number(26));
  door.protocol = f.Item(27);
  door.uploads = DoorInt(float(f.Number(28)));
  door.downloads = DoorInt(float(f.Number(29)));
  door.downloadKToday = f.Number(30);
  door.dailyKLimit = f.Number(31);

  SplitName();
  CloseReader(irqText, addrText, false);
}

void ReadPcboard12(const std::string& irqText, const std::string& addrText) {
  std::string rec = OpenDropRecord();

  ReadPcboardToggles(rec);
  std::string speed = RecordText(rec, 10, 4);
  door.connectBaud = DropInt32(TextValue(speed));
  door.baudRate = speed[0] == 'L' ? kLocalBaud : door.connectBaud;
  door.userName = TrimRight(RecordText(rec, 14, 27));
  door.graphicsMode = rec[56] == 'Y' ? 1 : 0;
  door.userRecordNumber = RecordInt16(rec, 70);
  door.minutesAtEntry = std::trunc(RecordReal4(rec, 76) / 60);

  if (door.dropFileType == "PCB121") door.comPortName = "COM1:";
  if (door.dropFileType == "PCB122") door.comPortName = "COM2:";
  PortFromName();

  SplitName();
  CloseReader(irqText, addrText, false);
}

void ReadPcboard14(const std::string& irqText, const std::string& addrText) {
  std::string rec = OpenDropRecord();

  ReadPcboardToggles(rec);
  char graphics = rec[11];
  door.graphicsMode = graphics == 'Y' ? 1 : 0;
  if (graphics == '7') door.dataBits = 7;
  double speed = TextValue(RecordText(rec, 13, 5));
  std::string connect = RecordText(rec, 18, 5);
  if (speed == 0) speed = TextValue(connect);
  door.connectBaud = DropInt32(TextValue(connect));
  door.baudRate = connect[0] == 'L' ? kLocalBaud : DropInt32(speed);
  door.userRecordNumber = RecordInt16(rec, 23);
  door.password = RecordText(rec, 40, 12);
  int16_t logon = RecordInt16(rec, 56);
  door.logonTimeText = NumberTextTrim(float(logon / 60)) + ":" + NumberTextTrim(float(logon % 60));
  door.dailyKLimit = RecordInt16(rec, 63);
  door.conferenceNumber = RecordByte(rec, 65);
  door.userName = TrimRight(RecordText(rec, 84, 25));
  door.minutesAtEntry = RecordInt16(rec, 109);
  door.nodeNumber = RecordByte(rec, 111);
  door.lastMessageRead = RecordInt32(rec, 121);
  door.comPortName = "COM" + RecordText(rec, 125, 1) + ":";
  PortFromName();

  SplitName();
  CloseReader(irqText, addrText, false);
}

void ReadDorinfo(const std::string& irqText, const std::string& addrText) {
  DropLines f = OpenDropLines(kDorinfoLines);

  door.comPort = PortDigit(f.Line(4), 4);
  // "2400 BAUD,N,8,1": the speed before the first blank, the data bits eight places after it.
  const std::string& speedLine = f.Line(5);
  size_t blank = speedLine.find(' ');
  door.baudRate = DropInt32(TextValue(speedLine.substr(0, blank)));
  if (blank != std::string::npos && blank + 8 < speedLine.size())
    door.dataBits = float(TextValue(speedLine.substr(blank + 8, 1)));
  door.firstName = f.Line(7);
  door.lastName = f.Line(8);
  door.city = f.Line(9);
  door.graphicsMode = float(f.Number(10));
  door.securityLevel = DoorInt(float(f.Number(11)));
  door.minutesAtEntry = float(f.Number(12));

  door.userName = door.firstName + " " + door.lastName;
  door.connectBaud = door.baudRate;
  if (door.baudRate == 0) {
    door.baudRate = kLocalBaud;
    door.comPort = 0;
  }
  door.pageBell = 0;
  door.callerAlarm = 0;

  CloseReader(irqText, addrText, true);
}

void ReadCallinfo(const std::string& irqText, const std::string& addrText) {
  DropLines f = OpenDropLines(kCallinfoLines);

  door.userName = f.Item(1);
  // An unknown speed code keeps the speed the door had.
  int32_t code = DropInt32(f.Number(2));
  if (code >= 0 && code < int32_t(std::size(kCallinfoSpeeds)))
    door.baudRate = kCallinfoSpeeds[code];
  door.connectBaud = door.baudRate;
  door.city = f.Line(3);
  door.securityLevel = DoorInt(float(f.Number(4)));
  door.minutesAtEntry = float(f.Number(5));
  door.graphicsMode = f.Item(6) == "COLOR" ? 1 : 0;
  door.password = f.Item(7);
  door.userRecordNumber = float(f.Number(8));
  door.minutesUsed = DoorInt(float(f.Number(9)));
  door.doorEntryTime = f.Item(10);
  door.logonTimeText = f.Item(11);
  door.conferences = f.Item(12);
  door.callinfoCount13 = DoorInt(float(f.Number(13)));
  door.callinfoReal14 = f.Number(14);
  door.dailyKLimit = f.Number(15);
  door.downloadKToday = f.Number(16);
  door.homePhone = f.Item(17);
  door.lastDateOn = f.Item(18);
  door.expertFlag = f.Item(19) == "NOVICE" ? "N" : "Y";
  door.protocol = f.Item(20);
  door.callinfoText10 = f.Item(21);
  door.timesOn = DoorInt(float(f.Number(22)));
  door.pageLength = DoorInt(float(f.Number(23)));
  door.callinfoCount24 = DoorInt(float(f.Number(24)));
  door.uploads = DoorInt(float(f.Number(25)));
  door.downloads = DoorInt(float(f.Number(26)));
  door.dataBits = f.Item(27) == "7" ? 7 : 8;
  std::string port = f.Item(29);
  door.comPort = port.empty() ? 0 : PortDigit(port, port.size());
  if (f.Item(28) == "LOCAL") {
    door.baudRate = kLocalBaud;
    door.comPort = 0;
    door.connectBaud = 0;
  }
  door.pageBell = 0;
  door.callerAlarm = 0;

  SplitName();
  CloseReader(irqText, addrText, true);
}
