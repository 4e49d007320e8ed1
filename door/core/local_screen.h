// The local screen routines and the sysop's status area.
#pragma once
#include <string>

void LocalPrint(std::string& text, float newline);
inline void LocalPrint(std::string&& text, float newline) {
  LocalPrint(text, newline);
}
void LocalLocate(float row, float col);
void LocalColor(float fore, float back);
void StatusPad(float column);
void CursorTo(float& row, float& col);
inline void CursorTo(float&& row, float&& col) {
  CursorTo(row, col);
}
void ClearScreen();
int AnsiColorCode(float color);
std::string AnsiColor(float fore, float back);
void CenterColumn(const std::string& text);
void EraseToColumn(float column);
void EraseLine();
void DrawStatusLine();
