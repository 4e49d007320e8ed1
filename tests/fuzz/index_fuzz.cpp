// voxaidx.idx as the index builder or a damaged disk leaves it: the match list built from it,
// the background shuffle run to its end, and the ads it points at browsed in voxatxt.srt.
// First byte: the category asked for; then the area code text up to LF; the rest is the index.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/browse.h"
#include "app/config.h"
#include "app/index_file.h"
#include "app/match_list.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<int32_t> Matches() {
  size_t count = size_t(std::max(app.matchCount, 0.0F));
  return {app.matchList.begin() + 1, app.matchList.begin() + 1 + long(count)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  float category = float(int(in.Byte() % 13) - 1);
  std::string areaCode = in.Line();
  std::string index = in.Rest();
  // Next, mark, previous, show marked, review, help, Enter; done and back to the menu ends
  // the walk (the ad screen of a local caller waits for a key as long as it takes).
  FuzzResetDoor(1, "NMNPSNRH\rDM");
  FuzzInstallSample("voxatxt.srt");
  FuzzInstallSample("VOXAHELP.ANS");
  FuzzWriteFile(kIndexFileName, index);

  FuzzRun([&] {
    FuzzReadSampleConfig();
    BuildMatchList(areaCode, category);
    assert(app.matchCount >= 0 && app.matchCount <= kMaxMatches);
    assert(app.matchList[0] == int32_t(app.matchCount));
    // The shuffle only reorders: no position is lost or doubled.
    std::vector<int32_t> before = Matches();
    // Steps until it is idle, as the polls of a caller who types nothing run it. Each step
    // exchanges a position or misses, and a hundred misses in a row give the shuffle up, so
    // the bound is only the guard against one that never ends.
    constexpr int kMaxSteps = 102 * (kMaxMatches + 1);
    int steps = 0;
    while (app.shuffleState != 0 && steps < kMaxSteps) {
      ShuffleStep();
      ++steps;
    }
    assert(app.shuffleState == 0);
    std::vector<int32_t> after = Matches();
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    assert(before == after);
    if (app.matchCount > 0) {
      app.currentPos = 1;
      BrowseLoop();
    }
  });
  return 0;
}
