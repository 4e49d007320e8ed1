// The one record of everything the door knows about its configuration, line, caller and time.
#pragma once
#include <cstdint>
#include <string>

#include "drivers/util/fixed_text.h"

struct DoorState {
  // Door configuration and run settings.
  std::string dropFilePath;
  std::string boardName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::string sysopName;
  std::string dropFileType;
  std::string commandTail;
  float networkMode = 0;  // 1: files are shared (SHARE loaded, or NETWORK), else 0
  int32_t lockedBaud = 0;
  // The LOCAL switch was on the command line: the sysop is at the door's own terminal. A drop
  // file alone never says so, since on Linux its "local" caller is the host's caller.
  bool localSwitch = false;
  std::string doorName;
  std::string doorVersion;
  uint16_t videoSegment = 0;
  int16_t currentWindow = 0;
  float exitCode = 0;
  float highlightColor = 0;
  float currentFore = 0;
  float currentBack = 0;
  float oneValue = 0;
  float zeroValue = 0;
  float minusOneValue = 0;
  std::string chatCharSet;
  float localEchoOff = 0;  // 1: plain text is not shown locally; 0 shows it
  FixedText<5> doorEntryTime;

  // Connection. Every pass of a wait reads the first fields and the carrier test's option
  // together: they share a cache line.
  alignas(64) int32_t baudRate = 0;
  int32_t connectBaud = 0;
  float comPort = 0;
  float dataBits = 0;
  float clearMode = 0;      // how the caller's screen clears: 0 form feed, 1 ANSI sequences
  float carrierLost = 0;    // 1 once the carrier dropped (else the driver's last error, 0)
  float ignoreCarrier = 0;  // on is 1: the carrier is not tested
  std::string comPortName;

  // Caller and time.
  std::string userName;
  std::string firstName;
  std::string lastName;
  float graphicsMode = 0;  // 0 plain text, 1 ANSI, 2 AVATAR
  float isSysop = 0;       // 1: the caller is the sysop
  float nodeNumber = 0;
  float userRecordNumber = 0;
  float minutesAtEntry = 0;
  float endMinute = 0;
  float timeLeft = 0;
  float creditedMinutes = 0;
  std::string timeOnText;
  // Toggles of the drop file and the sysop keys: on is -1, off 0.
  float displayOn = 0;      // on is -1
  float printerOn = 0;      // on is -1
  float pageBell = 0;       // on is -1
  float callerAlarm = 0;    // on is -1
  float sysopNextFlag = 0;  // on is -1
  float dosExitFlag = 0;    // on is -1
  std::string specialName;
  std::string specialArg;
  std::string specialResult;
  float centerColumn = 0;
  float lineCount = 0;
  std::string timeCheckFlag;  // "N": the next DoorPrint skips its time check

  // Options and state of the caller input and output routines. A key's round reads the answer
  // and the options of the input first, together on two cache lines.
  alignas(64) std::string lastInput;
  std::string inputCharSet;
  std::string echoMask;
  float inputTimeoutSeconds = 0;
  float upperCaseInput = 0;    // on is 1
  float plainKeysOnly = 0;     // on is 1
  float echoOff = 0;           // on is any value but 0 (set as 1)
  float skipInputLineEnd = 0;  // on is 1, for one DoorInput
  float lastTimeWarning = 0;   // the minutes of the warning given last; 99 once time is up
  float blinkFlag = 0;         // on is 1
  float reverseFlag = 0;       // on is 1
  float pauseMode = 0;         // at a full page: 0 none, 1 the More prompt, 2 the key pause
  float noAbortKeys = 0;       // on is 1

  // Caller record fields passed through from the drop file.
  FixedText<24> city;
  FixedText<12> password;
  FixedText<13> dataPhone;
  FixedText<13> homePhone;
  FixedText<20> lastDateOn;
  FixedText<1> expertFlag;
  FixedText<5> protocol;
  FixedText<10> callinfoText10;
  int16_t securityLevel = 0;
  int16_t timesOn = 0;
  int16_t pageLength = 0;
  int16_t uploads = 0;
  int16_t downloads = 0;
  int16_t minutesUsed = 0;
  FixedText<50> conferences;
  double downloadKToday = 0;
  FixedText<5> logonTimeText;
  int16_t conferenceNumber = 0;
  int32_t lastMessageRead = 0;
  int16_t callinfoCount13 = 0;
  int16_t callinfoCount24 = 0;
  double callinfoReal14 = 0;
  double dailyKLimit = 0;
  FixedText<10> expirationDate;
  double bytesLeft = 0;
  double uploadBytes = 0;
  FixedText<5> lastTimeOn;
  FixedText<20> expireText;
};

// The single instance every module reaches directly.
extern DoorState& door;

// A baud rate of 1 is the door's mark of a caller at the local keyboard, with no line at all.
constexpr int32_t kLocalBaud = 1;
// Exit statuses, for the BBS and for scripts. A served caller leaves with exitCode: 0 as the
// BBS expects, the drop file written back.
constexpr int kExitServed = 0;
// The door could not start (a missing or short file, a line that cannot be opened, too few
// file handles); the drop file is as the BBS wrote it.
constexpr int kExitStartupFailed = 1;
// An internal error ended the call, or the door failed while closing (the drop file could not
// be written back): the door ends and the log says why.
constexpr int kExitInternalError = 2;

inline bool CallerIsRemote() {
  return door.baudRate != kLocalBaud;
}

// Back to the empty record of program start; for tests.
void ResetDoorState();

// A door number as the 16-bit integer the drivers take: rounded to the nearest whole number
// (halves to even, as the door's integer conversion does), saturated at the int16 range.
int16_t DoorInt(float value);
