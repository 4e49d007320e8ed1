// Placeholder bodies until the window driver lands.
#include "drivers/screen/win.h"

void WinDefine(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t& err) { err = 0; }
void WinSetAnsi(int16_t, int16_t& err) { err = 0; }
void WinSetPlain(int16_t, int16_t& err) { err = 0; }
void WinSetVideoSegment(int16_t, uint16_t, int16_t& err) { err = 0; }
void WinWrite(int16_t, const std::string&, int16_t& err) { err = 0; }
void WinGetCursor(int16_t, int16_t& row, int16_t& col, int16_t& err) { row = col = 1, err = 0; }
void WinSetCursor(int16_t, int16_t, int16_t, int16_t& err) { err = 0; }
void WinClear(int16_t, int16_t& err) { err = 0; }
void WinSetColour(int16_t, int16_t, int16_t& err) { err = 0; }
void WinWrapOn(int16_t, int16_t& err) { err = 0; }
void WinWrapOff(int16_t, int16_t& err) { err = 0; }
void WinSetTab(int16_t, uint8_t, int16_t& err) { err = 0; }
void BeepBios() {}
void BeepSpeaker() {}
void BeepOff() {}
uint16_t DesqviewVersion() { return 0; }
uint16_t DesqviewShadowBuffer(int16_t& rows, int16_t& cols) {
  rows = cols = 0;
  return 0;
}
void WinReset() {}
