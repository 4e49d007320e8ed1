// Output to the caller and the local window.
#pragma once
#include <string>

void DoorPrint(std::string& text, float beep, float newLines, float color);
inline void DoorPrint(std::string&& text, float beep, float newLines, float color) {
  DoorPrint(text, beep, newLines, color);
}
void EmitText(const std::string& text);
void ColorSequence(std::string& seq, float fore, float back);
void SendToCaller(const std::string& text);
void DoorNewLines(float count);
void DoorBeep();
std::string StripCodes(const std::string& text);
void IndentToColumn(float& count);
void WaitOutputDrained();
// The one path for a lost carrier: "Carrier Dropped..." locally, then DoorExit.
[[noreturn]] void CarrierLostExit();
