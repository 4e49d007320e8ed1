#include "drivers/util/util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"

namespace {

// DOS keeps path names in fixed buffers; longer names are cut as it would cut them.
constexpr size_t kMaxPathChars = 79;
constexpr uint8_t kCriticalIgnore = 0;
// Fixed mask mixed into every key byte, so a key of blanks does not leave the text readable.
constexpr uint8_t kXorKeyMask = 0xA5;

struct CriticalErrorTrap {
  uint16_t lastError = 0;
};

void IgnoreCriticalError(void* ctx, pc::Regs& regs) {
  static_cast<CriticalErrorTrap*>(ctx)->lastError = regs.di & 0xFF;
  regs.ax = kCriticalIgnore;
}

bool OpensForReading(const std::string& name) {
  std::string path = pc::DosResolvePath(name);
  if (path.empty()) return false;
  // DOS cannot open a directory as a file; Linux can, and a FIFO would hold the door.
  int fd = pc::OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

template <typename Op>
void EachByte(std::string& text, Op op) {
  for (char& c : text) c = char(op(uint8_t(c)));
}

}  // namespace

uint8_t MakeAttribute(int16_t fore, int16_t back) {
  int f = fore, b = back;
  if (f > 15) {
    f -= 16;
    b += 8;
  }
  return uint8_t(b * 16 + f);
}

void MakeAttribute(uint8_t& result, int16_t fore, int16_t back) {
  result = MakeAttribute(fore, back);
}

void ShareLoaded(int16_t& flag) {
  flag = 0;
  if ((pc::DosVersion() >> 8) < 3) return;
  if (pc::DosShareInstalled()) flag = -1;
}

void SetShareRetry(int16_t retries, int16_t pause) {
  pc::DosSetShareRetry(retries, pause);
}

void FileOpenable(const std::string& name, int16_t& flag) {
  flag = 0;
  // The name reaches DOS as a zero-terminated string in a buffer of 80 bytes.
  std::string asciiz = name.substr(0, std::min(name.find('\0'), kMaxPathChars));
  if (asciiz.empty()) return;

  CriticalErrorTrap trap;
  pc::Vector previous = pc::GetVector(pc::kVecCriticalError);
  pc::SetVector(pc::kVecCriticalError, pc::Vector{IgnoreCriticalError, &trap});
  bool ok = OpensForReading(asciiz);
  pc::SetVector(pc::kVecCriticalError, previous);
  if (ok) flag = -1;
}

int16_t FileOpenable(const std::string& name) {
  int16_t flag = 0;
  FileOpenable(name, flag);
  return flag;
}

void DayOfWeek(int16_t& day) {
  day = int16_t(pc::ClockWeekday() + 1);
}

void StrAndByte(std::string& text, uint8_t value) {
  EachByte(text, [value](uint8_t b) { return b & value; });
}
void StrOrByte(std::string& text, uint8_t value) {
  EachByte(text, [value](uint8_t b) { return b | value; });
}
void StrXorByte(std::string& text, uint8_t value) {
  EachByte(text, [value](uint8_t b) { return b ^ value; });
}

void StrXorKey(std::string& text, const std::string& key) {
  if (text.empty() || key.empty()) return;
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = char(uint8_t(text[i]) ^ uint8_t(key[i % key.size()]) ^ kXorKeyMask);
  }
}

void StrReverse(std::string& text) {
  std::reverse(text.begin(), text.end());
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

bool StripByteOrderMark(std::string& text) {
  const size_t length = sizeof kByteOrderMark - 1;
  if (text.compare(0, length, kByteOrderMark) != 0) return false;
  text.erase(0, length);
  return true;
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

std::string TrimLeft(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TrimRight(const std::string& text) {
  size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string TrimBoth(const std::string& text, const char* blanks) {
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

void FileExists(const std::string& name, float& result) {
  result = FileOpenable(name);
}
