// Output to the caller and the local window.
#pragma once
#include <string>

// Printing re-enters printing and input by design, and these units include each other for
// that reason alone (docs/CODEMAP.md): the time check before the text may warn or end the door
// (CheckTimeLimit, then DoorExit, which prints its goodbye); a line end past a page runs the
// More prompt or the key pause (SpecialFunction, which reads a key with DoorInput); a macro
// may clear the screen or pause; a lost carrier leaves through CarrierLostExit and DoorExit.
void DoorPrint(std::string& text, float beep, float newLines, float color);
inline void DoorPrint(std::string&& text, float beep, float newLines, float color) {
  DoorPrint(text, beep, newLines, color);
}
void EmitText(const std::string& text);
int AnsiColorCode(float color);
std::string AnsiColor(float fore, float back);
void ColorSequence(std::string& seq, float fore, float back);
void SendToCaller(const std::string& text);
// What SendToCaller does when the caller is remote, the carrier holds and the transmit window
// has room: then the text is sent (kSent). Otherwise nothing is sent: the carrier was found lost
// (the carrier-loss exit is the caller's to take), or the text needs SendToCaller's wait or
// there is no line (kNotNow). For an echo, so that the caller's share goes out first;
// carrierJustSeen: the caller's carrier test just now, with nothing run since, stands for this
// one.
enum class CallerSend { kSent, kCarrierLost, kNotNow };
CallerSend SendToCallerAtOnce(const std::string& text, bool carrierJustSeen);
void DoorNewLines(float count);
void DoorBeep();
std::string StripCodes(const std::string& text);
void IndentToColumn(float& count);
void WaitOutputDrained();
