// The caller's terminal sends cursor and editing keys as sequences that begin with Esc
// (ESC [ A, ESC O A, ESC [ 5 ~, ESC [ 1 ; 5 C, ...). KeySequence turns the caller's bytes
// into keys: a sequence is one key, written as the local keyboard writes it (character 0, the
// scan code), or no key at all when it names none the door knows; none of its bytes reaches
// the door on its own. Any other byte is a key of its own.
#pragma once
#include <string>
#include <vector>

class KeySequence {
 public:
  // One byte from the caller; the keys it completes are appended to keys.
  void Feed(char byte, std::vector<std::string>& keys);
  // Nothing followed within the sequence wait: an Esc alone is the Esc key, an unfinished
  // sequence is dropped.
  void Flush(std::vector<std::string>& keys);
  // An Esc or an unfinished sequence waits for its next byte.
  bool Pending() const { return state_ != State::kText; }
  // The byte would be a key of its own, as it came: no sequence is open and it opens none.
  bool KeyAlone(char byte) const;

 private:
  enum class State { kText, kAfterEsc, kCsi, kSs3 };
  void Finish(char final, std::vector<std::string>& keys);
  State state_ = State::kText;
  std::string parameters_;
};

// A key with no character of its own (character 0 and a scan code), from either keyboard.
bool IsExtendedKey(const std::string& key);
// Where a cursor key moves through a list: -1 for Up, Left and PgUp, +1 for Down, Right and
// PgDn, 0 for any other key.
int CursorStep(const std::string& key);

// How long an Esc from the caller waits for the rest of its sequence, from the last byte: a
// lone Esc is taken once this has passed. Longer than a byte takes at 300 bit/s.
constexpr int kKeySequenceWaitMs = 100;
