// The sysop's screen files (.ANS for an ANSI caller, .TXT otherwise): read, phone codes
// expanded, shown in each mode. First byte: the line range and mode; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/config.h"
#include "app/screens.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  uint8_t shape = in.Byte();
  float graphics = float(shape & 1);
  float first = float((shape >> 1) & 7);
  float last = (shape & 0x10) ? 0 : first + float((shape >> 5) & 7) * 4;
  float mode = float(int((shape >> 1) % 3) - 1);
  std::string file = in.Rest();

  FuzzResetDoor(graphics);
  // Only the file of the caller's mode is read.
  FuzzWriteFile(graphics != 0 ? "SCR.ANS" : "SCR.TXT", file);
  FuzzRun([&] {
    FuzzReadSampleConfig();
    std::vector<std::string> buffer(26);
    ShowScreen(buffer, "SCR", first, last, shape & 0x80 ? 1 : 0, mode);
    ExpandPhoneCode(std::string(file.substr(0, 200)));
  });
  return 0;
}
