#include "door/io/macros.h"

#include <gtest/gtest.h>

#include "door/core/door_state.h"
#include "door/io/output.h"
#include "tests/door/input_fixture.h"

namespace {

class MacrosTest : public InputFixture {};

TEST_F(MacrosTest, ValuesOfTheTable) {
  SetTimeLeft(25);
  door.nodeNumber = 1;
  door.userName = "JOHN O'BRIEN";
  door.firstName = "JOHN";
  door.boardName = "THE BOARD";
  door.city = std::string("SPRINGTOWN");
  door.dataPhone = std::string("555-0100");
  door.homePhone = std::string("555-0199");
  door.lastDateOn = std::string("12-01-26");
  door.lastTimeOn = std::string("09:15");
  door.expireText = std::string("NEVER");
  door.bytesLeft = 1535;
  door.uploadBytes = 2048;
  door.dailyKLimit = 1000;
  door.downloadKToday = 512.5;
  door.downloads = 7;
  door.uploads = -2;
  door.timesOn = 31;
  door.securityLevel = 20;

  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"@TIMELEFT@", " 25"},
      {"@MINLEFT@", " 25"},
      {"@NODE@", " 1"},
      {"@USER@", "JOHN O'BRIEN"},
      {"@FIRST@", "John"},
      {"@FIRSTU@", "JOHN"},
      {"@BOARDNAME@", "THE BOARD"},
      {"@CITY@", "SPRINGTOWN" + std::string(14, ' ')},  // fixed width, nothing trimmed
      {"@DATAPHONE@", "555-0100     "},
      {"@HOMEPHONE@", "555-0199     "},
      {"@LASTDATEON@", "12-01-26" + std::string(12, ' ')},
      {"@LASTTIMEON@", "09:15"},
      {"@EXPDATE@", "NEVER" + std::string(15, ' ')},
      {"@BYTESLEFT@", " 1535"},
      {"@KBLEFT@", " 1"},  // 1535 / 1024 rounded down
      {"@UPBYTES@", " 2048"},
      {"@BYTELIMIT@", " 1000"},
      {"@DLBYTES@", " 512.5"},
      {"@DLFILES@", " 7"},
      {"@UPFILES@", "-2"},
      {"@NUMTIMESON@", " 31"},
      {"@SECURITY@", " 20"},
      {"@SYSDATE@", "12-22-2026"},
      {"@SYSTIME@", "12:00"},
      {"@user@", ""},  // names are compared exactly
      {"@NOSUCH@", ""},
      {"@ USER@", ""},
      {"@@", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandMacro(c.name), c.value) << c.name;
}

TEST_F(MacrosTest, FieldsNobodyFilledGiveCodeZeroAtFullWidth) {
  struct Case {
    const char* name;
    size_t width;
  };
  const Case cases[] = {{"@EXPDATE@", 20},   {"@LASTTIMEON@", 5}, {"@CITY@", 24},
                        {"@DATAPHONE@", 13}, {"@HOMEPHONE@", 13}, {"@LASTDATEON@", 20}};
  for (const Case& c : cases) EXPECT_EQ(ExpandMacro(c.name), std::string(c.width, '\0')) << c.name;

  // Filled, even with nothing, a field is blank-padded.
  door.lastTimeOn = std::string("9:05");
  door.expireText = std::string();
  EXPECT_EQ(ExpandMacro("@LASTTIMEON@"), "9:05 ");
  EXPECT_EQ(ExpandMacro("@EXPDATE@"), std::string(20, ' '));
}

TEST_F(MacrosTest, FirstNameOverwritesTheSpecialFieldsAndIsEmptyForNoName) {
  door.firstName = "mARY";
  door.specialName = "MORE";
  EXPECT_EQ(ExpandMacro("@FIRST@"), "Mary");
  EXPECT_EQ(door.specialName, "NAME");
  EXPECT_EQ(door.specialArg, "mARY");
  // Without a first name the last result of another function must not show as the name.
  door.firstName = "";
  door.specialResult = "Y";
  EXPECT_EQ(ExpandMacro("@FIRST@"), "");
}

TEST_F(MacrosTest, ValuesAreNotScannedAgain) {
  door.userName = "@X0CRED @USER@";
  std::string text = "<@USER@>";
  DoorPrint(text, 0, 0, 7);
  EXPECT_EQ(Screen(), "<@X0CRED @USER@>");
}

TEST_F(MacrosTest, ClearScreenActsWhereItStands) {
  DoorPrint(std::string("old text"), 0, 1, 7);
  DoorPrint(std::string("@CLS@new"), 0, 0, 7);
  EXPECT_EQ(Screen(), "new");
}

TEST_F(MacrosTest, WaitAndMorePauseTheTextUntilAKey) {
  Type("n");
  DoorPrint(std::string("abc@MORE@def"), 0, 0, 7);
  // The prompt was rubbed out back to column 1, then the rest of the line followed.
  EXPECT_EQ(Screen(), "def");
  EXPECT_EQ(door.specialResult, "N");

  Type("y");
  EXPECT_EQ(ExpandMacro("@MORE@"), "");  // the answer is not part of the text
  Type("z");
  door.specialResult = "kept";
  EXPECT_EQ(ExpandMacro("@WAIT@"), "");
  EXPECT_EQ(door.specialName, "PRES");
  EXPECT_EQ(door.specialResult, "kept");
  EXPECT_EQ(door.lastInput, "z");
}

}  // namespace
