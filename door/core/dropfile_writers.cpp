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
  std::string port = old.Item(1);
  int32_t speed = DropInt32(old.Number(2));
  door.dataBits = float(old.Number(3));
  std::string locked = old.Item(5);

  float minutes = MinutesLeft();
  DropTextOut out;
  out.Text(port);
  out.Number(double(speed));
  out.Number(door.dataBits);
  out.Number(door.nodeNumber);
  out.Text(locked);
  out.Text(YesNo(door.displayOn));
  out.Text(YesNo(door.printerOn));
  out.Text(YesNo(door.pageBell));
  out.Text(YesNo(door.callerAlarm));
  out.Text(door.userName);
  out.Text(door.city);
  out.Text(door.homePhone);
  out.Text(door.dataPhone);
  out.Text(door.password);
  out.Number(double(door.securityLevel));
  out.Number(double(door.timesOn));
  out.Text(door.lastDateOn);
  out.Number(minutes * 60);
  out.Number(minutes);
  // Any other mode or data-bit count has no line 20 at all; the lines below move up.
  if (door.graphicsMode == 1)
    out.Text("GR");
  else if (door.graphicsMode == 0 && door.dataBits == 7)
    out.Text("7E");
  else if (door.graphicsMode == 0 && door.dataBits == 8)
    out.Text("NG");
  out.Number(double(door.pageLength));
  out.Text(door.expertFlag);
  out.Text(door.conferences);
  out.Number(double(door.conferenceNumber));
  out.Text(door.expirationDate);
  out.Number(door.userRecordNumber);
  out.Text(door.protocol);
  out.Number(double(door.uploads));
  out.Number(double(door.downloads));
  out.Number(door.downloadKToday);
  out.Number(door.dailyKLimit);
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
  float line6 = float(old.Number(6));
  door.firstName = old.Line(7);
  door.graphicsMode = float(old.Number(10));

  DropTextOut out;
  for (size_t n = 1; n <= 5; ++n) out.Text(old.Line(n));
  out.Number(line6);
  out.Text(door.firstName);
  out.Text(old.Line(8));
  out.Text(door.city);
  out.Number(door.graphicsMode);
  out.Number(double(door.securityLevel));
  out.Number(MinutesLeft());
  ReplaceDropFile(door.dropFilePath, out.Bytes());
}

void WriteCallinfo() {
  DropLines old = ReadOldLines(7);
  float speedCode = float(old.Number(2));

  DropTextOut out;
  out.Text(door.userName);
  out.Number(speedCode);
  out.Text(door.city);
  out.Number(double(door.securityLevel));
  out.Number(MinutesLeft());
  out.Text(door.graphicsMode == 1 ? "COLOR" : "MONO");
  out.Text(door.password);
  out.Number(door.userRecordNumber);
  out.Number(double(door.minutesUsed));
  out.Text(door.doorEntryTime);
  out.Text(old.Line(11));
  out.Text(door.conferences);
  out.Number(double(door.callinfoCount13));
  out.Number(door.callinfoReal14);
  out.Number(door.dailyKLimit);
  out.Number(door.downloadKToday);
  out.Text(door.homePhone);
  out.Text(door.lastDateOn);
  out.Text(door.expertFlag.str() == "N" ? "NOVICE" : "EXPERT");
  out.Text(door.protocol);
  out.Text(door.callinfoText10);
  out.Number(double(door.timesOn));
  out.Number(double(door.pageLength));
  out.Number(double(door.callinfoCount24));
  out.Number(double(door.uploads));
  out.Number(double(door.downloads));
  out.Text(NumberText(door.dataBits));
  out.Text(CallerIsRemote() ? "REMOTE" : "LOCAL");
  // Line 29 and everything after it belong to the BBS; all of it goes back as it came.
  out.Text(old.Line(29));
  for (size_t n = 30; n <= old.Count(); ++n) out.Text(old.Line(n));
  ReplaceDropFile(door.dropFilePath, out.Bytes());
}
