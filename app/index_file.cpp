#include "app/index_file.h"

#include <cctype>
#include <climits>

#include "app/app_state.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"

namespace {

constexpr int kCategoryCodeLength = 3;
constexpr size_t kAreaCodeColumn = 5;  // columns 6-8 of an ad line, 0-based
constexpr int kAreaCodeLength = 3;

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetLittleEndian(const std::string& in, size_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | static_cast<uint8_t>(in[offset + static_cast<size_t>(i)]);
  return value;
}

// The configuration entry of a category code, as the door finds it: the first one listed.
int CategoryOfCode(const std::string& code) {
  for (int k = 1; k <= CategoryCount(); ++k)
    if (app.categoryCode[k] == code) return k;
  return 0;
}

bool IsAreaCodeNumber(const std::string& field) {
  std::string digits = TrimBoth(field);
  if (digits.empty()) return false;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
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
  if (!IsAreaCodeNumber(area)) {
    problem = "area code \"" + area + "\" in columns 6-8 is not a number";
    return false;
  }
  record.category = static_cast<uint8_t>(number);
  record.areaCode = static_cast<int16_t>(std::stoi(area));
  record.textPosition = position;
  return true;
}

}  // namespace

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

std::string BuildIndexBytes(const std::string& adText, std::vector<AdTextProblem>& problems) {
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
      // Nothing to show: an empty line is no ad.
    } else if (start + 1 > static_cast<size_t>(INT32_MAX)) {
      problems.push_back({lineNumber, "the ad text file is too large for the index"});
      break;
    } else if (IndexLine(line, static_cast<int32_t>(start + 1), record, problem)) {
      index += EncodeIndexRecord(record);
    } else {
      problems.push_back({lineNumber, problem});
    }
    start = next;
  }
  return index;
}
