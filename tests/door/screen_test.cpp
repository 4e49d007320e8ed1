#include "door/io/screen.h"

#include <string>

#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "drivers/screen/win.h"
#include "tests/door/local_screen_fixture.h"

namespace {

TEST_F(LocalScreenTest, CursorToClampsLocallyAndOnlyInAnsiMode) {
  float row = 25, col = 81;
  CursorTo(row, col);
  EXPECT_EQ(row, 23);
  EXPECT_EQ(col, 80);
  int16_t r = 0, c = 0;
  Cursor1(r, c);
  EXPECT_EQ(r, 23);
  EXPECT_EQ(c, 80);

  door.graphicsMode = 0;
  row = 5, col = 5;
  CursorTo(row, col);
  Cursor1(r, c);
  EXPECT_EQ(r, 23);
  EXPECT_EQ(c, 80);
}

TEST_F(LocalScreenTest, EraseToColumnRubsOutBackToTheColumn) {
  LocalPrint("HELLO WORLD", 0);
  EraseToColumn(6);
  int16_t r = 0, c = 0;
  Cursor1(r, c);
  EXPECT_EQ(c, 6);
  EXPECT_EQ(RowText(1, 1, 12), "HELLO       ");
  EraseToColumn(9);  // already left of it: nothing
  Cursor1(r, c);
  EXPECT_EQ(c, 6);
  EraseLine();
  Cursor1(r, c);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(RowText(1, 1, 5), "     ");
}

TEST_F(LocalScreenTest, ClearScreenBlanksWindowOneAndRedrawsStatus) {
  LocalPrint("JUNK", 1);
  door.lineCount = 12;
  door.currentFore = 14;
  door.currentBack = 1;
  door.currentWindow = 2;
  ClearScreen();
  EXPECT_EQ(door.currentWindow, 1);
  EXPECT_EQ(door.lineCount, 0);
  EXPECT_EQ(RowText(1, 1, 4), "    ");
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
  EXPECT_EQ(AttrAt(23, 80), 0x1E);
  int16_t r = 0, c = 0;
  Cursor1(r, c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(RowText(25, 1, 17), " Lintelworks 4.0B");
}

TEST_F(LocalScreenTest, CenterColumnMeasuresVisibleText) {
  CenterColumn("@X0EHELLO@X07");
  EXPECT_EQ(door.centerColumn, 37);
  CenterColumn("ABCD");
  EXPECT_EQ(door.centerColumn, 38);
}

}  // namespace
