// Voxa.cfg as a sysop writes it: every line through ParseConfigLine, then the whole file
// through ReadConfig, then the tables it filled used the way the search and ad screens use them.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ad_screen.h"
#include "app/app_state.h"
#include "app/config.h"
#include "app/screens.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  FuzzResetDoor();

  std::vector<std::string> fields;
  float count = 0;
  for (FuzzInput lines(data, size); !lines.Empty();) {
    ParseConfigLine(lines.Line(), fields, count);
    assert(count >= 0 && count <= kMaxConfigFields);
    assert(fields.size() == size_t(kMaxConfigFields) + 1);
  }

  FuzzWriteFile("Voxa.cfg", text);
  FuzzRun([] {
    ReadConfig();
    assert(app.categoryCount >= 0 && app.categoryCount <= kMaxCategories);
    for (int k = 0; k <= kMaxCategories; ++k) CategoryName(app.categoryCode[size_t(k)]);
    for (char key : app.phoneKeyMap) ExpandPhoneCode(std::string("~") + key + "~");
    ExpandPhoneCode("~A~ and ~");
  });
  return 0;
}
