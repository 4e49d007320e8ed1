// Drop files as a BBS package writes them, read at start-up and written back at the end.
// The first byte picks the format; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/core/door_state.h"
#include "door/core/dropfiles.h"
#include "platform/line_config.h"
#include "platform/line_sim.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Format {
  const char* file;
  const char* type;
  void (*read)(const std::string&, const std::string&);
  void (*write)();
};

const Format kFormats[] = {
    {"DOOR.SYS", "DOORSYS", ReadDoorSys, WriteDoorSys},
    {"PCBOARD.SYS", "PCB121", ReadPcboard12, WritePcboard12},
    {"PCBOARD.SYS", "PCB122", ReadPcboard12, WritePcboard12},
    {"PCBOARD.SYS", "PCB14", ReadPcboard14, WritePcboard14},
    {"DORINFO1.DEF", "RBBS", ReadDorinfo, WriteDorinfo},
    {"CALLINFO.BBS", "WILDCAT", ReadCallinfo, WriteCallinfo},
};

// A remote caller's port opens on a simulated line, never on the fuzzer's own terminal.
pc::SimLine com1, com2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const Format& format = kFormats[in.Byte() % std::size(kFormats)];
  FuzzResetDoor();
  com1 = pc::SimLine();
  com2 = pc::SimLine();
  pc::FitBareSerialHardware();
  pc::FitUart(0x3F8, 4, &com1);
  pc::FitUart(0x2F8, 3, &com2);
  door.dropFilePath = FuzzWriteFile(format.file, in.Rest());
  door.dropFileType = format.type;
  bool read = false;
  FuzzRun([&] {
    format.read("", "");
    read = true;
  });
  if (read) FuzzRun(format.write);
  return 0;
}
