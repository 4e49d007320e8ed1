// Start-up from a BBS command line for a caller at the console, then coloured output: the whole
// 80x25 text memory is compared with what the sysop must see.
#include <string>
#include <vector>

#include "door/core/door_state.h"
#include "door/io/output.h"
#include "tests/support/door/door_fixture.h"

namespace {

class FoundationScenario : public DoorFixture {
 protected:
  std::vector<std::string> chars_ = std::vector<std::string>(26, std::string(81, ' '));
  std::vector<std::vector<uint8_t>> attrs_ =
      std::vector<std::vector<uint8_t>>(26, std::vector<uint8_t>(81, 0x07));

  void Expect(int row, int col, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      chars_[row][col + i] = text[i];
      attrs_[row][col + i] = attr;
    }
  }
  void ExpectRowAttr(int row, int from, int to, uint8_t attr) {
    for (int c = from; c <= to; ++c) attrs_[row][c] = attr;
  }
  void CompareScreen() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        EXPECT_EQ(char(CharAt(r, c)), chars_[r][c]) << "row " << r << " col " << c;
        EXPECT_EQ(AttrAt(r, c), attrs_[r][c]) << "row " << r << " col " << c;
      }
  }
};

// DOOR.SYS of a caller on the sysop's own console ("COM0:").
const char* const kDoorSys[] = {"COM0:",
                                "2400",
                                "8",
                                "2",
                                "N",
                                "Y",
                                "N",
                                "Y",
                                "Y",
                                "JANE CALLER",
                                "SPRINGFIELD, IL",
                                "217-555-0101",
                                "217-555-0102",
                                "SECRET",
                                "20",
                                "7",
                                "12-01-26",
                                "2700",
                                "45",
                                "GR",
                                "23",
                                "N",
                                "1,2",
                                "1",
                                "12-31-27",
                                "42",
                                "Z",
                                "3",
                                "4",
                                "0",
                                "1024"};

TEST_F(FoundationScenario, StartupThenColouredOutput) {
  std::string dropFile;
  for (const char* line : kDoorSys) dropFile += std::string(line) + "\r\n";
  std::string dropPath = WriteFile("DOOR.SYS", dropFile);
  WriteDoorConfig("Door.cfg", dropPath, "GOLDEN BBS", "SAM", "SYSOP");
  // The sysop tries the door at the console with a BBS's local drop file.
  SetCommandLine("door.cfg LOCAL DOORSYS");
  SetTime(14, 5, 10);

  ASSERT_EQ(RunStartup(), -1);
  EXPECT_EQ(door.dropFileType, "DOORSYS");
  EXPECT_EQ(door.baudRate, 1);
  EXPECT_EQ(door.userName, "JANE CALLER");
  door.doorName = "VOXA900 ONLINE";
  door.doorVersion = "1.7";

  DoorPrint("@X1FHello @X0ECaller", 0, 1, 10);
  DoorPrint("Plain", 0, 1, 12);
  SetTime(14, 7, 0);
  DoorPrint("@X4F@XbAlert@Xn!", 0, 0, -5);

  Expect(1, 1, "Hello ", 0x1F);
  Expect(1, 7, "Caller", 0x0E);
  Expect(2, 1, "Plain", 0x0C);
  Expect(3, 1, "Alert", 0xCF);
  Expect(3, 6, "!", 0x4F);
  // Status area: no network, a local caller, bell and alarm on, ANSI, 43 of 45 minutes left.
  ExpectRowAttr(24, 1, 79, 0x70);
  Expect(24, 3, " (Local) JANE CALLER", 0x70);
  Expect(24, 40, "(BA)", 0x70);
  Expect(24, 46, "(GR)", 0x70);
  Expect(24, 62, "Timeleft :  43", 0x70);
  ExpectRowAttr(25, 1, 79, 0x70);
  Expect(25, 1, " Lintelworks 4.0B", 0x71);
  Expect(25, 33, "VOXA900 ONLINE 1.7", 0x70);
  Expect(25, 68, "14:05", 0x70);
  Expect(25, 74, "14:07", 0x70);
  CompareScreen();

  EXPECT_EQ(door.currentFore, 15);
  EXPECT_EQ(door.currentBack, 4);
  EXPECT_EQ(door.lineCount, 2);
}

}  // namespace
