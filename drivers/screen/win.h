// The two local text windows, written straight to text video memory, with an ANSI interpreter.
// Every routine takes the window number (1 or 2) first and an error result last.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

void WinDefine(int16_t win, int16_t page, int16_t top, int16_t left, int16_t bottom, int16_t right,
               int16_t& err);
void WinSetAnsi(int16_t win, int16_t& err);
void WinSetPlain(int16_t win, int16_t& err);
void WinSetVideoSegment(int16_t win, uint16_t segment, int16_t& err);
void WinWrite(int16_t win, std::string_view text, int16_t& err);
void WinGetCursor(int16_t win, int16_t& row, int16_t& col, int16_t& err);
void WinSetCursor(int16_t win, int16_t row, int16_t col, int16_t& err);
void WinClear(int16_t win, int16_t& err);
void WinSetColour(int16_t win, int16_t attribute, int16_t& err);
void WinWrapOn(int16_t win, int16_t& err);
void WinWrapOff(int16_t win, int16_t& err);
void WinSetTab(int16_t win, uint8_t width, int16_t& err);
void BeepBios();
void BeepSpeaker();
void BeepOff();

// The multitasker's version as major x 100 + minor; 0 when it is not running.
uint16_t DesqviewVersion();
// The version its installation check's answer (BH major, BL minor) stands for.
uint16_t DesqviewVersionOf(uint16_t bx);
uint16_t DesqviewShadowBuffer(int16_t& rows, int16_t& cols);

// Back to the state of program start (no window defined); for tests.
void WinReset();
