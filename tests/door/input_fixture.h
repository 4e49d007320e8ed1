// A local (or remote) caller at a prompt, for the input, time-limit, macro, special-function
// and prompt tests: both windows defined, the defaults of start-up, an hour of time left.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/lines/line_sim.h"
#include "platform/machine/interrupts.h"
#include "tests/support/door/door_fixture.h"
#include "tests/support/platform/script_pump.h"

class InputFixture : public DoorFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Script steps: after some seconds of the manual clock (counted from the previous step),
  // or once a text shows in window 1 (or any condition).
  void AfterSeconds(double seconds, std::function<void()> action);
  void OnScreen(const std::string& text, std::function<void()> action);
  void When(std::function<bool()> condition, std::function<void()> action);
  // A step that stores the clock (seconds since midnight) when text first shows; when = -1
  // until then.
  void NoteWhenShown(const std::string& text, double& when);
  bool ScriptDone() const { return script_.Done(); }
  // The clock moves in small steps while the door idles: a moment lands within the second.
  static void ExpectWithinSecond(double actual, double expected) {
    EXPECT_GE(actual, expected);
    EXPECT_LT(actual, expected + 1);
  }

  // The caller on COM1 at 2400 bps, on a simulated line (the local screen still mirrors).
  void MakeRemoteCaller();
  pc::SimLine& Line() { return line_; }
  // Bytes the caller received so far, through the UART; emptied by the call.
  std::string Received();

  // endMinute so that GetTimeLeft gives minutes from the current clock minute.
  void SetTimeLeft(int minutes);
  // Local keystrokes, queued in the BIOS keyboard buffer (15 keys at most).
  static void Type(const std::string& text);
  // Any number of keystrokes, fed to the keyboard buffer as the door takes them.
  void TypeAhead(const std::string& text);
  static void PressExtended(uint8_t scan);

  // Whether text stands on one row of window 1; cheap enough to ask at every safe point.
  static bool Shows(const std::string& text);
  // Window 1 cleared, cursor home.
  static void ClearScreenForTest();
  static void Cursor(int& row, int& col);
  static int Count(const std::string& haystack, const std::string& needle);
  // The first screen position of text in window 1; row 0 when absent.
  static void Find(const std::string& text, int& row, int& col);

  // Seconds since midnight on the manual clock.
  double Now();
  uint64_t MonotonicMs() { return Clock().MonotonicMs(); }

 private:
  void AddPumpOnce();
  ScriptPump script_;
  bool pumpAdded_ = false;
  pc::SimLine line_;
  bool remote_ = false;
};
