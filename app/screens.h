// Display screens from the sysop's ".ANS"/".TXT" files, and phone codes in texts.
#pragma once
#include <string>
#include <vector>

// Show modes.
constexpr float kScreenLoadOnly = -1;
constexpr float kScreenLastLineOpen = 0;
constexpr float kScreenAllLineEnds = 1;

// Reads lines first..last (1-based; first 0 acts as 1, last 0 becomes 25 in the caller's
// variable) of screenDir + name + ".ANS" (ANSI caller) or ".TXT" into buffer (26 entries;
// entry 0 receives the count as number text), then shows them as mode asks. clear != 0
// starts a fresh screen first.
void ShowScreen(std::vector<std::string>& buffer, const std::string& name, float first, float& last,
                float clear, float mode);
inline void ShowScreen(std::vector<std::string>& buffer, const std::string& name, float first,
                       float&& last, float clear, float mode) {
  ShowScreen(buffer, name, first, last, clear, mode);
}
// The name of the screen file for the caller's current graphics mode.
std::string ScreenFileName(const std::string& name);
// Replaces the first phone code (tilde, key, tilde) of text by its phone number; text receives
// the result too.
std::string ExpandPhoneCode(std::string& text);
inline std::string ExpandPhoneCode(std::string&& text) {
  return ExpandPhoneCode(text);
}
