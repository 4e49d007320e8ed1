// Drop files as a BBS package writes them, read at start-up and written back at the end.
// The first byte picks the format; the rest is the file. A line handed over by descriptor
// (DOOR32.SYS line 2, DOOR.SYS "COM0:SOCKET n" or "COM0:STDIO") is given a socket of the
// target's own instead, so the door never reads or writes the fuzzer's descriptors: the
// file's lines are found the way the reader finds them (CR, LF or CR LF).
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "door/core/dropfiles.h"
#include "drivers/serial/com.h"
#include "platform/lines/line_config.h"
#include "platform/lines/line_sim.h"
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
    {"DOOR32.SYS", "DOOR32", ReadDoor32, nullptr},
};

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// The file as the reader sees it, line n (1-based) replaced, each line ending in CR LF.
std::string WithLine(const std::string& bytes, size_t n, const std::string& text) {
  DropLines lines(bytes);
  std::string out;
  for (size_t i = 1; i <= std::max(lines.Count(), n); ++i)
    out += (i == n ? text : lines.Line(i)) + "\r\n";
  return out;
}

// A remote caller's port opens on a simulated line, never on the fuzzer's own terminal.
pc::SimLine com1, com2;
constexpr float kMinutesPerDay = 1440;

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool OutOfRange(const std::string& written) {
  return written.find("Inf") != std::string::npos || written.find("NaN") != std::string::npos;
}

// Reads file as the format's drop file and, when the reader took it, writes it back; true with
// the bytes written when both went through. The time left is kept as a minute of the day, so a
// budget of a day or more, either way, comes back off by whole days, and one with a fraction
// of a minute is written in seven digits and read back a last digit off; such files are not
// compared.
bool ReadAndWrite(const Format& format, const std::string& file, std::string& out) {
  FuzzResetDoor();
  com1 = pc::SimLine();
  com2 = pc::SimLine();
  pc::FitBareSerialHardware();
  pc::FitUart(0x3F8, 4, &com1);
  pc::FitUart(0x2F8, 3, &com2);
  door.dropFilePath = FuzzWriteFile(format.file, file);
  door.dropFileType = format.type;
  bool read = false, written = false;
  FuzzRun([&] {
    format.read("", "");
    read = true;
  });
  if (read && format.write)
    FuzzRun([&] {
      format.write();
      written = true;
    });
  ComReset();
  pc::RemoveSerialHardware();
  if (!written || !(std::fabs(door.minutesAtEntry) < kMinutesPerDay) ||
      door.minutesAtEntry != std::floor(door.minutesAtEntry))
    return false;
  out = ReadFileBytes(door.dropFilePath);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const Format& format = kFormats[in.Byte() % std::size(kFormats)];
  std::string file = in.Rest();
  bool handedOver = format.read == ReadDoorSys &&
                    Upper(DropLines(file).Line(1)).find("COM0:S") != std::string::npos;
  // Only a file that hands a line over gets the socket: most files name none.
  int host[2] = {-1, -1};
  if (handedOver || format.read == ReadDoor32) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, host) != 0) return 0;
    std::string socket = std::to_string(host[0]);
    file = handedOver ? WithLine(file, 1, "COM0:SOCKET " + socket) : WithLine(file, 2, socket);
  }

  std::string once, twice;
  // What the door writes back, it reads the same way the next time: nothing drifts. A number
  // beyond the range of the door's number is written as Inf, which reads back as 0; such
  // files are not compared.
  if (ReadAndWrite(format, file, once) && !handedOver && !OutOfRange(once) &&
      ReadAndWrite(format, once, twice))
    assert(once == twice);
  if (host[0] >= 0) {
    close(host[0]);
    close(host[1]);
  }
  return 0;
}
