// The installation as the real door checks it at start-up: an index that no longer fits the
// ad text is rebuilt in place before the caller sees an ad, or the start is refused with the
// reason when it cannot be rebuilt; an index of an older builder that fits is read as it is.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "tests/support/platform/door_runner.h"

namespace {

const char kPause[] = "Press [ANY KEY] to continue:";
// The stamp the index builder puts after the records takes the space of two.
constexpr size_t kStampBytes = 14;

// A new first ad: every line after it moves on.
std::string WithNewFirstAd(const std::string& adText) {
  return "FRIWA206T10383BNew in town, 33, enjoys long walks\r\n" + adText;
}

// What the sysop's index builder writes for this installation's ad text.
std::string BuilderIndex(const std::string& adText) {
  DoorRunner other;
  other.UseAds(adText);
  return other.ReadFile("voxaidx.idx");
}

struct Case {
  const char* what;
  bool oldIndex;  // the shipped index without its stamp, as older builders wrote it
  bool adTextChanged;
  bool rebuilt;
};

class IndexAtStartup : public ::testing::TestWithParam<Case> {};

TEST_P(IndexAtStartup, IsReadAsItIsWhenItFitsAndRebuiltWhenNot) {
  const Case& c = GetParam();
  DoorRunner door;
  std::string adText = door.ReadFile("voxatxt.srt");
  std::string index = door.ReadFile("voxaidx.idx");
  if (c.oldIndex) index.resize(index.size() - kStampBytes);
  if (c.adTextChanged) adText = WithNewFirstAd(adText);
  door.WriteFile("voxaidx.idx", index);
  door.WriteFile("voxatxt.srt", adText);
  door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
  door.UseDropFile("DOOR.SYS");
  door.Start({"DOOR.CFG"});
  ASSERT_TRUE(door.WaitForText(kPause)) << door.ScreenText() << door.ErrorOutput();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Choose an Option")) << door.ScreenText();
  door.Type("3\r");
  EXPECT_EQ(door.WaitForExit(), 0) << door.ErrorOutput();

  std::string log = door.ReadFile("voxa.log");
  if (c.rebuilt) {
    EXPECT_EQ(door.ReadFile("voxaidx.idx"), BuilderIndex(adText));
    EXPECT_NE(log.find("note: index voxaidx.idx did not fit voxatxt.srt ("), std::string::npos)
        << log;
    EXPECT_NE(log.find("): rebuilt with 287 ads, 0 lines left out"), std::string::npos) << log;
  } else {
    EXPECT_EQ(door.ReadFile("voxaidx.idx"), index);
    EXPECT_EQ(log.find("note:"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, IndexAtStartup,
    ::testing::Values(Case{"Fits", false, false, false}, Case{"OldFits", true, false, false},
                      Case{"Stale", false, true, true}, Case{"OldStale", true, true, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

// Nothing can be written beside the index here (the file-size limit stands in for a read-only
// directory, which does not stop root): the start ends before the caller sees anything.
TEST(IndexAtStartupRefused, AStaleIndexThatCannotBeRebuiltEndsTheStartWithTheReason) {
  DoorRunner door;
  std::string index = door.ReadFile("voxaidx.idx");
  door.WriteFile("voxatxt.srt", WithNewFirstAd(door.ReadFile("voxatxt.srt")));
  std::string drop = DoorRunner::DoorSys("JANE CALLER", true, 45);
  door.WriteFile("DOOR.SYS", drop);
  door.UseDropFile("DOOR.SYS");
  door.SetChildSetup([] {
    struct rlimit limit = {1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  door.Start({"DOOR.CFG"});
  EXPECT_EQ(door.WaitForExit(), 1);
  std::string err = door.ErrorOutput();
  EXPECT_NE(err.find("The index voxaidx.idx does not fit voxatxt.srt (it was built from an ad "
                     "text of 50869 bytes, which now has 50920) and cannot be rebuilt: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("run voxaidx"), std::string::npos) << err;
  EXPECT_EQ(door.ReadFile("voxaidx.idx"), index);
  EXPECT_EQ(door.ReadFile("DOOR.SYS"), drop);
  EXPECT_EQ(door.ReceivedText().find("V O X A"), std::string::npos) << door.ReceivedText();
}

}  // namespace
