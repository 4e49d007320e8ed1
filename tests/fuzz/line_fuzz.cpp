// What a caller's client sends on a socket or a UTF-8 terminal: the telnet decoder and the
// UTF-8 layer of the line, and the UTF-8 decoder alone. First byte: which layers; the rest is
// the bytes from the far side, and the door's bytes going the other way.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/console/cp437.h"
#include "platform/lines/line_sim.h"
#include "platform/lines/line_telnet.h"
#include "platform/lines/line_utf8.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The door's bytes through a stack of layers on a simulated line; returns the wire bytes.
std::string Send(bool telnet, bool utf8, const std::string& bytes) {
  pc::SimLine sim;
  std::unique_ptr<pc::Line> lower, upper;
  pc::Line* top = &sim;
  if (telnet) top = (lower = std::make_unique<pc::TelnetLine>(*top)).get();
  if (utf8) top = (upper = std::make_unique<pc::Utf8Line>(*top)).get();
  top->Activate();
  for (char c : bytes) top->Put(uint8_t(c));
  return sim.Output();
}

// Wire bytes up through the same stack; returns what the UART would receive.
std::string Receive(bool telnet, bool utf8, const std::string& wire) {
  pc::SimLine sim;
  std::unique_ptr<pc::Line> lower, upper;
  pc::Line* top = &sim;
  if (telnet) top = (lower = std::make_unique<pc::TelnetLine>(*top)).get();
  if (utf8) top = (upper = std::make_unique<pc::Utf8Line>(*top)).get();
  top->Activate();
  sim.Feed(wire);
  std::string got;
  uint8_t errors = 0;
  while (top->HasInput()) got += char(top->TakeInput(errors));
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  uint8_t shape = in.Byte();
  bool telnet = (shape & 1) != 0;
  bool utf8 = (shape & 2) != 0;
  std::string bytes = in.Rest();

  pc::Utf8Decoder decoder;
  for (char c : bytes) {
    char32_t out[2];
    int n = decoder.Feed(uint8_t(c), out);
    assert(n >= 0 && n <= 2);
    for (int i = 0; i < n; ++i) assert(out[i] <= 0x10FFFF && (out[i] < 0xD800 || out[i] > 0xDFFF));
  }

  Receive(telnet, utf8, bytes);

  // What the door sends arrives as it was sent. A carriage return may travel as CR NUL and a
  // form feed as the ANSI clear for a UTF-8 terminal, so those are left out of the check.
  std::string plain;
  for (char c : bytes)
    if (c != '\r' && c != '\f') plain += c;
  std::string back = Receive(telnet, utf8, Send(telnet, utf8, plain));
  assert(back == plain);
  return 0;
}
