// Input from the caller (and the sysop at the local keyboard).
#pragma once
#include <string>

// The limits every wait for the caller's keys applies on each pass, at a typed prompt and at
// the single-key screens alike: the caller's time (the warnings at 5, 3 and 1 minutes, time
// up) and the keyboard time-out, inputTimeoutSeconds after the wait began or after the last
// accepted key. Whole seconds since midnight, counted on across midnight.
class KeyWait {
 public:
  KeyWait();
  // Ends the door at time up or at the time-out; otherwise tells the platform when the wait
  // next needs to run (the time-out, the next minute) and returns.
  void Check();
  // An accepted key gives the caller inputTimeoutSeconds again.
  void KeyAccepted();
  // The time-out as seconds since midnight (past 86400 once midnight has gone by), the form
  // the sysop keys take and give back.
  double LocalDeadline() const;
  void MoveDeadline(double localDeadline);

 private:
  double Now();
  double Now(double wholeSeconds);
  double last_;
  int days_ = 0;
  double deadline_;
};

// One answer from the caller or the sysop at the local keyboard, left in lastInput. The modes
// ride on the arguments as the callers have always passed them:
// - maxLength > 0: at most that many characters; 0 (or below 1, other than -1): no limit;
//   Enter ends the answer.
// - maxLength = -1: single-key mode, the first accepted key is the whole answer.
// - newLines = 5: no prompt; a sysop chat starts at once and the call returns when it ends,
//   with lastInput as it was before the call. Any other newLines: line ends after the prompt.
// While the call waits, the sysop's keys (SysopKey) are served, and a chat changes maxLength
// until it ends.
void DoorInput(const std::string& prompt, float newLines, float& maxLength, float color);
inline void DoorInput(const std::string& prompt, float newLines, float&& maxLength, float color) {
  DoorInput(prompt, newLines, maxLength, color);
}
// The caller's next key, or empty text: one character, or for a cursor or editing key the
// terminal sent as a sequence, character 0 and the scan code the local keyboard gives it.
// An Esc waits kKeySequenceWaitMs for the rest of its sequence; the wait is not spent here.
std::string RemoteKey();
// The pending key of the local keyboard: one character, or character 0 and the scan code of a
// function or Alt key; empty when none waits.
std::string LocalKey();
void PortCharsWaiting(float& count);
void ReadPortChar(std::string& text);
void EchoTyped(const std::string& text);
void RubOutLastChar(std::string& text);
