// The ad browsing screen: one ad line drawn in its box, the how-to-answer block, the option
// line, and the wait for the caller's key.
#pragma once
#include <string>

// One line of "voxatxt.srt" cut into its fixed columns (1-3 code, 4-5 state, 6-8 area code,
// 9 call-thru flag, 10-14 box number, 15 phone key, 16 on text); short lines give short or
// empty fields.
struct AdRecord {
  std::string categoryCode;
  std::string state;
  std::string areaCode;
  bool callThru = false;
  std::string boxNumber;
  std::string phoneKey;
  std::string text;
};
AdRecord SplitAdRecord(const std::string& line);

// Option-line modes.
constexpr float kOptionsAtAd = 0;
constexpr float kOptionsAtEnd = 1;

// Draws the ad at currentPos and returns the caller's key, upper-cased.
std::string ShowAd(const std::string& record);
// Takes one word-wrapped line off the front of text (text keeps the rest), blank-padded to
// width.
std::string TakeLine(std::string& text, float width);
std::string CategoryName(const std::string& code);
// Redraws "(Call Thru)" at row, column 3, blinking or steady; the cursor goes back to
// returnRow, column width + 1.
void CallThruMarker(float blink, float row, float returnRow, float width);
void ShowHowToAnswer(const std::string& phoneKey);
// The option line at an ad (kOptionsAtAd) or at the end of the list (kOptionsAtEnd); sets
// validKeys; width receives the number of characters the caller sees.
std::string BuildOptionLine(float mode, float& width);
