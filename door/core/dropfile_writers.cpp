#include <string>
#include <vector>

#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "door/core/dropfiles.h"
#include "door/core/time_keeping.h"
#include "drivers/util/fixed_text.h"
#include "drivers/util/number_text.h"
#include "platform/machine/dos.h"

namespace {

constexpr size_t kPcboardRecord = 128;

// The old file must still hold the lines the writer takes from it; if it does not, the BBS
// changed it under the door, and the run-time error leaves it as it is.
DropLines ReadOldLines(size_t needed) {
  DropLines old(ReadDropBytes(door.dropFilePath));
  if (old.Count() < needed)
    throw pc::RuntimeError(pc::kErrInputPastEnd,
                           ShortLinesText(door.dropFilePath, old.Count(), needed));
  return old;
}

std::string ReadOldRecord() {
  std::string bytes = ReadDropBytes(door.dropFilePath);
  if (bytes.size() < kPcboardRecord)
    throw pc::RuntimeError(pc::kErrInputPastEnd,
                           ShortRecordText(door.dropFilePath, bytes.size(), kPcboardRecord));
  return bytes;
}

float MinutesLeft() {
  float minutes = 0;
  GetTimeLeft(minutes);
  return minutes;
}

const char* YesNo(float toggle) {
  return toggle == -1 ? "Y" : "N";
}

// A PCBOARD.SYS flag: the number without its leading blank, in two columns ("-1", "0 ").
void PutFlag(std::string& rec, size_t offset, float value) {
  PutRecordText(rec, offset, FixedText<2>(NumberTextTrim(value)).str());
}

// "X" wins over "N" when the sysop set both.
std::string SysopFlagText() {
  std::string text;
  if (door.sysopNextFlag == -1) text = "N";
  if (door.dosExitFlag == -1) text = "X";
  return text;
}

}  // namespace

void WriteDoorSys() {
  DropLines old = ReadOldLines(5);
  door.dataBits = float(old.Number(3));

  float minutes = MinutesLeft();
  DropTextBack out(old);
  // Port, speed and data bits are the host's own (the door may have run the port otherwise).
  out.Keep(1, 3);
  out.Number(4, door.nodeNumber);
  out.Keep(5);
  out.Choice(6, YesNo(door.displayOn), door.displayOn == -1, "Y");
  out.Choice(7, YesNo(door.printerOn), door.printerOn == -1, "Y");
  out.Choice(8, YesNo(door.pageBell), door.pageBell == -1, "Y");
  out.Choice(9, YesNo(door.callerAlarm), door.callerAlarm == -1, "Y");
  out.Item(10, door.userName);
  out.FixedLine(11, door.city);
  out.FixedItem(12, door.homePhone);
  out.FixedItem(13, door.dataPhone);
  out.FixedItem(14, door.password);
  out.Number(15, double(door.securityLevel));
  out.Number(16, double(door.timesOn));
  out.FixedItem(17, door.lastDateOn);
  out.Number(18, minutes * 60);
  out.Number(19, minutes);
  // A mode or data-bit count the line cannot say keeps the host's line 20: leaving it out
  // would move every later line up by one under the host's reader.
  std::string mode;
  if (door.graphicsMode == 1)
    mode = "GR";
  else if (door.graphicsMode == 0 && door.dataBits == 7)
    mode = "7E";
  else if (door.graphicsMode == 0 && door.dataBits == 8)
    mode = "NG";
  if (mode.empty())
    out.Keep(20);
  else
    out.Item(20, mode);
  out.Number(21, double(door.pageLength));
  out.FixedItem(22, door.expertFlag);
  out.FixedItem(23, door.conferences);
  out.Number(24, double(door.conferenceNumber));
  out.FixedItem(25, door.expirationDate);
  out.Number(26, door.userRecordNumber);
  out.FixedItem(27, door.protocol);
  out.Number(28, double(door.uploads));
  out.Number(29, double(door.downloads));
  out.Number(30, door.downloadKToday);
  out.Number(31, door.dailyKLimit);
  ReplaceDropFile(door.dropFilePath, out.Bytes());
}

void WritePcboard12() {
  std::string file = ReadOldRecord();
  PutFlag(file, 0, door.displayOn);
  PutFlag(file, 2, door.printerOn);
  PutFlag(file, 4, door.pageBell);
  PutFlag(file, 6, door.callerAlarm);
  PutRecordText(file, 8, FixedText<2>(SysopFlagText()).str());
  GetTimeLeft(door.timeLeft);
  if (door.timeLeft <= 0) door.timeLeft = 0;
  door.timeLeft += door.creditedMinutes;
  PutRecordReal4(file, 76, door.timeLeft * 60);
  ReplaceDropFile(door.dropFilePath, file);
}

void WritePcboard14() {
  std::string file = ReadOldRecord();
  int16_t credit = RecordInt16(file, 78);
  PutRecordInt32(file, 121, door.lastMessageRead);
  PutFlag(file, 4, door.pageBell);
  PutFlag(file, 6, door.callerAlarm);
  PutFlag(file, 0, door.displayOn);
  PutFlag(file, 2, door.printerOn);
  PutRecordText(file, 8, FixedText<1>(SysopFlagText()).str());
  PutRecordInt16(file, 78, DoorInt(float(credit) + door.creditedMinutes));
  PutRecordText(file, 40, door.password.str());
  ReplaceDropFile(door.dropFilePath, file);
}

void WriteDorinfo() {
  DropLines old = ReadOldLines(10);
  door.firstName = old.Line(7);
  door.graphicsMode = float(old.Number(10));

  DropTextBack out(old);
  // Lines 1-8 and 10 are the host's, or what the door just took back from them.
  out.Keep(1, 8);
  out.FixedLine(9, door.city);
  out.Keep(10);
  out.Number(11, double(door.securityLevel));
  out.Number(12, MinutesLeft());
  ReplaceDropFile(door.dropFilePath, out.Bytes());
}

void WriteCallinfo() {
  DropLines old = ReadOldLines(7);

  DropTextBack out(old);
  out.Item(1, door.userName);
  out.Keep(2);  // the speed code
  out.FixedLine(3, door.city);
  out.Number(4, double(door.securityLevel));
  out.Number(5, MinutesLeft());
  out.Choice(6, door.graphicsMode == 1 ? "COLOR" : "MONO", door.graphicsMode == 1, "COLOR");
  out.FixedItem(7, door.password);
  out.Number(8, door.userRecordNumber);
  out.Number(9, double(door.minutesUsed));
  out.FixedItem(10, door.doorEntryTime);
  out.Keep(11);
  out.FixedItem(12, door.conferences);
  out.Number(13, double(door.callinfoCount13));
  out.Number(14, door.callinfoReal14);
  out.Number(15, door.dailyKLimit);
  out.Number(16, door.downloadKToday);
  out.FixedItem(17, door.homePhone);
  out.FixedItem(18, door.lastDateOn);
  bool novice = door.expertFlag.str() == "N";
  out.Choice(19, novice ? "NOVICE" : "EXPERT", novice, "NOVICE");
  out.FixedItem(20, door.protocol);
  out.FixedItem(21, door.callinfoText10);
  out.Number(22, double(door.timesOn));
  out.Number(23, double(door.pageLength));
  out.Number(24, double(door.callinfoCount24));
  out.Number(25, double(door.uploads));
  out.Number(26, double(door.downloads));
  out.Choice(27, NumberTextTrim(door.dataBits), door.dataBits == 7, "7");
  out.Choice(28, CallerIsRemote() ? "REMOTE" : "LOCAL", !CallerIsRemote(), "LOCAL");
  // Line 29 and everything after it belong to the host; all of it goes back as it came.
  out.Keep(29);
  ReplaceDropFile(door.dropFilePath, out.Bytes());
}
