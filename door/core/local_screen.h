// The local screen routines and the sysop's status area: the two windows only, never the
// caller.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

void LocalPrint(std::string& text, float newline);
inline void LocalPrint(std::string&& text, float newline) {
  LocalPrint(text, newline);
}
// LocalPrint of a text as it is (no new line), without a copy of it.
void LocalWrite(std::string_view text);
void LocalLocate(float row, float col);
void LocalColor(float fore, float back);
void StatusPad(float column);
// The cursor's column in the current window.
int16_t LocalCursorColumn();
void DrawStatusLine();
