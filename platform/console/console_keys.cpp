#include "platform/console/console_keys.h"

#include <array>

namespace pc {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kBs = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kDel = 0x7F;
constexpr size_t kMaxParams = 8;

struct ScanTable {
  std::array<uint8_t, 128> scan{};
  ScanTable() {
    auto row = [&](const char* chars, const char* shifted, uint8_t first) {
      for (int i = 0; chars[i]; ++i) {
        scan[uint8_t(chars[i])] = uint8_t(first + i);
        if (shifted[i] != ' ') scan[uint8_t(shifted[i])] = uint8_t(first + i);
      }
    };
    row("1234567890-=", "!@#$%^&*()_+", 0x02);
    row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
    row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
    row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
    scan[' '] = 0x39;
    scan[kEsc] = kScanEsc;
    scan[kBs] = kScanBackspace;
    scan[kTab] = kScanTab;
    scan[kCr] = kScanEnter;
    // Ctrl-letters carry their letter's scan code.
    for (char c = 'a'; c <= 'z'; ++c) {
      uint8_t ctrl = uint8_t(c - 'a' + 1);
      if (ctrl != kBs && ctrl != kTab && ctrl != kCr) scan[ctrl] = scan[uint8_t(c)];
    }
  }
};

const ScanTable& Scans() {
  static const ScanTable t;
  return t;
}

uint16_t AltKey(uint8_t b) {
  if (b >= 'A' && b <= 'Z') b = uint8_t(b - 'A' + 'a');
  if (b >= '1' && b <= '9') return KeyCode(uint8_t(kScanAlt1 + b - '1'), 0);
  switch (b) {
    case '0':
      return KeyCode(kScanAlt1 + 9, 0);
    case '-':
      return KeyCode(kScanAlt1 + 10, 0);
    case '=':
      return KeyCode(kScanAlt1 + 11, 0);
    default:
      break;
  }
  if (b >= 'a' && b <= 'z') return KeyCode(ScanCodeOf(b), 0);
  return 0;
}

uint16_t FunctionKey(int n) {  // 1-12
  if (n <= 10) return KeyCode(uint8_t(kScanF1 + n - 1), 0);
  return KeyCode(n == 11 ? kScanF11 : kScanF12, 0);
}

}  // namespace

uint8_t ScanCodeOf(uint8_t ch) {
  return ch < 128 ? Scans().scan[ch] : 0;
}

void KeyDecoder::Feed(const uint8_t* data, size_t n, uint64_t nowMs, std::vector<uint16_t>& keys) {
  for (size_t i = 0; i < n; ++i) {
    since_ = nowMs;
    Byte(data[i], keys);
  }
}

void KeyDecoder::Tick(uint64_t nowMs, std::vector<uint16_t>& keys) {
  if (state_ == State::Ground || nowMs - since_ < kEscTimeoutMs) return;
  if (state_ == State::Escape) {
    keys.push_back(KeyCode(kScanEsc, kEsc));
  } else if (state_ == State::Ss3) {
    keys.push_back(AltKey('o'));  // ESC O and nothing more: Alt-O
  }
  // A control sequence cut off is dropped: its bytes mean nothing as keys.
  state_ = State::Ground;
}

int KeyDecoder::MsUntilTimeout(uint64_t nowMs) const {
  if (state_ == State::Ground) return -1;
  uint64_t waited = nowMs - since_;
  return waited >= kEscTimeoutMs ? 0 : int(kEscTimeoutMs - waited);
}

void KeyDecoder::Byte(uint8_t b, std::vector<uint16_t>& keys) {
  switch (state_) {
    case State::Ground:
      Ground(b, keys);
      return;
    case State::Escape:
      state_ = State::Ground;
      if (b == '[') {
        state_ = State::Csi;
        params_.clear();
      } else if (b == 'O') {
        state_ = State::Ss3;
      } else if (b == kEsc) {
        keys.push_back(KeyCode(kScanEsc, kEsc));
        state_ = State::Escape;
      } else if (uint16_t alt = AltKey(b)) {
        keys.push_back(alt);
      } else {
        keys.push_back(KeyCode(kScanEsc, kEsc));
        Ground(b, keys);
      }
      return;
    case State::Csi:
      if (b == '[' && params_.empty()) {
        state_ = State::CsiLinuxF;
      } else if (b >= '0' && b <= '9') {
        if (params_.empty()) params_.push_back(0);
        int& p = params_.back();
        if (p < 10000) p = p * 10 + (b - '0');
      } else if (b == ';') {
        if (params_.empty()) params_.push_back(0);
        if (params_.size() < kMaxParams) params_.push_back(0);
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        FinishCsi(b, keys);
      } else if (b < 0x20 || b > 0x7E) {
        state_ = State::Ground;  // not a sequence after all
        Ground(b, keys);
      }
      return;
    case State::CsiLinuxF:
      state_ = State::Ground;
      if (b >= 'A' && b <= 'E') keys.push_back(FunctionKey(b - 'A' + 1));
      return;
    case State::Ss3:
      state_ = State::Ground;
      FinishSs3(b, keys);
      return;
  }
}

void KeyDecoder::Ground(uint8_t b, std::vector<uint16_t>& keys) {
  bool afterCr = afterCr_;
  afterCr_ = false;
  if (utf8_ && (b >= 0x80 || utf8Decoder_.Pending())) {
    char32_t cps[2];
    int n = utf8Decoder_.Feed(b, cps);
    for (int i = 0; i < n; ++i) {
      if (cps[i] < 0x80) break;  // a plain byte that broke a sequence off: a key of its own
      int ch = UnicodeToCp437(cps[i]);
      if (ch > 0) keys.push_back(KeyCode(0, uint8_t(ch)));
    }
    if (b >= 0x80) return;
  }
  switch (b) {
    case kEsc:
      state_ = State::Escape;
      return;
    case kCr:
      afterCr_ = true;
      keys.push_back(KeyCode(kScanEnter, kCr));
      return;
    case kLf:
      if (!afterCr) keys.push_back(KeyCode(kScanEnter, kCr));  // CR LF is one Enter
      return;
    case kDel:
    case kBs:
      keys.push_back(KeyCode(kScanBackspace, kBs));
      return;
    case 0x00:
      keys.push_back(KeyCode(0x03, 0));  // Ctrl-@
      return;
    default:
      keys.push_back(KeyCode(ScanCodeOf(b), b));
      return;
  }
}

void KeyDecoder::FinishCsi(uint8_t final, std::vector<uint16_t>& keys) {
  int p = params_.empty() ? 0 : params_[0];
  uint16_t key = 0;
  switch (final) {
    case 'A':
      key = KeyCode(kScanUp, 0);
      break;
    case 'B':
      key = KeyCode(kScanDown, 0);
      break;
    case 'C':
      key = KeyCode(kScanRight, 0);
      break;
    case 'D':
      key = KeyCode(kScanLeft, 0);
      break;
    case 'E':
      key = KeyCode(kScanCentre, 0);
      break;
    case 'H':
      key = KeyCode(kScanHome, 0);
      break;
    case 'F':
      key = KeyCode(kScanEnd, 0);
      break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      key = FunctionKey(final - 'P' + 1);  // F1-F4 with modifiers: ESC [ 1 ; m P
      break;
    case 'Z':
      key = KeyCode(kScanTab, 0);  // Shift-Tab
      break;
    case '~':
      switch (p) {
        case 1:
        case 7:
          key = KeyCode(kScanHome, 0);
          break;
        case 2:
          key = KeyCode(kScanInsert, 0);
          break;
        case 3:
          key = KeyCode(kScanDelete, 0);
          break;
        case 4:
        case 8:
          key = KeyCode(kScanEnd, 0);
          break;
        case 5:
          key = KeyCode(kScanPgUp, 0);
          break;
        case 6:
          key = KeyCode(kScanPgDn, 0);
          break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          key = FunctionKey(p - 10);
          break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          key = FunctionKey(p - 11);
          break;
        case 23:
        case 24:
          key = FunctionKey(p - 12);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  if (key) keys.push_back(key);
}

void KeyDecoder::FinishSs3(uint8_t final, std::vector<uint16_t>& keys) {
  switch (final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      keys.push_back(FunctionKey(final - 'P' + 1));
      return;
    case 'M':
      keys.push_back(KeyCode(kScanEnter, kCr));
      return;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
      params_.clear();
      FinishCsi(final, keys);
      return;
    default:
      if (uint16_t alt = AltKey('o')) keys.push_back(alt);
      Ground(final, keys);
      return;
  }
}

}  // namespace pc
