// Terminal key sequences to BIOS key codes (scan << 8 | character), as the console reads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/console/cp437.h"

namespace pc {

// Scan codes of the PC keyboard for the keys the door names.
constexpr uint8_t kScanEsc = 0x01;
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanF1 = 0x3B;  // F1-F10: 3Bh-44h (59-68)
constexpr uint8_t kScanF3 = kScanF1 + 2;
constexpr uint8_t kScanF4 = kScanF1 + 3;
constexpr uint8_t kScanF5 = kScanF1 + 4;
constexpr uint8_t kScanF7 = kScanF1 + 6;
constexpr uint8_t kScanF8 = kScanF1 + 7;
constexpr uint8_t kScanF10 = kScanF1 + 9;
constexpr uint8_t kScanF11 = 0x85;
constexpr uint8_t kScanF12 = 0x86;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanPgUp = 0x49;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanCentre = 0x4C;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanPgDn = 0x51;
constexpr uint8_t kScanInsert = 0x52;
constexpr uint8_t kScanDelete = 0x53;
constexpr uint8_t kScanAlt1 = 0x78;  // Alt-1..Alt-9, Alt-0, Alt--, Alt-=: 78h-83h
// Alt and a letter give the letter key's scan code with character 0.
constexpr uint8_t kScanAltX = 0x2D;
constexpr uint8_t kScanAltN = 0x31;

constexpr uint16_t KeyCode(uint8_t scan, uint8_t ch) {
  return uint16_t(scan << 8 | ch);
}
// The scan code the US keyboard gives with a character (0 when no key makes it).
uint8_t ScanCodeOf(uint8_t ch);

class KeyDecoder {
 public:
  // A lone ESC is a key only when no further byte followed within this time.
  static constexpr uint64_t kEscTimeoutMs = 50;

  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}
  void SetUtf8(bool utf8) { utf8_ = utf8; }
  // Decodes bytes that arrived by nowMs; the keys they complete are appended to keys. Bytes
  // read together continue a sequence however late they are read.
  void Feed(const uint8_t* data, size_t n, uint64_t nowMs, std::vector<uint16_t>& keys);
  // Settles a sequence cut short once the timeout has passed (a lone ESC becomes Esc).
  void Tick(uint64_t nowMs, std::vector<uint16_t>& keys);
  // Milliseconds until Tick has something to settle; -1 when nothing waits.
  int MsUntilTimeout(uint64_t nowMs) const;

 private:
  enum class State { Ground, Escape, Csi, CsiLinuxF, Ss3 };
  void Byte(uint8_t b, std::vector<uint16_t>& keys);
  void Ground(uint8_t b, std::vector<uint16_t>& keys);
  void FinishCsi(uint8_t final, std::vector<uint16_t>& keys);
  void FinishSs3(uint8_t final, std::vector<uint16_t>& keys);

  bool utf8_;
  State state_ = State::Ground;
  uint64_t since_ = 0;
  std::vector<int> params_;
  bool afterCr_ = false;
  Utf8Decoder utf8Decoder_;
};

}  // namespace pc
