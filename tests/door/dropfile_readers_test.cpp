// The six drop-file readers: each fixture file and the DoorState fields it yields, then the
// odd files BBS packages write, as tables of line (or byte) edits and the fields that change.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "door/core/door_state.h"
#include "door/core/dropfiles.h"
#include "door/core/startup.h"
#include "platform/machine/bios.h"
#include "tests/door/dropfile_support.h"

namespace {

struct LineEdit {
  size_t line;
  std::string text;
};

struct ByteEdit {
  size_t offset;
  std::string bytes;
};

struct TextCase {
  const char* what;
  std::vector<LineEdit> edits;
  FieldTable want;
  int exitCode = -1;  // -1: the reader returned
};

struct RecordCase {
  const char* what;
  std::vector<ByteEdit> edits;
  FieldTable want;
};

using Reader = void (*)(const std::string&, const std::string&);

class DropFileReaders : public DropFileTest {
 protected:
  int ReadText(const std::string& name, const std::string& type, Reader reader,
               const std::vector<LineEdit>& edits = {}) {
    std::string bytes = Fixture(name);
    for (const LineEdit& e : edits) bytes = WithLine(bytes, e.line, e.text);
    Install(name, bytes, type);
    return ExitCodeOf([reader] { reader("", ""); });
  }

  int ReadRecord(const std::string& fixture, const std::string& type, Reader reader,
                 const std::vector<ByteEdit>& edits = {}) {
    std::string rec = Fixture(fixture);
    for (const ByteEdit& e : edits) rec = WithBytes(rec, e.offset, e.bytes);
    Install("PCBOARD.SYS", rec, type);
    return ExitCodeOf([reader] { reader("", ""); });
  }

  void RunTextCases(const std::string& name, const std::string& type, Reader reader,
                    const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
      SCOPED_TRACE(c.what);
      ResetRun();
      ASSERT_EQ(ReadText(name, type, reader, c.edits), c.exitCode);
      ExpectFields(c.want);
    }
  }

  void RunRecordCases(const std::string& fixture, const std::string& type, Reader reader,
                      const std::vector<RecordCase>& cases) {
    for (const RecordCase& c : cases) {
      SCOPED_TRACE(c.what);
      ResetRun();
      ASSERT_EQ(ReadRecord(fixture, type, reader, c.edits), -1);
      ExpectFields(c.want);
    }
  }
};

TEST_F(DropFileReaders, DoorSysFixtureFields) {
  ASSERT_EQ(ReadText("DOOR.SYS", "DOORSYS", ReadDoorSys), -1);
  ExpectFields({
      {"sysopName", "SAM SYSOP"},
      {"baudRate", "2400"},
      {"connectBaud", "2400"},
      {"comPort", "1"},
      {"dataBits", "8"},
      {"nodeNumber", "3"},
      {"displayOn", "-1"},
      {"printerOn", "0"},
      {"pageBell", "-1"},
      {"callerAlarm", "0"},
      {"userName", "JANE DOE"},
      {"firstName", "JANE"},
      {"lastName", "DOE"},
      {"city", "SPRINGFIELD, IL         "},
      {"homePhone", "217-555-0101 "},
      {"dataPhone", "217-555-0199 "},
      {"password", "SECRET      "},
      {"securityLevel", "20"},
      {"timesOn", "145"},
      {"lastDateOn", "12/20/26            "},
      {"minutesAtEntry", "30"},
      {"graphicsMode", "1"},
      {"pageLength", "23"},
      {"expertFlag", "N"},
      {"conferences", "ABCDEFG" + std::string(43, ' ')},
      {"conferenceNumber", "1"},
      {"expirationDate", "12/31/27  "},
      {"userRecordNumber", "77"},
      {"protocol", "Z    "},
      {"uploads", "12"},
      {"downloads", "34"},
      {"downloadKToday", "120"},
      {"dailyKLimit", "9999"},
      {"endMinute", "750"},
      {"timeLeft", "30"},
      {"timeOnText", "12:00"},
      {"isSysop", "0"},
      {"localEchoOff", "0"},
      {"currentFore", "7"},
  });
}

TEST_F(DropFileReaders, DoorSysEdgeCases) {
  RunTextCases(
      "DOOR.SYS", "DOORSYS", ReadDoorSys,
      {
          {"COM0: makes the caller local and keeps the speed for the write-back",
           {{1, "COM0:"}},
           {{"baudRate", "1"}, {"comPort", "0"}, {"connectBaud", "2400"}}},
          {"COM1 without its colon", {{1, "COM1"}}, {{"baudRate", "2400"}, {"comPort", "1"}}},
          {"locked port line 5", {{5, "Y"}}, {{"baudRate", "19200"}, {"connectBaud", "2400"}}},
          {"locked port with a leading blank", {{5, " Y"}}, {{"baudRate", "19200"}}},
          {"locked port does not matter for a local caller",
           {{1, "COM0:"}, {5, "Y"}},
           {{"baudRate", "1"}}},
          {"line 2 holding the port speed stays when the port is locked",
           {{2, "38400"}, {5, "Y"}},
           {{"baudRate", "38400"}, {"connectBaud", "38400"}}},
          {"a port speed above 16 bits", {{2, "115200"}}, {{"baudRate", "115200"}}},
          {"single-word name leaves the last name empty",
           {{10, "CHER"}},
           {{"firstName", "CHER"}, {"lastName", ""}}},
          {"the sysop by full name", {{10, "SAM SYSOP"}}, {{"isSysop", "1"}}},
          {"the sysop's name in other letters is not the sysop",
           {{10, "Sam Sysop"}},
           {{"isSysop", "0"}}},
          {"first name Sysop", {{10, "Sysop JONES"}}, {{"isSysop", "1"}}},
          {"plain text caller", {{20, "NG"}}, {{"graphicsMode", "0"}}},
          {"a name item ends at a comma", {{10, "DOE, JANE"}}, {{"userName", "DOE"}}},
          {"numbers that are not numbers count as 0",
           {{15, "N/A"}, {19, ""}, {26, "x12"}},
           {{"securityLevel", "0"}, {"minutesAtEntry", "0"}, {"userRecordNumber", "0"}}},
          {"a 16-bit count beyond its range is held at the limit",
           {{16, "99999"}},
           {{"timesOn", "32767"}}},
          {"a long city is cut to its field",
           {{11, std::string(30, 'C')}},
           {{"city", std::string(24, 'C')}}},
      });
}

TEST_F(DropFileReaders, DoorSysWithLineFeedsOnlyReadsTheSame) {
  std::string bytes = Fixture("DOOR.SYS");
  std::string lf;
  for (char c : bytes)
    if (c != '\r') lf += c;
  Install("DOOR.SYS", lf, "DOORSYS");
  ASSERT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), -1);
  ExpectFields({{"baudRate", "2400"},
                {"city", "SPRINGFIELD, IL         "},
                {"userName", "JANE DOE"},
                {"dailyKLimit", "9999"}});
}

TEST_F(DropFileReaders, TimeBudgetAcrossMidnight) {
  SetTime(23, 50);
  ASSERT_EQ(ReadText("DOOR.SYS", "DOORSYS", ReadDoorSys), -1);
  ExpectFields({{"endMinute", "20"}, {"timeLeft", "30"}, {"timeOnText", "23:50"}});
}

TEST_F(DropFileReaders, Pcboard12FixtureFields) {
  ASSERT_EQ(ReadRecord("PCBOARD12.SYS", "PCB121", ReadPcboard12), -1);
  ExpectFields({
      {"displayOn", "-1"},        {"printerOn", "0"},       {"pageBell", "-1"},
      {"callerAlarm", "0"},       {"sysopNextFlag", "0"},   {"dosExitFlag", "0"},
      {"baudRate", "2400"},       {"connectBaud", "2400"},  {"userName", "JOHN SMITH"},
      {"firstName", "JOHN"},      {"lastName", "SMITH"},    {"graphicsMode", "1"},
      {"userRecordNumber", "42"}, {"minutesAtEntry", "30"}, {"comPortName", "COM1:"},
      {"comPort", "1"},           {"nodeNumber", "0"},      {"dataBits", "8"},
      {"endMinute", "750"},
  });
}

TEST_F(DropFileReaders, Pcboard12EdgeCases) {
  RunRecordCases(
      "PCBOARD12.SYS", "PCB121", ReadPcboard12,
      {
          {"local speed text", {{10, "Loca"}}, {{"baudRate", "1"}, {"connectBaud", "0"}}},
          {"sysop wants the node next", {{8, "N "}}, {{"sysopNextFlag", "-1"}}},
          {"exit to DOS after the call", {{8, "X "}}, {{"dosExitFlag", "-1"}}},
          {"plain text", {{56, "N "}}, {{"graphicsMode", "0"}}},
          {"seconds left cut to whole minutes",
           {{76, std::string("\x00\x60\xe8\x44", 4)}},  // 1859.0 seconds
           {{"minutesAtEntry", "30"}}},
      });
  ResetRun();
  ASSERT_EQ(ReadRecord("PCBOARD12.SYS", "PCB122", ReadPcboard12), -1);
  ExpectFields({{"comPortName", "COM2:"}, {"comPort", "2"}});
}

TEST_F(DropFileReaders, Pcboard14FixtureFields) {
  ASSERT_EQ(ReadRecord("PCBOARD14.SYS", "PCB14", ReadPcboard14), -1);
  ExpectFields({
      {"displayOn", "-1"},
      {"printerOn", "0"},
      {"pageBell", "-1"},
      {"callerAlarm", "0"},
      {"sysopNextFlag", "0"},
      {"dosExitFlag", "0"},
      {"graphicsMode", "1"},
      {"dataBits", "8"},
      {"baudRate", "38400"},
      {"connectBaud", "9600"},
      {"userRecordNumber", "1234"},
      {"password", "TOPSECRET   "},
      {"logonTimeText", "10:5 "},
      {"dailyKLimit", "500"},
      {"conferenceNumber", "3"},
      {"userName", "ALICE WONDER"},
      {"firstName", "ALICE"},
      {"lastName", "WONDER"},
      {"minutesAtEntry", "45"},
      {"nodeNumber", "2"},
      {"lastMessageRead", "123456"},
      {"comPortName", "COM1:"},
      {"comPort", "1"},
      {"endMinute", "765"},
      {"timeLeft", "45"},
  });
}

TEST_F(DropFileReaders, Pcboard14EdgeCases) {
  RunRecordCases(
      "PCBOARD14.SYS", "PCB14", ReadPcboard14,
      {
          {"Local at offset 18", {{18, "Local"}}, {{"baudRate", "1"}, {"connectBaud", "0"}}},
          {"DTE speed 0 runs the port at the connect speed",
           {{13, "0    "}},
           {{"baudRate", "9600"}, {"connectBaud", "9600"}}},
          {"graphics byte 7", {{11, "7"}}, {{"graphicsMode", "0"}, {"dataBits", "7"}}},
          {"graphics byte N", {{11, "N"}}, {{"graphicsMode", "0"}, {"dataBits", "8"}}},
          {"port digit 0 is no port",
           {{125, "0"}},
           {{"comPortName", "COM0:"}, {"baudRate", "1"}, {"comPort", "0"}}},
          {"blank port digit is no port",
           {{125, " "}},
           {{"comPortName", "COM :"}, {"baudRate", "1"}, {"comPort", "0"}}},
          {"port 2", {{125, "2"}}, {{"comPortName", "COM2:"}, {"comPort", "2"}}},
          {"sysop flag N", {{8, "N"}}, {{"sysopNextFlag", "-1"}, {"dosExitFlag", "0"}}},
          {"sysop flag X", {{8, "X"}}, {{"sysopNextFlag", "0"}, {"dosExitFlag", "-1"}}},
          {"log-on at midnight", {{56, std::string("\0\0", 2)}}, {{"logonTimeText", "0:0  "}}},
          {"node and conference are byte codes",
           {{65, "\xff"}, {111, "\x80"}},
           {{"conferenceNumber", "255"}, {"nodeNumber", "128"}}},
          {"the sysop by full name",
           {{84, "SAM SYSOP" + std::string(16, ' ')}},
           {{"isSysop", "1"}, {"userName", "SAM SYSOP"}}},
      });
}

// What a format does not carry keeps the characters of code 0 a fixed-width field starts with.
TEST_F(DropFileReaders, FixedWidthFieldsAReaderLeavesKeepCodeZero) {
  auto zeros = [](size_t n) { return std::string(n, '\0'); };
  struct Case {
    const char* what;
    std::function<int()> read;
    FieldTable want;
  };
  const std::vector<Case> cases = {
      {"PCBOARD.SYS 14.x",
       [&] { return ReadRecord("PCBOARD14.SYS", "PCB14", ReadPcboard14); },
       {{"city", zeros(24)},
        {"dataPhone", zeros(13)},
        {"homePhone", zeros(13)},
        {"lastDateOn", zeros(20)},
        {"expertFlag", zeros(1)},
        {"conferences", zeros(50)},
        {"password", "TOPSECRET   "}}},
      {"DORINFO1.DEF",
       [&] { return ReadText("DORINFO1.DEF", "RBBS", ReadDorinfo); },
       {{"city", "RIVERTON, WY            "},
        {"homePhone", zeros(13)},
        {"password", zeros(12)},
        {"protocol", zeros(5)}}},
      {"CALLINFO.BBS",
       [&] { return ReadText("CALLINFO.BBS", "WILDCAT", ReadCallinfo); },
       {{"dataPhone", zeros(13)}, {"expirationDate", zeros(10)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRun();
    ASSERT_EQ(c.read(), -1);
    ExpectFields(c.want);
    EXPECT_EQ(door.lastTimeOn.str(), zeros(5));
    EXPECT_EQ(door.expireText.str(), zeros(20));
  }
}

TEST_F(DropFileReaders, DorinfoFixtureFields) {
  ASSERT_EQ(ReadText("DORINFO1.DEF", "RBBS", ReadDorinfo), -1);
  ExpectFields({
      {"comPort", "2"},
      {"baudRate", "9600"},
      {"connectBaud", "9600"},
      {"dataBits", "8"},
      {"firstName", "BOB"},
      {"lastName", "JONES"},
      {"userName", "BOB JONES"},
      {"city", "RIVERTON, WY            "},
      {"graphicsMode", "1"},
      {"securityLevel", "50"},
      {"minutesAtEntry", "40"},
      {"nodeNumber", "1"},
      {"pageBell", "0"},
      {"callerAlarm", "0"},
      {"endMinute", "760"},
  });
}

TEST_F(DropFileReaders, DorinfoEdgeCases) {
  RunTextCases(
      "DORINFO1.DEF", "RBBS", ReadDorinfo,
      {
          {"speed 0 is a local caller",
           {{5, "0 BAUD,N,8,1"}},
           {{"baudRate", "1"}, {"comPort", "0"}, {"connectBaud", "0"}, {"dataBits", "8"}}},
          {"seven data bits", {{5, "2400 BAUD,E,7,1"}}, {{"dataBits", "7"}}},
          {"a speed line without its blank keeps 8 data bits",
           {{5, "19200"}},
           {{"baudRate", "19200"}, {"dataBits", "8"}}},
          {"graphics 0", {{10, "0"}}, {{"graphicsMode", "0"}}},
          {"the sysop by first and last name", {{7, "SAM"}, {8, "SYSOP"}}, {{"isSysop", "1"}}},
      });
}

TEST_F(DropFileReaders, CallinfoFixtureFields) {
  ASSERT_EQ(ReadText("CALLINFO.BBS", "WILDCAT", ReadCallinfo), -1);
  ExpectFields({
      {"userName", "MARY ANN SMITH"},
      {"firstName", "MARY"},
      {"lastName", "ANN SMITH"},
      {"baudRate", "9600"},
      {"connectBaud", "9600"},
      {"city", "LAKEVIEW, OR            "},
      {"securityLevel", "30"},
      {"minutesAtEntry", "25"},
      {"graphicsMode", "1"},
      {"password", "PASSWORD1   "},
      {"userRecordNumber", "17"},
      {"minutesUsed", "5"},
      {"doorEntryTime", "11:30"},
      {"logonTimeText", "11:25"},
      {"conferences", "ABC" + std::string(47, ' ')},
      {"callinfoCount13", "2"},
      {"callinfoReal14", "1.5"},
      {"dailyKLimit", "2000"},
      {"downloadKToday", "100"},
      {"homePhone", "541-555-0111 "},
      {"lastDateOn", "12/21/26            "},
      {"expertFlag", "Y"},
      {"protocol", "Z    "},
      {"callinfoText10", "SOMETHING1"},
      {"timesOn", "88"},
      {"pageLength", "24"},
      {"callinfoCount24", "6"},
      {"uploads", "4"},
      {"downloads", "9"},
      {"dataBits", "8"},
      {"comPort", "1"},
      {"nodeNumber", "1"},
      {"pageBell", "0"},
      {"callerAlarm", "0"},
      {"endMinute", "745"},
  });
}

TEST_F(DropFileReaders, CallinfoEdgeCases) {
  RunTextCases(
      "CALLINFO.BBS", "WILDCAT", ReadCallinfo,
      {
          {"speed code 5", {{2, "5"}}, {{"baudRate", "38400"}, {"connectBaud", "38400"}}},
          {"speed code 9 keeps the speed the door had: 0, which no port opens at",
           {{2, "9"}},
           {{"baudRate", "0"}, {"connectBaud", "0"}},
           kExitStartupFailed},
          {"speed code 9 of a local caller", {{2, "9"}, {28, "LOCAL"}}, {{"baudRate", "1"}}},
          {"LOCAL on line 28",
           {{28, "LOCAL"}},
           {{"baudRate", "1"}, {"comPort", "0"}, {"connectBaud", "0"}}},
          {"port from the last character of line 29", {{29, "COM2"}}, {{"comPort", "2"}}},
          {"empty port line: no port to open", {{29, ""}}, {{"comPort", "0"}}, kExitStartupFailed},
          {"novice", {{19, "NOVICE"}}, {{"expertFlag", "N"}}},
          {"seven data bits", {{27, "7"}}, {{"dataBits", "7"}}},
          {"mono", {{6, "MONO"}}, {{"graphicsMode", "0"}}},
      });
}

TEST_F(DropFileReaders, ShortTextFilesNameFileAndLineAndKeepTheFile) {
  struct Short {
    const char* name;
    const char* type;
    Reader reader;
    size_t keep;
    const char* missing;
  };
  for (const Short& s : std::vector<Short>{
           {"DOOR.SYS", "DOORSYS", ReadDoorSys, 20, "line 21 is missing"},
           {"DORINFO1.DEF", "RBBS", ReadDorinfo, 11, "line 12 is missing"},
           {"CALLINFO.BBS", "WILDCAT", ReadCallinfo, 0, "line 1 is missing"},
       }) {
    SCOPED_TRACE(s.name);
    ResetRun();
    std::string bytes = FirstLines(Fixture(s.name), s.keep);
    std::string path = Install(s.name, bytes, s.type);
    testing::internal::CaptureStderr();
    int code = ExitCodeOf([&] { s.reader("", ""); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find(s.missing), std::string::npos) << err;
    std::string screen = RowText(1) + RowText(2) + RowText(3);
    EXPECT_NE(screen.find(s.missing), std::string::npos) << screen;
    EXPECT_EQ(Installed(), bytes);
    EXPECT_EQ(door.baudRate, 0) << "the port must not be opened";
  }
}

TEST_F(DropFileReaders, ShortPcboardRecordNamesTheOffset) {
  std::string rec = Fixture("PCBOARD14.SYS").substr(0, 100);
  std::string path = Install("PCBOARD.SYS", rec, "PCB14");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitCodeOf([] { ReadPcboard14("", ""); }), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(path), std::string::npos) << err;
  EXPECT_NE(err.find("offset 100"), std::string::npos) << err;
  EXPECT_EQ(Installed(), rec);
}

TEST_F(DropFileReaders, MissingDropFileEndsWithTheRedLine) {
  door.dropFilePath = Dir() + "/DOOR.SYS";
  door.dropFileType = "DOORSYS";
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), kExitStartupFailed);
  std::string err = testing::internal::GetCapturedStderr();
  std::string want = "Could not find ( " + door.dropFilePath + " )!";
  // Then the format it was read as, and why.
  EXPECT_EQ(err.rfind(want + "\nRead as DOOR.SYS, by default: ", 0), 0u) << err;
  EXPECT_EQ(RowText(1, 1, int(want.size())), want);
  EXPECT_EQ(AttrAt(1, 1), 0x0C);
  EXPECT_EQ(door.baudRate, 0);
}

class LocalLogin : public DropFileTest {
 protected:
  void SetUp() override {
    DropFileTest::SetUp();
    StartupDefaults();
  }
  // What start-up has set by the time it calls the reader.
  static void StartupDefaults() {
    for (int c = 1; c <= 255; ++c) door.inputCharSet += char(c);
    door.inputTimeoutSeconds = 300;
    door.highlightColor = 11;
    door.timeCheckFlag = "Y";
  }
};

TEST_F(LocalLogin, NameInSmallLettersBecomesCapitalsAndYGivesAnsi) {
  Type("jane doe\ry\r");
  ASSERT_EQ(ExitCodeOf([] { ReadLocalLogin(); }), -1);
  ExpectFields({
      {"userName", "JANE DOE"},  {"firstName", "JANE"},
      {"lastName", "DOE"},       {"graphicsMode", "1"},
      {"baudRate", "1"},         {"connectBaud", "0"},
      {"comPort", "0"},          {"password", "LOCALONLY   "},
      {"dailyKLimit", "999"},    {"logonTimeText", "12:00"},
      {"minutesAtEntry", "500"}, {"endMinute", "1220"},
      {"nodeNumber", "1"},       {"pageBell", "-1"},
      {"callerAlarm", "-1"},     {"displayOn", "0"},
      {"printerOn", "0"},        {"isSysop", "0"},
      {"currentFore", "7"},
  });
  EXPECT_EQ(RowText(14, 1, 36), "Please enter your full complete name");
  EXPECT_EQ(RowText(10, 1, 31), "Do you want ANSI graphics (Y/N)");
}

TEST_F(LocalLogin, SysopAnsweringNoAroundMidnight) {
  // Before the budget is known the prompts must neither warn nor end the login.
  struct Case {
    int hour, minute;
    int endMinute;
  };
  for (const Case& c : std::vector<Case>{{23, 59, 23 * 60 + 59 + 500 - 1440}, {0, 0, 500}}) {
    SCOPED_TRACE(c.hour);
    ResetRun();
    StartupDefaults();
    SetTime(c.hour, c.minute);
    Type("sam sysop\rn\r");
    ASSERT_EQ(ExitCodeOf([] { ReadLocalLogin(); }), -1);
    ExpectFields({{"userName", "SAM SYSOP"},
                  {"isSysop", "1"},
                  {"graphicsMode", "0"},
                  {"endMinute", std::to_string(c.endMinute)}});
    for (int row = 1; row <= 23; ++row)
      EXPECT_EQ(RowText(row).find("remaining"), std::string::npos);
  }
}

}  // namespace

namespace {

TEST_F(DropFileReaders, SampleInstallationDropFilesAllRead) {
  struct Sample {
    const char* path;
    const char* type;
    Reader reader;
  };
  for (const Sample& s : std::vector<Sample>{
           {"DOOR.SYS", "DOORSYS", ReadDoorSys},
           {"PCBOARD.SYS", "PCB14", ReadPcboard14},
           {"pcb12/PCBOARD.SYS", "PCB121", ReadPcboard12},
           {"DORINFO1.DEF", "RBBS", ReadDorinfo},
           {"CALLINFO.BBS", "WILDCAT", ReadCallinfo},
       }) {
    SCOPED_TRACE(s.path);
    ResetRun();
    std::ifstream in(SourceDir() + "/samples/dropfiles/" + s.path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Install("DROP", bytes.str(), s.type);
    ASSERT_EQ(ExitCodeOf([&] { s.reader("", ""); }), -1);
    ExpectFields({{"userName", "PAT MORGAN"}, {"comPort", "1"}, {"minutesAtEntry", "60"}});
    EXPECT_NE(door.baudRate, 1);
  }
}

}  // namespace
