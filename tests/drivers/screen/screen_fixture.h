// Power-on text memory with no windows; helpers that read cells at 1-based screen positions.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "drivers/screen/win.h"
#include "platform/devices/memory.h"
#include "platform/machine/world.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::ResetWorld(); }
  void TearDown() override { pc::ResetWorld(); }

  // The door's two windows: the caller's area and the two-line status area.
  static void DefineDoorWindows(bool ansi = true) {
    int16_t err = 0;
    WinDefine(1, 0, 1, 1, 23, 80, err);
    ASSERT_EQ(err, 0);
    WinDefine(2, 0, 24, 1, 25, 80, err);
    ASSERT_EQ(err, 0);
    if (ansi) {
      WinSetAnsi(1, err);
      WinSetAnsi(2, err);
    }
  }
  static void Write(int16_t win, const std::string& text) {
    int16_t err = 1;
    WinWrite(win, text, err);
    ASSERT_EQ(err, 0);
  }
  static std::pair<int, int> Cursor(int16_t win) {
    int16_t row = 0, col = 0, err = 0;
    WinGetCursor(win, row, col, err);
    return {row, col};
  }

  static uint16_t CellOffset(int row, int col, int page = 0) {
    return uint16_t(page * pc::kVideoPageBytes + 2 * ((row - 1) * pc::kScreenCols + col - 1));
  }
  static uint8_t CharAt(int row, int col, uint16_t seg = pc::kVideoSegColour, int page = 0) {
    return pc::PeekByte(seg, CellOffset(row, col, page));
  }
  static uint8_t AttrAt(int row, int col, uint16_t seg = pc::kVideoSegColour, int page = 0) {
    return pc::PeekByte(seg, uint16_t(CellOffset(row, col, page) + 1));
  }
  // The characters of a row from col on, trailing blanks dropped.
  static std::string RowText(int row, int col = 1, uint16_t seg = pc::kVideoSegColour) {
    std::string s;
    for (int c = col; c <= pc::kScreenCols; ++c) s += char(CharAt(row, c, seg));
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  static void PutText(int row, int col, const std::string& text, uint8_t attr = 0x07) {
    for (size_t i = 0; i < text.size(); ++i) {
      pc::PokeByte(pc::kVideoSegColour, CellOffset(row, col + int(i)), uint8_t(text[i]));
      pc::PokeByte(pc::kVideoSegColour, uint16_t(CellOffset(row, col + int(i)) + 1), attr);
    }
  }
};
