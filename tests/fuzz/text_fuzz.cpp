// Text the door prints with "@X" colour codes and "@NAME@" macros, as screen files, ad text
// and the sysop's configuration carry them: stripped, emitted, and printed through DoorPrint.
// First byte: ANSI or plain caller, local or remote, and the colour argument.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/io/macros.h"
#include "door/io/output.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  uint8_t shape = in.Byte();
  std::string text = in.Rest();

  FuzzResetDoor(float(shape & 1), "\r", (shape & 0x80) != 0);
  FuzzRun([&] {
    StripCodes(text);
    EmitText(text);
    std::string printed = text;
    float color = (shape & 2) ? float(int(shape >> 2) % 21 - 5) : -5;
    DoorPrint(printed, 0, float((shape >> 6) & 1), color);
    DoorPrint(printed, 1, 0, -5);
    size_t at = text.find('@');
    if (at != std::string::npos) {
      size_t end = text.find('@', at + 1);
      ExpandMacro(text.substr(at + 1, end == std::string::npos ? 16 : end - at - 1));
    }
  });
  return 0;
}
