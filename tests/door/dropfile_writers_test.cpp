// Round trips of the five writers: a fixture read in, the state changed as a run changes it,
// the file written back and compared byte for byte.
#include <string>
#include <vector>

#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "door/core/dropfiles.h"
#include "platform/machine/dos.h"
#include "tests/door/dropfile_support.h"

namespace {

class DropFileWriters : public DropFileTest {
 protected:
  static std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < bytes.size()) {
      size_t end = bytes.find("\r\n", from);
      EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
      if (end == std::string::npos) break;
      lines.push_back(bytes.substr(from, end - from));
      from = end + 2;
    }
    return lines;
  }
  static std::string Int16Bytes(int16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; }
  static std::string Int32Bytes(int32_t v) {
    std::string s(4, '\0');
    PutRecordInt32(s, 0, v);
    return s;
  }
  static std::string Real4Bytes(float v) {
    std::string s(4, '\0');
    PutRecordReal4(s, 0, v);
    return s;
  }
};

// Only the lines the door changed differ (the sysop's toggles, the time left); every other
// line, the 21 after line 31 included, comes back as the host wrote it.
TEST_F(DropFileWriters, DoorSysOf52LinesComesBackWith52) {
  std::string lfOnly;
  for (char c : Fixture("DOOR.SYS"))
    if (c != '\r') lfOnly += c;
  // Whatever line ends the BBS wrote, the file comes back with CR LF.
  for (const std::string& in : {Fixture("DOOR.SYS"), lfOnly}) {
    ResetRun();
    Install("DOOR.SYS", in, "DOORSYS");
    ASSERT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), -1);
    door.printerOn = -1;  // the sysop's toggles during the run
    door.pageBell = 0;
    SetTime(12, 10, 30);
    WriteDoorSys();
    EXPECT_EQ(Installed(), Fixture("expected/DOOR.SYS"));
  }
}

TEST_F(DropFileWriters, DoorSysLine20FollowsGraphicsAndDataBits) {
  struct Case {
    const char* line3;
    const char* line20;
    const char* written20;
  };
  for (const Case& c : std::vector<Case>{
           {"8", "GR", "GR"},
           {"8", "NG", "NG"},
           {"7", "NG", "7E"},
           {"9", "NG", "NG"},  // no word for it: the host's line stays, the later lines too
       }) {
    SCOPED_TRACE(std::string(c.line3) + " " + c.line20);
    ResetRun();
    // A local caller: no port is opened with data bits of 9.
    std::string in = WithLine(Fixture("DOOR.SYS"), 1, "COM0:");
    in = WithLine(WithLine(in, 3, c.line3), 20, c.line20);
    Install("DOOR.SYS", in, "DOORSYS");
    ASSERT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), -1);
    WriteDoorSys();
    std::vector<std::string> out = Lines(Installed());
    ASSERT_EQ(out.size(), 52u);
    EXPECT_EQ(out[2], c.line3);
    EXPECT_EQ(out[19], c.written20);
    EXPECT_EQ(out[20], "23");
    EXPECT_EQ(out[30], "9999");
  }
}

// A changed value is written as the host's reader takes a number: starting with its digit or
// sign. Unchanged lines keep whatever padding the host gave them.
TEST_F(DropFileWriters, DoorSysChangedNumbersHaveNoBlanksAndUnchangedLinesKeepTheirs) {
  std::string in = WithLine(WithLine(Fixture("DOOR.SYS"), 15, " 20 "), 4, "3");
  Install("DOOR.SYS", in, "DOORSYS");
  ASSERT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), -1);
  door.uploads = -2;
  door.city = "SHELBYVILLE";
  SetTime(12, 10, 30);
  WriteDoorSys();
  std::vector<std::string> out = Lines(Installed());
  ASSERT_EQ(out.size(), 52u);
  EXPECT_EQ(out[3], "3");
  EXPECT_EQ(out[10], "SHELBYVILLE             ");  // a text field at its full width
  EXPECT_EQ(out[14], " 20 ");
  EXPECT_EQ(out[17], "1200");
  EXPECT_EQ(out[18], "20");
  EXPECT_EQ(out[27], "-2");
}

TEST_F(DropFileWriters, Pcboard12TimeLeftPlusCreditInSeconds) {
  struct Case {
    int hour, minute;
    float expectSeconds;
  };
  // Read at 12:00 with 30 minutes: the end is 12:30.
  for (const Case& c : std::vector<Case>{{12, 20, 780}, {12, 30, 180}}) {
    SCOPED_TRACE(c.minute);
    ResetRun();
    std::string in = Fixture("PCBOARD12.SYS");
    Install("PCBOARD.SYS", in, "PCB121");
    ASSERT_EQ(ExitCodeOf([] { ReadPcboard12("", ""); }), -1);
    door.displayOn = 0;
    door.printerOn = -1;
    door.sysopNextFlag = -1;
    door.dosExitFlag = -1;
    door.creditedMinutes = 3;
    SetTime(c.hour, c.minute);
    WritePcboard12();
    std::string want = WithBytes(in, 0, "0 -1-10 X ");
    want = WithBytes(want, 76, Real4Bytes(c.expectSeconds));
    EXPECT_EQ(Installed(), want);
  }
}

TEST_F(DropFileWriters, Pcboard12SysopFlagField) {
  struct Case {
    float next, exit;
    const char* field;
  };
  for (const Case& c : std::vector<Case>{{0, 0, "  "}, {-1, 0, "N "}, {0, -1, "X "}}) {
    ResetRun();
    Install("PCBOARD.SYS", WithBytes(Fixture("PCBOARD12.SYS"), 8, "X "), "PCB121");
    ASSERT_EQ(ExitCodeOf([] { ReadPcboard12("", ""); }), -1);
    door.sysopNextFlag = c.next;
    door.dosExitFlag = c.exit;
    WritePcboard12();
    EXPECT_EQ(Installed().substr(8, 2), c.field);
  }
}

TEST_F(DropFileWriters, Pcboard14CreditAddsAndTimeFieldsStay) {
  std::string in = Fixture("PCBOARD14.SYS");
  Install("PCBOARD.SYS", in, "PCB14");
  ASSERT_EQ(ExitCodeOf([] { ReadPcboard14("", ""); }), -1);
  door.creditedMinutes = 3;
  door.lastMessageRead = 200000;
  door.pageBell = 0;
  door.printerOn = -1;
  door.sysopNextFlag = -1;
  door.password = "NEWPASS";
  SetTime(12, 40);
  WritePcboard14();
  std::string want = WithBytes(in, 0, "-1-10 0 N");
  want = WithBytes(want, 40, "NEWPASS     ");
  want = WithBytes(want, 78, Int16Bytes(8));
  want = WithBytes(want, 121, Int32Bytes(200000));
  EXPECT_EQ(Installed(), want);
}

TEST_F(DropFileWriters, Pcboard14BothSysopFlagsGiveX) {
  std::string in = Fixture("PCBOARD14.SYS");
  Install("PCBOARD.SYS", in, "PCB14");
  ASSERT_EQ(ExitCodeOf([] { ReadPcboard14("", ""); }), -1);
  door.sysopNextFlag = -1;
  door.dosExitFlag = -1;
  WritePcboard14();
  EXPECT_EQ(Installed()[8], 'X');
}

TEST_F(DropFileWriters, DorinfoKeepsItsLinesAfterLine12) {
  Install("DORINFO1.DEF", Fixture("DORINFO1.DEF"), "RBBS");
  ASSERT_EQ(ExitCodeOf([] { ReadDorinfo("", ""); }), -1);
  door.graphicsMode = 0;  // replaced by the old file's value
  door.firstName = "ROBERT";
  SetTime(12, 25);
  WriteDorinfo();
  EXPECT_EQ(Installed(), Fixture("expected/DORINFO1.DEF"));
  EXPECT_EQ(door.firstName, "BOB");
  EXPECT_EQ(door.graphicsMode, 1);
}

TEST_F(DropFileWriters, CallinfoKeepsLines11And29AndAfter) {
  Install("CALLINFO.BBS", Fixture("CALLINFO.BBS"), "WILDCAT");
  ASSERT_EQ(ExitCodeOf([] { ReadCallinfo("", ""); }), -1);
  door.uploads = 5;
  SetTime(12, 5);
  WriteCallinfo();
  EXPECT_EQ(Installed(), Fixture("expected/CALLINFO.BBS"));
}

TEST_F(DropFileWriters, CallinfoOfFewerLinesGetsAnEmptyLine29) {
  Install("CALLINFO.BBS", Fixture("CALLINFO.BBS"), "WILDCAT");
  ASSERT_EQ(ExitCodeOf([] { ReadCallinfo("", ""); }), -1);
  door.baudRate = 1;
  door.expertFlag = "N";
  // The BBS left only the first lines by the time the door ends.
  WriteFile("CALLINFO.BBS", FirstLines(Fixture("CALLINFO.BBS"), 10));
  WriteCallinfo();
  std::vector<std::string> out = Lines(Installed());
  ASSERT_EQ(out.size(), 29u);
  EXPECT_EQ(out[10], "");
  EXPECT_EQ(out[18], "NOVICE");
  EXPECT_EQ(out[27], "LOCAL");
  EXPECT_EQ(out[28], "");
}

TEST_F(DropFileWriters, VanishedOrShortFileIsARunTimeErrorAndNothingIsWritten) {
  Install("DOOR.SYS", Fixture("DOOR.SYS"), "DOORSYS");
  ASSERT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), -1);
  WriteFile("DOOR.SYS", "COM1:\r\n2400\r\n");
  try {
    WriteDoorSys();
    ADD_FAILURE() << "no error";
  } catch (const pc::RuntimeError& e) {
    EXPECT_EQ(e.number(), pc::kErrInputPastEnd);
    EXPECT_NE(std::string(e.what()).find("line 3 is missing"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Installed(), "COM1:\r\n2400\r\n");

  std::remove(door.dropFilePath.c_str());
  try {
    WriteDoorSys();
    ADD_FAILURE() << "no error";
  } catch (const pc::RuntimeError& e) {
    EXPECT_EQ(e.number(), pc::kErrFileNotFound);
  }
  EXPECT_FALSE(pc::DosFileExists(door.dropFilePath));
}

}  // namespace
