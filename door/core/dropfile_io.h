// Reading BBS drop files and putting them back without ever leaving a half-written file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest drop file the door reads; the real ones are a few hundred bytes.
constexpr size_t kMaxDropFileBytes = 1 << 20;

// The whole file as bytes. Throws pc::RuntimeError with the classic number when it cannot be
// opened or read (53 when it is no regular file), or when it is larger than
// kMaxDropFileBytes.
std::string ReadDropBytes(const std::string& path);

// A text drop file split into lines. BBS packages end lines with CR LF, LF or CR alike; a
// UTF-8 byte-order mark before the first line is no part of it.
class DropLines {
 public:
  explicit DropLines(const std::string& bytes);
  size_t Count() const { return lines_.size(); }
  bool HadByteOrderMark() const { return byteOrderMark_; }
  // Line n (1-based) whole, without its end; empty past the end of the file.
  const std::string& Line(size_t n) const;
  // Line n read as one item: leading blanks skipped, up to a comma or the end of the line.
  std::string Item(size_t n) const;
  // The numeric value of the item (0 when it does not start with a number).
  double Number(size_t n) const;

 private:
  std::vector<std::string> lines_;
  bool byteOrderMark_ = false;
};

// The text that names a short drop file: which file, which line or byte offset is missing.
std::string ShortLinesText(const std::string& path, size_t count, size_t needed);
std::string ShortRecordText(const std::string& path, size_t length, size_t needed);
// A reader cannot describe the caller: the message goes in red to the local screen and to
// standard error (a door whose console is headless has no other way to tell the sysop).
void TellSysop(const std::string& message);
// The same in the local colour as it stands.
void ReportToSysop(const std::string& message);
// How start-up chose the drop file's format: by the file's name, by a switch word, or by
// default. Said with every failure to read the file, since a file of another format reads as
// missing lines or nonsense.
enum class DropTypeReason { kDefault, kName, kSwitch };
void NoteDropFileType(DropTypeReason reason, const std::string& switchWord = {});
// The format the drop file is read as and why, and the switches that pick another.
std::string DropFileTypeExplained();
// A reader cannot use its drop file (missing, short, unreadable): TellSysop, with the format
// the file was read as and why, and the program ends (exit code 1) before anything is written
// back.
[[noreturn]] void DropFileFault(const std::string& message);

// A 32-bit whole number the way the door stores one (DoorInt for 16 bits): rounded (halves to
// even), held at the limits of the type, 0 for a value that is not a number.
int32_t DropInt32(double value);

// Little-endian fields of a binary record. The offsets are checked by the caller; reaching past
// the record is a bug and asserts.
std::string RecordText(const std::string& rec, size_t offset, size_t size);
int16_t RecordInt16(const std::string& rec, size_t offset);
int32_t RecordInt32(const std::string& rec, size_t offset);
float RecordReal4(const std::string& rec, size_t offset);
uint8_t RecordByte(const std::string& rec, size_t offset);
void PutRecordText(std::string& rec, size_t offset, const std::string& text);
void PutRecordInt16(std::string& rec, size_t offset, int16_t value);
void PutRecordInt32(std::string& rec, size_t offset, int32_t value);
void PutRecordReal4(std::string& rec, size_t offset, float value);

// A text drop file as a writer puts it back over the file it came as. Line by line, in order:
// a line whose value the door did not change goes back exactly as the host wrote it; a changed
// one is written anew, numbers as number text without blanks (hosts take a numeric field only
// when it starts with a digit). The old lines after the writer's last follow as they came, so
// the file keeps every line the host wrote. Each line ends with CR LF. Every call names its
// line (1-based) as the readers do, and the lines come in order, each once: a writer that
// skipped or repeated one would move every later line under the host's reader, so that asserts.
class DropTextBack {
 public:
  explicit DropTextBack(const DropLines& old) : old_(old) {}
  // Text, kept as it came when unchanged says the old line gives the same value.
  void Text(size_t line, const std::string& text, bool unchanged);
  // An item of text, or a whole line: unchanged when the old one reads the same (a fixed-width
  // field compares as the reader filled it).
  void Item(size_t line, const std::string& value) { Text(line, value, old_.Item(line) == value); }
  template <class Fixed>
  void FixedItem(size_t line, const Fixed& value) {
    Text(line, value.str(), Fixed(old_.Item(line)) == value);
  }
  template <class Fixed>
  void FixedLine(size_t line, const Fixed& value) {
    Text(line, value.str(), Fixed(old_.Line(line)) == value);
  }
  // One of two words, the reader taking onWord as on: unchanged while the old word and the
  // door's value agree.
  void Choice(size_t line, const std::string& written, bool on, const std::string& onWord) {
    Text(line, written, (old_.Item(line) == onWord) == on);
  }
  // A number: unchanged when the old item has the same value.
  void Number(size_t line, float value);
  void Number(size_t line, double value);
  // The line goes back as it came; or lines first to last.
  void Keep(size_t line) { Text(line, old_.Line(line), true); }
  void Keep(size_t first, size_t last) {
    for (size_t line = first; line <= last; ++line) Keep(line);
  }
  std::string Bytes() const;

 private:
  const DropLines& old_;
  std::string bytes_;
  size_t written_ = 0;
};

// Replaces the file with new contents: a temporary file in the same directory is written,
// flushed to the disk and renamed over the old one, with the old file's permissions. A crash
// or a full disk at any point leaves either the old file or the new one, never a mix. The
// temporary has no name while it is written where the file system allows that.
// Throws pc::RuntimeError (61 on a full disk) and leaves the old file as it was.
void ReplaceDropFile(const std::string& path, const std::string& bytes);
// Removes temporary copies of this file that a door killed while replacing it left behind.
// One door runs per drop file, so at start-up every such copy is stale.
void RemoveStaleDropCopies(const std::string& path);

// For tests: called with the temporary file's name after it was written and synced and before
// the rename. nullptr turns it off.
using ReplaceHook = void (*)(const std::string& tempPath);
void SetReplaceHook(ReplaceHook hook);
