#include "drivers/screen/win.h"

#include <array>

#include "drivers/screen/beep.h"
#include "drivers/screen/window.h"
#include "drivers/serial/com.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/world.h"

namespace {

constexpr int16_t kErrBadWindow = -1;
constexpr uint16_t kDesqviewTwoZero = 0x0002;  // 2.00 answers with BX = 0002h, not 0200h

struct ScreenDriver {
  Display display;
  std::array<Window, 2> windows;
  uint16_t desqviewVersion = 0;  // remembered once found running
};

ScreenDriver& TheScreenDriver() {
  return pc::The<ScreenDriver, pc::ResetOrder::Drivers>();
}

// Every window routine is a safe point first, then finds its window; nullptr for a bad number.
// The windows' state shares the serial driver's initialisation: the first window call runs
// it, so a port table changed after it (the PS/2 layout at start-up) is not overwritten by
// the BIOS addresses at the first port open.
Window* Find(int16_t win, int16_t& err) {
  pc::SafePoint();
  ComInitialise();
  if (win != 1 && win != 2) {
    err = kErrBadWindow;
    return nullptr;
  }
  err = 0;
  return &TheScreenDriver().windows[win - 1];
}

}  // namespace

void WinDefine(int16_t win, int16_t page, int16_t top, int16_t left, int16_t bottom, int16_t right,
               int16_t& err) {
  if (Window* w = Find(win, err))
    err = w->Define(page, top, left, bottom, right, TheScreenDriver().display);
}

void WinSetAnsi(int16_t win, int16_t& err) {
  if (Window* w = Find(win, err)) w->SetMode(OutputMode::Ansi);
}

void WinSetPlain(int16_t win, int16_t& err) {
  if (Window* w = Find(win, err)) w->SetMode(OutputMode::Plain);
}

void WinSetVideoSegment(int16_t win, uint16_t segment, int16_t& err) {
  if (Window* w = Find(win, err)) {
    w->SetVideoSegment(segment);
    TheScreenDriver().display.screenSegment = segment;
  }
}

void WinWrite(int16_t win, std::string_view text, int16_t& err) {
  Window* w = Find(win, err);
  if (w == nullptr || text.empty()) return;
  if (!w->Defined()) {
    err = Window::kErrUndefined;
    return;
  }
  w->Write(text, TheScreenDriver().display.beepMode);
  pc::NoteMainLineNews();
}

void WinGetCursor(int16_t win, int16_t& row, int16_t& col, int16_t& err) {
  if (Window* w = Find(win, err)) {
    row = int16_t(w->State().row + 1);
    col = int16_t(w->State().col + 1);
  }
}

// An undefined window has no rectangle to clamp into or clear; moving or clearing it would
// touch cells that belong to nobody.
void WinSetCursor(int16_t win, int16_t row, int16_t col, int16_t& err) {
  Window* w = Find(win, err);
  if (w == nullptr) return;
  if (!w->Defined()) {
    err = Window::kErrUndefined;
    return;
  }
  w->SetCursor(row, col);
}

void WinClear(int16_t win, int16_t& err) {
  Window* w = Find(win, err);
  if (w == nullptr) return;
  if (!w->Defined()) {
    err = Window::kErrUndefined;
    return;
  }
  w->ClearWindow();
  pc::NoteMainLineNews();
}

void WinSetColour(int16_t win, int16_t attribute, int16_t& err) {
  if (Window* w = Find(win, err)) w->SetColour(uint8_t(attribute & 0xFF));
}

void WinWrapOn(int16_t win, int16_t& err) {
  if (Window* w = Find(win, err)) w->SetWordWrap(true);
}

void WinWrapOff(int16_t win, int16_t& err) {
  if (Window* w = Find(win, err)) w->SetWordWrap(false);
}

void WinSetTab(int16_t win, uint8_t width, int16_t& err) {
  if (Window* w = Find(win, err)) w->SetTab(width);
}

void BeepBios() {
  TheScreenDriver().display.beepMode = kBeepBios;
}
void BeepSpeaker() {
  TheScreenDriver().display.beepMode = kBeepSpeaker;
}
void BeepOff() {
  TheScreenDriver().display.beepMode = kBeepOff;
}

uint16_t DesqviewVersionOf(uint16_t bx) {
  if (bx == kDesqviewTwoZero) return 200;
  return uint16_t((bx >> 8) * 100 + (bx & 0xFF));
}

uint16_t DesqviewVersion() {
  if (TheScreenDriver().desqviewVersion != 0) return TheScreenDriver().desqviewVersion;
  const uint16_t bx = pc::DosDesqviewVersion();
  if (bx == 0) return 0;
  TheScreenDriver().desqviewVersion = DesqviewVersionOf(bx);
  return TheScreenDriver().desqviewVersion;
}

uint16_t DesqviewShadowBuffer(int16_t& rows, int16_t& cols) {
  rows = cols = 0;
  if (DesqviewVersion() == 0) return 0;
  pc::Regs regs;
  regs.ax = 0x2B04;  // DESQview: get the program's screen buffer
  regs.cx = 0x4445;
  regs.dx = 0x5351;
  pc::CallVector(pc::kVecDosFunction, regs);
  rows = int16_t(regs.bx >> 8);
  cols = int16_t(regs.bx & 0xFF);
  return regs.dx;
}

void WinReset() {
  TheScreenDriver() = ScreenDriver{};
}
