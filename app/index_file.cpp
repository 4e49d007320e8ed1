#include "app/index_file.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "app/app_state.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/machine/dos.h"

namespace {

constexpr int kCategoryCodeLength = 3;
constexpr size_t kAreaCodeColumn = 5;  // columns 6-8 of an ad line, 0-based
constexpr int kAreaCodeLength = 3;
constexpr size_t kPhoneKeyColumn = 14;  // column 15

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetLittleEndian(const std::string& in, size_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | static_cast<uint8_t>(in[offset + static_cast<size_t>(i)]);
  return value;
}

constexpr char kStampMark[] = "\xFFVXS";
constexpr size_t kStampMarkLength = 4;
constexpr uint8_t kStampVersion = 1;
constexpr size_t kStampSizeOffset = 6;
constexpr size_t kStampCrcOffset = 10;

uLong CrcOf(uLong crc, const std::string& bytes) {
  // zlib takes the length as uInt: feed a large text in pieces.
  for (size_t at = 0; at < bytes.size(); at += 1u << 30) {
    size_t piece = std::min(bytes.size() - at, size_t(1u) << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), uInt(piece));
  }
  return crc;
}

uint32_t AdTextCrc(const std::string& adText) {
  return static_cast<uint32_t>(CrcOf(crc32(0L, Z_NULL, 0), adText));
}

bool HasStamp(const std::string& index) {
  return index.size() >= kIndexStampSize && index.size() % kIndexRecordSize == 0 &&
         index.compare(index.size() - kIndexStampSize, kStampMarkLength, kStampMark) == 0;
}

// What the fit of an index asks of the ad text: the index builder has the text in hand, the
// door's start-up looks at the file in pieces and keeps none of it.
class AdTextLook {
 public:
  virtual ~AdTextLook() = default;
  virtual uint64_t Size() = 0;
  virtual uint32_t Crc() = 0;
  // The byte before 1-based position ends a line (position 1 starts the text); beyond the end
  // nothing starts.
  virtual bool LineStartsAt(int32_t position) = 0;
};

bool EndsLine(char c) {
  return c == '\n' || c == '\r';
}

class HeldAdText : public AdTextLook {
 public:
  explicit HeldAdText(const std::string& text) : text_(text) {}
  uint64_t Size() override { return text_.size(); }
  uint32_t Crc() override { return AdTextCrc(text_); }
  bool LineStartsAt(int32_t position) override {
    return position >= 1 && static_cast<size_t>(position) <= text_.size() &&
           (position == 1 || EndsLine(text_[static_cast<size_t>(position) - 2]));
  }

 private:
  const std::string& text_;
};

class AdTextFile : public AdTextLook {
 public:
  explicit AdTextFile(const std::string& path)
      : file_(path, pc::DosFile::Mode::Input), size_(file_.Length()) {}
  uint64_t Size() override { return static_cast<uint64_t>(size_); }
  uint32_t Crc() override {
    uLong crc = crc32(0L, Z_NULL, 0);
    file_.Seek(1);
    for (std::string piece; !(piece = file_.ReadBytes(kPieceBytes)).empty();)
      crc = CrcOf(crc, piece);
    return static_cast<uint32_t>(crc);
  }
  // An index lists its lines in file order: one piece serves the records that point into it,
  // so the file is read once from start to end.
  bool LineStartsAt(int32_t position) override {
    if (position < 1 || position > size_) return false;
    if (position == 1) return true;
    int64_t before = position - 1;  // 1-based position of the byte looked at
    if (before < pieceStart_ || before >= pieceStart_ + static_cast<int64_t>(piece_.size())) {
      file_.Seek(before);
      piece_ = file_.ReadBytes(kPieceBytes);
      pieceStart_ = before;
      if (piece_.empty()) return false;
    }
    return EndsLine(piece_[static_cast<size_t>(before - pieceStart_)]);
  }

 private:
  static constexpr size_t kPieceBytes = 16 * 1024;
  pc::DosFile file_;
  int64_t size_;
  std::string piece_;
  int64_t pieceStart_ = 0;
};

std::string Mismatch(const std::string& index, AdTextLook& adText) {
  if (HasStamp(index)) {
    size_t stamp = index.size() - kIndexStampSize;
    uint32_t size = GetLittleEndian(index, stamp + kStampSizeOffset, 4);
    if (size != static_cast<uint32_t>(adText.Size()))
      return "it was built from an ad text of " + std::to_string(size) + " bytes, which now has " +
             std::to_string(adText.Size());
    if (GetLittleEndian(index, stamp + kStampCrcOffset, 4) != adText.Crc())
      return "the ad text has changed since it was built";
    return {};
  }
  // Without a stamp, a record that does not point at the start of a line shows the middle of
  // one as an ad.
  size_t records = IndexRecordBytes(index);
  for (size_t at = 0; at + kIndexRecordSize <= records; at += kIndexRecordSize) {
    int32_t position = DecodeIndexRecord(index, at).textPosition;
    if (!adText.LineStartsAt(position))
      return "record " + std::to_string(at / kIndexRecordSize + 1) + " points at byte " +
             std::to_string(position) + ", which is no start of an ad line";
  }
  return {};
}

// The configuration entry of a category code, as the door finds it: the first one listed.
int CategoryOfCode(const std::string& code) {
  for (int k = 1; k <= CategoryCount(); ++k)
    if (app.categoryCode[k] == code) return k;
  return 0;
}

// The digits of an area code field without the blanks and tabs around them; empty when
// anything else is there.
std::string AreaCodeDigits(const std::string& field) {
  size_t first = field.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  size_t last = field.find_last_not_of(" \t");
  for (size_t i = first; i <= last; ++i)
    if (!std::isdigit(static_cast<unsigned char>(field[i]))) return {};
  return field.substr(first, last - first + 1);
}

// Entries of the key map are a key and two digits: a key matches only at an entry's start.
bool KeyInMap(char key) {
  const std::string& map = app.phoneKeyMap;
  for (size_t i = 0; i < map.size(); i += 3)
    if (map[i] == key) return true;
  return false;
}

// Length of a well-formed UTF-8 sequence of two to four bytes at text[at], 0 when none.
size_t Utf8SequenceAt(const std::string& text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = at + 1; i < at + length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return length;
}

// What an indexed line carries that the door will not show as meant.
void CheckIndexedLine(const std::string& line, int lineNumber,
                      std::vector<AdTextProblem>& problems) {
  auto warn = [&](const std::string& message) { problems.push_back({lineNumber, message, false}); };
  std::string area = line.substr(kAreaCodeColumn, kAreaCodeLength);
  bool areaWarned = area.find_first_of(" \t") != std::string::npos;
  if (areaWarned)
    warn("area code \"" + area + "\" in columns 6-8 has blanks or a tab; indexed as " +
         AreaCodeDigits(area));
  if (line.size() > kPhoneKeyColumn && !KeyInMap(line[kPhoneKeyColumn]))
    warn("phone key \"" + line.substr(kPhoneKeyColumn, 1) +
         "\" in column 15 is not in the key map (*X section of Voxa.cfg)");
  for (size_t i = 0; i < line.size(); ++i) {
    if (areaWarned && i >= kAreaCodeColumn && i < kAreaCodeColumn + kAreaCodeLength) continue;
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (size_t n = Utf8SequenceAt(line, i)) {
      warn("UTF-8 text \"" + line.substr(i, n) + "\" at column " + std::to_string(i + 1) +
           "; the door shows code page 437 bytes");
      return;
    }
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", c);
      warn(std::string("control byte ") + hex + "h at column " + std::to_string(i + 1) +
           " is not printable text");
      return;
    }
  }
}

// The index record of one ad line, or the reason it cannot have one.
bool IndexLine(const std::string& line, int32_t position, IndexRecord& record,
               std::string& problem) {
  std::string code = line.substr(0, kCategoryCodeLength);
  int category = CategoryOfCode(code);
  if (category == 0) {
    problem = "unknown category code \"" + code + "\"";
    return false;
  }
  int number = WholeNumber(app.categoryNumber[category]);
  if (number < 0 || number > 255) {
    problem = "category \"" + code + "\" has the number " + std::to_string(number) +
              " in Voxa.cfg; index numbers are 0 to 255";
    return false;
  }
  std::string area =
      line.size() > kAreaCodeColumn ? line.substr(kAreaCodeColumn, kAreaCodeLength) : "";
  std::string digits = AreaCodeDigits(area);
  if (digits.empty()) {
    problem = "area code \"" + area + "\" in columns 6-8 is not a number";
    return false;
  }
  record.category = static_cast<uint8_t>(number);
  record.areaCode = static_cast<int16_t>(std::stoi(digits));
  record.textPosition = position;
  return true;
}

}  // namespace

std::string ReadWholeFile(const std::string& name) {
  pc::DosFile file(name, pc::DosFile::Mode::Input);
  std::string bytes = file.ReadBytes(static_cast<size_t>(file.Length()));
  file.Close();
  return bytes;
}

std::string EncodeIndexRecord(const IndexRecord& record) {
  std::string out;
  PutLittleEndian(out, record.category, 1);
  PutLittleEndian(out, static_cast<uint16_t>(record.areaCode), 2);
  PutLittleEndian(out, static_cast<uint32_t>(record.textPosition), 4);
  return out;
}

IndexRecord DecodeIndexRecord(const std::string& bytes, size_t offset) {
  IndexRecord record;
  record.category = static_cast<uint8_t>(bytes[offset]);
  record.areaCode = static_cast<int16_t>(GetLittleEndian(bytes, offset + 1, 2));
  record.textPosition = static_cast<int32_t>(GetLittleEndian(bytes, offset + 3, 4));
  return record;
}

std::string IndexFileBytes(const std::string& records, const std::string& adText) {
  std::string stamp(kStampMark, kStampMarkLength);
  stamp += static_cast<char>(kStampVersion);
  stamp += '\0';
  PutLittleEndian(stamp, static_cast<uint32_t>(adText.size()), 4);
  PutLittleEndian(stamp, AdTextCrc(adText), 4);
  return records + stamp;
}

size_t IndexRecordBytes(const std::string& index) {
  return HasStamp(index) ? index.size() - kIndexStampSize : index.size();
}

std::string IndexMismatch(const std::string& index, const std::string& adText) {
  HeldAdText text(adText);
  return Mismatch(index, text);
}

std::string IndexMismatchOfFile(const std::string& index, const std::string& adTextPath) {
  AdTextFile text(adTextPath);
  return Mismatch(index, text);
}

std::string BuildIndexBytes(const std::string& adText, std::vector<AdTextProblem>& problems) {
  int emptyLines = 0;
  return BuildIndexBytes(adText, problems, emptyLines);
}

std::string BuildIndexBytes(const std::string& adText, std::vector<AdTextProblem>& problems,
                            int& emptyLines) {
  emptyLines = 0;
  std::string index;
  size_t start = 0;
  int lineNumber = 0;
  while (start < adText.size()) {
    size_t end = adText.find_first_of("\r\n", start);
    if (end == std::string::npos) end = adText.size();
    std::string line = adText.substr(start, end - start);
    size_t next = end;
    if (next < adText.size()) next += adText.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    ++lineNumber;
    IndexRecord record;
    std::string problem;
    if (line.empty()) {
      ++emptyLines;  // nothing to show: an empty line is no ad
    } else if (start + 1 > static_cast<size_t>(INT32_MAX)) {
      problems.push_back({lineNumber, "the ad text file is too large for the index"});
      break;
    } else if (IndexLine(line, static_cast<int32_t>(start + 1), record, problem)) {
      index += EncodeIndexRecord(record);
      CheckIndexedLine(line, lineNumber, problems);
    } else {
      problems.push_back({lineNumber, problem});
    }
    start = next;
  }
  return index;
}
