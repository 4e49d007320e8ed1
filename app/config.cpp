#include "app/config.h"

#include <algorithm>
#include <cmath>

#include "app/session.h"
#include "drivers/util/fixed_text.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/machine/dos.h"

namespace {

constexpr char kQuote = '"';
constexpr char kApostrophe = '\'';

// The configuration file, read one line at a time; "the line read last" decides where the M
// and X sections end.
class ConfigReader {
 public:
  explicit ConfigReader(pc::DosFile& file) : file_(file) {}
  bool More() { return !file_.Eof(); }
  const std::string& Next() {
    last_ = file_.ReadLine();
    if (first_) StripByteOrderMark(last_);
    first_ = false;
    ParseConfigLine(last_, fields_, count_);
    return last_;
  }
  const std::string& Last() const { return last_; }
  const std::string& Field(int k) const { return fields_[k]; }
  float Count() const { return count_; }

 private:
  pc::DosFile& file_;
  bool first_ = true;
  std::string last_;
  std::vector<std::string> fields_;
  float count_ = 0;
};

void ReadFilesSection(ConfigReader& in) {
  std::string* dirs[] = {&app.indexDir, &app.textDir, &app.screenDir};
  for (std::string* dir : dirs) {
    if (!in.More()) return;
    in.Next();
    if (in.Count() >= 1) *dir = in.Field(1);
  }
}

// The menu line shows the number right-aligned in two columns.
std::string CategoryMenuLine(int k, const std::string& name) {
  std::string number = NumberText(static_cast<float>(k));
  return "@X0C" + number.substr(number.size() - 2) + "@X0B) " + name;
}

void ReadMenuSection(ConfigReader& in) {
  app.categoryMenuLine[0] = "@X0C 0@X0B) All";
  int k = 0;
  while (in.More() && in.Last().size() > 3) {
    in.Next();
    if (in.Count() != 4) continue;
    if (k == kMaxCategories) continue;
    // A later section that takes a line replaces the categories, so the code list restarts
    // with the numbering; one that takes none (a stray short header) changes nothing.
    if (k == 0) app.categoryCodeList.clear();
    k = k + 1;
    app.categoryCount = static_cast<float>(k);
    // Codes are fixed at 3 characters so that CategoryName's position arithmetic holds.
    app.categoryCode[k] = FixedText<3>(in.Field(1)).str();
    app.categoryNumber[k] = FieldValue(in.Field(2));
    app.categoryFlags[k] = FieldValue(in.Field(3));
    app.categoryName[k] = in.Field(4);
    app.categoryMenuLine[k] = CategoryMenuLine(k, app.categoryName[k]);
    app.categoryCodeList += app.categoryCode[k] + ",";
  }
}

void ReadPhoneSection(ConfigReader& in) {
  while (in.More()) {
    if (in.Next().size() < 5) return;
    if (in.Count() != 2) continue;
    int index = WholeNumber(FieldValue(in.Field(1)));
    if (index < 0 || index > kMaxPhoneIndex) continue;
    app.phoneTable[static_cast<size_t>(index)] = in.Field(2);
  }
}

void ReadPhoneKeySection(ConfigReader& in) {
  app.phoneKeyMap.clear();
  while (in.More() && in.Last().size() > 3) {
    in.Next();
    if (in.Count() != 2) continue;
    std::string digits = "0" + in.Field(2);
    app.phoneKeyMap += in.Field(1) + digits.substr(digits.size() - 2);
  }
}

void ClearConfig() {
  app.indexDir.clear();
  app.textDir.clear();
  app.screenDir.clear();
  app.categoryCount = 0;
  app.categoryCode.fill({});
  app.categoryNumber.fill(0);
  app.categoryFlags.fill(0);
  app.categoryName.fill({});
  app.categoryMenuLine.fill({});
  app.categoryCodeList.clear();
  app.phoneTable.fill({});
  app.phoneKeyMap.clear();
}

void ReadConfigFile() {
  // A retry reads the whole file again, so it starts from the empty values.
  ClearConfig();
  pc::DosFile file("Voxa.cfg", pc::DosFile::Mode::Input);
  ConfigReader in(file);
  while (in.More()) {
    in.Next();
    if (in.Count() == 0 || in.Field(1).empty() || in.Field(1)[0] != '*') continue;
    char section = in.Field(1).size() > 1 ? UpperCase(in.Field(1).substr(1, 1))[0] : '\0';
    switch (section) {
      case 'F':
        ReadFilesSection(in);
        break;
      case 'M':
        ReadMenuSection(in);
        break;
      case 'P':
        ReadPhoneSection(in);
        break;
      case 'X':
        ReadPhoneKeySection(in);
        break;
      default:
        break;
    }
  }
  file.Close();
}

bool IsCommentLine(const std::string& line) {
  if (line.empty() || line[0] == kApostrophe) return true;
  if (line.size() < 4) return false;
  return UpperCase(line.substr(0, 4)) == "REM ";
}

}  // namespace

float FieldValue(const std::string& field) {
  return static_cast<float>(TextValue(field));
}

void ParseConfigLine(const std::string& line, std::vector<std::string>& fields, float& count) {
  fields.assign(kMaxConfigFields + 1, std::string());
  count = 0;
  if (IsCommentLine(line)) return;
  int n = 1;
  bool quoted = false;
  for (char c : line) {
    if (c == kQuote) {
      quoted = !quoted;
    } else if (c == ',') {
      // Fields past the tenth are dropped: the rest of the line is ignored.
      if (n == kMaxConfigFields) break;
      n = n + 1;
    } else if (c == kApostrophe && !quoted) {
      break;
    } else {
      fields[n] += c;
    }
  }
  count = static_cast<float>(n);
}

void ReadConfig() {
  Trapped(kAppLocation, ReadConfigFile);
}
