#include "door/io/key_sequence.h"

#include <cstdint>

#include "platform/console/console_keys.h"

namespace {

constexpr char kEsc = 27;
// No key the door knows has longer parameters; a longer sequence is read to its end and
// dropped.
constexpr size_t kMaxParameters = 16;

bool IsParameter(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}
bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

std::string Extended(uint8_t scan) {
  return std::string(1, '\0') + char(scan);
}

// The key a final letter names, 0 for none.
uint8_t LetterKey(char final) {
  switch (final) {
    case 'A':
      return pc::kScanUp;
    case 'B':
      return pc::kScanDown;
    case 'C':
      return pc::kScanRight;
    case 'D':
      return pc::kScanLeft;
    case 'H':
      return pc::kScanHome;
    case 'F':
      return pc::kScanEnd;
    default:
      return 0;
  }
}

// ESC [ n ~ with the number n of the editing keys (VT220 and xterm numbering).
uint8_t TildeKey(const std::string& parameters) {
  int n = 0;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  switch (n) {
    case 1:
    case 7:
      return pc::kScanHome;
    case 2:
      return pc::kScanInsert;
    case 3:
      return pc::kScanDelete;
    case 4:
    case 8:
      return pc::kScanEnd;
    case 5:
      return pc::kScanPgUp;
    case 6:
      return pc::kScanPgDn;
    default:
      return 0;
  }
}

}  // namespace

void KeySequence::Finish(char final, std::vector<std::string>& keys) {
  uint8_t scan = 0;
  if (parameters_.size() <= kMaxParameters)
    scan = final == '~' && state_ == State::kCsi ? TildeKey(parameters_) : LetterKey(final);
  if (scan != 0) keys.push_back(Extended(scan));
  state_ = State::kText;
  parameters_.clear();
}

bool KeySequence::KeyAlone(char byte) const {
  return state_ == State::kText && byte != kEsc;
}

void KeySequence::Feed(char byte, std::vector<std::string>& keys) {
  unsigned char c = static_cast<unsigned char>(byte);
  switch (state_) {
    case State::kText:
      if (KeyAlone(byte))
        keys.push_back(std::string(1, byte));
      else
        state_ = State::kAfterEsc;
      return;
    case State::kAfterEsc:
      if (byte == '[') {
        state_ = State::kCsi;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else if (byte != kEsc) {
        // Esc and a key that starts no sequence: both are keys.
        keys.push_back(std::string(1, kEsc));
        state_ = State::kText;
        Feed(byte, keys);
      } else {
        keys.push_back(std::string(1, kEsc));
      }
      return;
    case State::kCsi:
      if (IsParameter(c)) {
        if (parameters_.size() <= kMaxParameters) parameters_ += byte;
        return;
      }
      [[fallthrough]];
    case State::kSs3:
      if (IsFinal(c)) {
        Finish(byte, keys);
        return;
      }
      // A byte no sequence holds breaks it off: the sequence is dropped, the byte is a key.
      state_ = State::kText;
      parameters_.clear();
      Feed(byte, keys);
      return;
  }
}

void KeySequence::Flush(std::vector<std::string>& keys) {
  if (state_ == State::kAfterEsc) keys.push_back(std::string(1, kEsc));
  state_ = State::kText;
  parameters_.clear();
}

bool IsExtendedKey(const std::string& key) {
  return key.size() == 2 && key[0] == '\0';
}

int CursorStep(const std::string& key) {
  if (!IsExtendedKey(key)) return 0;
  switch (uint8_t(key[1])) {
    case pc::kScanUp:
    case pc::kScanLeft:
    case pc::kScanPgUp:
      return -1;
    case pc::kScanDown:
    case pc::kScanRight:
    case pc::kScanPgDn:
      return 1;
    default:
      return 0;
  }
}
