// Lines of voxatxt.srt: cut into columns, word-wrapped into the box and drawn on the ad
// screen for an ANSI and a plain-text caller; the whole input also goes through the index
// builder. First byte: the wrap width for TakeLine and, in its top bit, a plain-text caller.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ad_screen.h"
#include "app/app_state.h"
#include "app/config.h"
#include "app/index_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  uint8_t shape = in.Byte();
  float width = float(int(shape & 0x7F) - 8);
  float graphics = (shape & 0x80) ? 0 : 1;
  std::string text = in.Rest();

  std::string rest = text;
  for (int n = 0; n < 200 && !rest.empty(); ++n) {
    size_t before = rest.size();
    std::string line = TakeLine(rest, width);
    if (width > 0) assert(rest.size() < before);
    (void)line;
  }

  FuzzResetDoor(graphics, "\r");
  FuzzRun([&] {
    FuzzReadSampleConfig();
    app.matchCount = 1;
    app.matchList[0] = 1;
    app.matchList[1] = 1;
    app.currentPos = 1;
    FuzzInput lines(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    for (int n = 0; n < 2 && !lines.Empty(); ++n) {
      std::string line = lines.Line();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      SplitAdRecord(line);
      ShowAd(line);
    }
    std::vector<AdTextProblem> problems;
    std::string bytes = BuildIndexBytes(text, problems);
    assert(bytes.size() % kIndexRecordSize == 0);
  });
  return 0;
}
