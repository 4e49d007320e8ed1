#include "door/io/macros.h"

#include <cmath>

#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/core/time_keeping.h"
#include "door/io/output.h"
#include "door/io/screen.h"
#include "door/io/special.h"
#include "drivers/util/number_text.h"
#include "platform/machine/clock.h"

namespace {

std::string MinutesLeftText() {
  float minutes = 0;
  GetTimeLeft(minutes);
  return NumberText(minutes);
}

std::string FirstNameProper() {
  // A caller without a first name would otherwise be shown whatever the last special
  // function left behind.
  door.specialResult.clear();
  door.specialName = "NAME";
  door.specialArg = door.firstName;
  SpecialFunction();
  return door.specialResult;
}

void RunSpecial(const char* word) {
  door.specialName = word;
  SpecialFunction();
}

}  // namespace

std::string ExpandMacro(const std::string& name) {
  if (name.size() < 2 || name.front() != '@' || name.back() != '@') return {};
  const std::string key = name.substr(1, name.size() - 2);

  if (key == "BYTESLEFT") return NumberText(door.bytesLeft);
  if (key == "BYTELIMIT") return NumberText(door.dailyKLimit);
  if (key == "CITY") return door.city.str();
  if (key == "DATAPHONE") return door.dataPhone.str();
  if (key == "DLBYTES") return NumberText(door.downloadKToday);
  if (key == "DLFILES") return NumberText(float(door.downloads));
  if (key == "EXPDATE") return door.expireText.str();
  if (key == "FIRST") return FirstNameProper();
  if (key == "FIRSTU") return door.firstName;
  if (key == "HOMEPHONE") return door.homePhone.str();
  if (key == "KBLEFT") return NumberText(std::floor(door.bytesLeft / 1024));
  if (key == "LASTDATEON") return door.lastDateOn.str();
  if (key == "LASTTIMEON") return door.lastTimeOn.str();
  if (key == "MINLEFT") return MinutesLeftText();
  if (key == "NUMTIMESON") return NumberText(float(door.timesOn));
  if (key == "SECURITY") return NumberText(float(door.securityLevel));
  if (key == "TIMELEFT") return MinutesLeftText();
  if (key == "UPBYTES") return NumberText(door.uploadBytes);
  if (key == "UPFILES") return NumberText(float(door.uploads));
  if (key == "USER") return door.userName;
  if (key == "BOARDNAME") return door.boardName;
  if (key == "NODE") return NumberText(door.nodeNumber);
  if (key == "SYSDATE") return pc::ClockDateText();
  if (key == "SYSTIME") return pc::ClockHourMinute();
  if (key == "BEEP") {
    DoorBeep();
  } else if (key == "CLS") {
    ClearScreen();
  } else if (key == "MORE") {
    RunSpecial("MORE");
  } else if (key == "WAIT") {
    RunSpecial("PRES");
  }
  return {};
}
