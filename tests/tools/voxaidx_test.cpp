#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/config.h"
#include "app/index_file.h"
#include "platform/machine/world.h"
#include "tests/support/platform/installation.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

fs::path SourceDir() {
  const char* dir = std::getenv("VOXA_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::current_path();
}

// A temporary installation directory that is the working directory during the test.
class IndexBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetWorld();
    source_ = SourceDir();
    old_ = fs::current_path();
    std::string templ = (fs::temp_directory_path() / "voxa_idx_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    pc::ResetWorld();
  }

  void WriteConfig() {
    WriteFile(dir_ / "Voxa.cfg",
              "*FILES\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n*MENU\r\nWSM,1,1,Women\r\nMSW,2,1,Men\r\n"
              "TRV,7,0,Travel\r\n\r\n");
  }

  fs::path source_, old_, dir_;
};

TEST(IndexRecordTest, SevenBytesLittleEndianBothWays) {
  IndexRecord record{200, -2, 0x01020304};
  std::string bytes = EncodeIndexRecord(record);
  EXPECT_EQ(bytes, std::string("\xC8\xFE\xFF\x04\x03\x02\x01", 7));
  EXPECT_EQ(DecodeIndexRecord("x" + bytes, 1), record);
}

// The stamp tells an index built from another ad text, whatever changed; an index of an older
// builder has none and is judged by where its records point. The door's start-up looks at the
// file in pieces and must judge as the whole text does, wherever in it the change is.
TEST_F(IndexBuilderTest, AnIndexFitsOnlyTheAdTextItWasBuiltFrom) {
  const std::string ad = "WSMNY212 12345AFirst\r\nMSWNY212 12345BSecond\r\n";
  const std::string records = EncodeIndexRecord({1, 212, 1}) + EncodeIndexRecord({2, 212, 23});
  const std::string stamped = IndexFileBytes(records, ad);
  EXPECT_EQ(stamped.size(), records.size() + kIndexStampSize);
  EXPECT_EQ(IndexRecordBytes(stamped), records.size());
  EXPECT_EQ(IndexRecordBytes(records), records.size());
  std::string sameSize = ad;
  sameSize[16] = 'X';
  // Three pieces and more of the file's looks; the old index's records run across them, and
  // the last points back into the first.
  std::string large;
  std::vector<int32_t> lineStarts;
  for (int i = 0; i < 1000; ++i) {
    lineStarts.push_back(int32_t(large.size() + 1));
    large += "WSMNY212 12345AAn ad of the long list, number " + std::to_string(1000 + i) + "\r\n";
  }
  std::string oldLarge;
  for (int line : {0, 500, 998, 999, 2}) oldLarge += EncodeIndexRecord({1, 212, lineStarts[line]});
  std::string changedLate = large;
  changedLate[large.size() - 10] = 'X';
  std::string midLine = oldLarge + EncodeIndexRecord({1, 212, lineStarts[900] + 3});
  struct Case {
    const char* what;
    std::string index, adText, why;  // why: the start of the reason, empty when it fits
  };
  for (const Case& c : std::vector<Case>{
           {"stamped, fits", stamped, ad, ""},
           {"stamped, a line added", stamped, ad + "TRVNY212 12345AThe third\r\n",
            "it was built from an ad text of 45 bytes, which now has 71"},
           {"stamped, a letter changed", stamped, sameSize,
            "the ad text has changed since it was built"},
           {"old, fits", records, ad, ""},
           {"old, a line added in front", records, "TRVNY212 12345AThe third\r\n" + ad,
            "record 2 points at byte 23, which is no start of an ad line"},
           {"old, cut short", records, ad.substr(0, 22),
            "record 2 points at byte 23, which is no start of an ad line"},
           {"old, past the end", records, ad.substr(0, 21),
            "record 2 points at byte 23, which is no start of an ad line"},
           {"large, stamped, fits", IndexFileBytes(oldLarge, large), large, ""},
           {"large, stamped, a letter changed in the last piece", IndexFileBytes(oldLarge, large),
            changedLate, "the ad text has changed since it was built"},
           {"large, old, fits", oldLarge, large, ""},
           {"large, old, a record in the middle of a line", midLine, large,
            "record 6 points at byte " + std::to_string(lineStarts[900] + 3) +
                ", which is no start of an ad line"},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IndexMismatch(c.index, c.adText), c.why);
    WriteFile(dir_ / "voxatxt.srt", c.adText);
    EXPECT_EQ(IndexMismatchOfFile(c.index, (dir_ / "voxatxt.srt").string()), c.why);
  }
}

TEST_F(IndexBuilderTest, SampleAdTextRebuildsTheShippedIndex) {
  fs::copy_file(source_ / "samples/Voxa.cfg", dir_ / "Voxa.cfg");
  ReadConfig();
  std::vector<AdTextProblem> problems;
  std::string adText = ReadFile(source_ / "samples/voxatxt.srt");
  std::string index = BuildIndexBytes(adText, problems);
  EXPECT_TRUE(problems.empty()) << problems.front().line << ": " << problems.front().message;
  EXPECT_EQ(IndexFileBytes(index, adText), ReadFile(source_ / "samples/voxaidx.idx"));
}

TEST_F(IndexBuilderTest, RecordsPointAtLineStartsAndBadLinesAreReported) {
  WriteConfig();
  ReadConfig();
  std::string text =
      "WSMNY212 12345AFirst ad\r\n"   // position 1
      "XYZNY212 12345ABad code\r\n"   // line 2
      "\r\n"                          // line 3: empty, skipped quietly
      "MSWCA2x3 12345ABad area\n"     // line 4
      "TRVFL305T55555BLF-ended ad\n"  // line 5
      "MSWCA415 1\r"                  // line 6, CR-ended, short but indexable
      "WSMNY";                        // line 7, no area code
  std::vector<AdTextProblem> all, problems;
  int emptyLines = 0;
  std::string index = BuildIndexBytes(text, all, emptyLines);
  for (const AdTextProblem& p : all)
    if (p.leftOut) problems.push_back(p);
  EXPECT_EQ(emptyLines, 1);
  ASSERT_EQ(index.size(), 3 * kIndexRecordSize);
  EXPECT_EQ(DecodeIndexRecord(index, 0), (IndexRecord{1, 212, 1}));
  int32_t line5 = static_cast<int32_t>(text.find("TRV") + 1);
  EXPECT_EQ(DecodeIndexRecord(index, 7), (IndexRecord{7, 305, line5}));
  int32_t line6 = static_cast<int32_t>(text.find("MSWCA415") + 1);
  EXPECT_EQ(DecodeIndexRecord(index, 14), (IndexRecord{2, 415, line6}));
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].line, 2);
  EXPECT_NE(problems[0].message.find("unknown category code \"XYZ\""), std::string::npos);
  EXPECT_EQ(problems[1].line, 4);
  EXPECT_NE(problems[1].message.find("\"2x3\""), std::string::npos);
  EXPECT_EQ(problems[2].line, 7);
}

// Lines the door will not show as the sysop meant are indexed all the same, and each is
// reported with its line number.
TEST_F(IndexBuilderTest, IndexedLinesThatWillNotShowAsMeantAreWarned) {
  WriteFile(dir_ / "Voxa.cfg",
            "*FILES\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n*MENU\r\nWSM,1,1,Women\r\n\r\n"
            "*XKEYS\r\nA,00\r\nB,01\r\n\r\n");
  ReadConfig();
  struct Case {
    const char* line;
    const char* warning;  // empty: none
  } cases[] = {
      {"WSMNY212 12345AClean ad", ""},
      {"WSMNY212 12345ZKey not in the map", "phone key \"Z\" in column 15 is not in the key map"},
      {"WSMNY212 123450Key only inside an entry's digits", "phone key \"0\""},
      {"WSMNY 21 12345AArea with a blank", "area code \" 21\" in columns 6-8 has blanks"},
      {"WSMNY\t21 12345AArea with a tab", "has blanks or a tab; indexed as 21"},
      {"WSMNY212 12345ACaf\xC3\xA9 lover", "UTF-8 text \"\xC3\xA9\" at column 19"},
      {"WSMNY212 12345ABell\x07 inside", "control byte 07h at column 20"},
      {"WSMNY212 12345A\x82t\x82 in code page 437", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<AdTextProblem> problems;
    std::string index = BuildIndexBytes(std::string("\r\n") + c.line + "\r\n", problems);
    EXPECT_EQ(index.size(), kIndexRecordSize) << "the ad stays in the index";
    if (*c.warning == 0) {
      EXPECT_TRUE(problems.empty()) << problems.front().message;
      continue;
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_FALSE(problems[0].leftOut);
    EXPECT_NE(problems[0].message.find(c.warning), std::string::npos) << problems[0].message;
  }
}

// The program itself: messages with line numbers, the exit code, and the file written.
TEST_F(IndexBuilderTest, ProgramReportsLinesAndWritesTheIndex) {
  if (!fs::exists(ProgramPath("voxaidx"))) GTEST_SKIP() << "voxaidx not built";
  const std::string tool = ProgramShellCommand("voxaidx");
  WriteConfig();
  WriteFile(dir_ / "voxatxt.srt", "WSMNY212 12345AGood\r\nQQQNY212 12345ABad\r\n");
  std::string command =
      tool + " '" + dir_.string() + "' 2>'" + (dir_ / "err.txt").string() + "' >/dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadFile(dir_ / "err.txt").find("voxatxt.srt line 2: unknown category code \"QQQ\""),
            std::string::npos)
      << ReadFile(dir_ / "err.txt");
  const std::string built = ReadFile(dir_ / "voxaidx.idx");
  EXPECT_EQ(built, IndexFileBytes(EncodeIndexRecord({1, 212, 1}),
                                  "WSMNY212 12345AGood\r\nQQQNY212 12345ABad\r\n"));

  // The summary counts every kind of line and names the directory of the index.
  WriteFile(dir_ / "voxatxt.srt", "WSMNY 12 12345AGood\r\n\r\nQQQNY212 12345ABad\r\n\r\n");
  std::string summary =
      tool + " '" + dir_.string() + "' 2>/dev/null >'" + (dir_ / "out.txt").string() + "'";
  status = std::system(summary.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile(dir_ / "out.txt"),
            "voxaidx: 1 ads indexed, 1 lines left out, 2 warnings, 2 empty lines, written to " +
                (fs::canonical(dir_) / "voxaidx.idx").string() + "\n");

  // Without arguments it builds nothing and says how it is called.
  status = std::system(
      ("cd '" + dir_.string() + "' && " + tool + " 2>'" + (dir_ / "err.txt").string() + "'")
          .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(ReadFile(dir_ / "err.txt").find("[--check] [DIRECTORY]"), std::string::npos);
  WriteFile(dir_ / "voxatxt.srt", "WSMNY212 12345AGood\r\nQQQNY212 12345ABad\r\n");
  status = std::system(command.c_str());

  fs::remove(dir_ / "voxatxt.srt");
  status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFile(dir_ / "voxaidx.idx"), built) << "old index kept";
}

}  // namespace
