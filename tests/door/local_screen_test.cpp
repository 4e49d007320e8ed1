#include "door/core/local_screen.h"

#include <string>
#include <vector>

#include "door/core/door_state.h"
#include "drivers/screen/win.h"
#include "platform/machine/interrupts.h"
#include "tests/door/local_screen_fixture.h"

namespace {

struct Piece {
  int col;
  std::string text;
  uint8_t attr;
};

// Expected cells of one status row: blanks in black on grey from column 1 to 79, with the
// pieces laid over them.
void ExpectStatusRow(int row, const std::vector<Piece>& pieces) {
  std::string chars(79, ' ');
  std::vector<uint8_t> attrs(79, 0x70);
  for (const Piece& p : pieces)
    for (size_t i = 0; i < p.text.size(); ++i) {
      chars[p.col - 1 + i] = p.text[i];
      attrs[p.col - 1 + i] = p.attr;
    }
  for (int c = 1; c <= 79; ++c) {
    EXPECT_EQ(char(DoorFixture::CharAt(row, c)), chars[c - 1]) << "row " << row << " col " << c;
    EXPECT_EQ(DoorFixture::AttrAt(row, c), attrs[c - 1]) << "row " << row << " col " << c;
  }
}

TEST_F(LocalScreenTest, StatusLineCellByCell) {
  door.pageBell = -1;
  door.callerAlarm = -1;
  int16_t err = 0;
  WinSetCursor(1, 5, 10, err);
  LocalColor(14, 1);
  DrawStatusLine();

  ExpectStatusRow(24, {{3, " (Local) SAM SYSOP", 0x70},
                       {40, "(BA)", 0x70},
                       {46, "(GR)", 0x70},
                       {62, "Timeleft :  60", 0x70}});
  ExpectStatusRow(25, {{1, " Lintelworks 4.0B", 0x71},
                       {33, "VOXA900 ONLINE 1.7", 0x70},
                       {68, "12:00", 0x70},
                       {74, "12:34", 0x70}});
  // Window 1 is current again with its cursor and colour as they were.
  EXPECT_EQ(door.currentWindow, 1);
  int16_t row = 0, col = 0;
  Cursor1(row, col);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(col, 10);
  LocalPrint("Q", 0);
  EXPECT_EQ(CharAt(5, 10), 'Q');
  EXPECT_EQ(AttrAt(5, 10), 0x1E);
  // The status window is left in the highlight colour.
  WinSetCursor(2, 24, 80, err);
  WinWrite(2, "Z", err);
  EXPECT_EQ(AttrAt(24, 80), 0x0B);
}

struct StatusCase {
  const char* name;
  float networkMode, node;
  int32_t baud;
  std::string user;
  float printer, bell, alarm, graphics, timeLeft, exitFlag, nextFlag;
  std::vector<Piece> row24;
  std::vector<Piece> row25Tail;
};

TEST_F(LocalScreenTest, StatusLineVariants) {
  std::string longName(40, 'W');
  const StatusCase cases[] = {
      {"network node 3, remote, plain text",
       1,
       3,
       2400,
       "JO USER",
       -1,
       0,
       0,
       0,
       25,
       0,
       0,
       {{1, "3 ", 0x4E},
        {3, " (2400) JO USER", 0x70},
        {40, "(P)", 0x70},
        {46, "(NGR)", 0x70},
        {62, "Timeleft :  25", 0x70}},
       {{73, " ", 0x70}, {74, "12:34", 0x70}}},
      {"two-digit node, avatar, both flags",
       1,
       12,
       1,
       "JO USER",
       -1,
       -1,
       -1,
       2,
       5,
       -1,
       -1,
       {{1, "12", 0x4E},
        {3, " (Local) JO USER", 0x70},
        {40, "(PBA)", 0x70},
        {46, "(AVT)", 0x70},
        {62, "Timeleft :  5", 0x70}},
       {{73, "XN", 0x87}, {75, "12:34", 0x70}}},
      {"name past column 40, exit flag only, time negative",
       0,
       1,
       1,
       longName,
       0,
       0,
       0,
       1,
       -3,
       -1,
       0,
       {{3, " (Local) " + longName, 0x70},
        {52, "()", 0x70},
        {54, "(GR)", 0x70},
        {62, "Timeleft : -3", 0x70}},
       {{73, "X", 0x87}, {74, "12:34", 0x70}}},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    door.networkMode = c.networkMode;
    door.nodeNumber = c.node;
    door.baudRate = c.baud;
    door.userName = c.user;
    door.printerOn = c.printer;
    door.pageBell = c.bell;
    door.callerAlarm = c.alarm;
    door.graphicsMode = c.graphics;
    door.timeLeft = c.timeLeft;
    door.dosExitFlag = c.exitFlag;
    door.sysopNextFlag = c.nextFlag;
    DrawStatusLine();
    ExpectStatusRow(24, c.row24);
    std::vector<Piece> row25 = {
        {1, " Lintelworks 4.0B", 0x71}, {33, "VOXA900 ONLINE 1.7", 0x70}, {68, "12:00", 0x70}};
    row25.insert(row25.end(), c.row25Tail.begin(), c.row25Tail.end());
    ExpectStatusRow(25, row25);
  }
}

TEST_F(LocalScreenTest, TitleWiderThanItsFieldIsNotPadded) {
  door.doorName = std::string(46, 'T');  // 50 with the version: no room to centre
  door.doorVersion = "1.7";
  DrawStatusLine();
  EXPECT_EQ(RowText(25, 18, 21), "TTTT");
}

TEST_F(LocalScreenTest, StatusPadWritesBlanksUpToTheColumn) {
  LocalColor(0, 7);
  LocalPrint("AB", 0);
  StatusPad(6);
  EXPECT_EQ(RowText(1, 1, 6), "AB    ");
  EXPECT_EQ(AttrAt(1, 5), 0x70);
  EXPECT_EQ(AttrAt(1, 6), 0x07);
  StatusPad(3);
  int16_t r = 0, c = 0;
  Cursor1(r, c);
  EXPECT_EQ(c, 6);
}

TEST_F(LocalScreenTest, LocalPrintAppendsLineEndToTheCallersText) {
  std::string text = "ONE";
  LocalPrint(text, 1);
  EXPECT_EQ(text, "ONE\r\n");
  LocalPrint("TWO", 0);
  EXPECT_EQ(RowText(2, 1, 3), "TWO");
}

// A long screen line scrolls the window hundreds of times; rows that look alike are still work
// done, so the door never sleeps in the middle of the line (the manual clock would move).
TEST_F(LocalScreenTest, ALongLineOfLikeRowsIsWrittenWithoutAnIdleWait) {
  for (const char* pattern : {"x", "\x1b[1;33mxx\x1b[0;31myy"}) {
    SCOPED_TRACE(pattern);
    std::string line;
    while (line.size() < 100000) line += pattern;
    LocalPrint(std::string(80 * 25, 'x'), 0);  // the screen already looks like the line
    const uint64_t before = Clock().MonotonicMs(), waits = pc::IdleWaits();
    LocalPrint(line, 1);
    EXPECT_EQ(Clock().MonotonicMs(), before);
    EXPECT_EQ(pc::IdleWaits(), waits);
  }
}

}  // namespace
