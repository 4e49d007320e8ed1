// A local caller on the two windows at 12:34:56, for the local screen and both-screen tests.
#pragma once
#include <cstdint>

#include "drivers/screen/win.h"
#include "tests/support/door/door_fixture.h"

class LocalScreenTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    DefineWindows();
    MakeLocalCaller();
    SetTime(12, 34, 56);
  }
  static void Cursor1(int16_t& row, int16_t& col) {
    int16_t err = 0;
    WinGetCursor(1, row, col, err);
  }
};
