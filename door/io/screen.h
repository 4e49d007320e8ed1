// Screen routines that act on both screens: the local window and the caller's terminal.
#pragma once
#include <string>

void CursorTo(float& row, float& col);
inline void CursorTo(float&& row, float&& col) {
  CursorTo(row, col);
}
void ClearScreen();
void CenterColumn(const std::string& text);
void EraseToColumn(float column);
void EraseLine();
