#include "platform/world.h"

#include <array>
#include <vector>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/console_socket.h"
#include "platform/dos.h"
#include "platform/interrupts.h"
#include "platform/line_config.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/signals.h"

namespace pc {
namespace {

constexpr int kLayers = 3;

// Filled during static initialisation, in whatever order the units' initialisers run.
std::array<std::vector<void (*)()>, kLayers>& TheResets() {
  static std::array<std::vector<void (*)()>, kLayers> resets;
  return resets;
}

void ResetPc() {
  // The devices wired to vectors, pumps and ports go first, while those are still theirs.
  RemoveSerialHardware();
  ConsoleDetach();
  ConsoleSocketClose();
  ResetInterrupts();
  ResetPorts();
  ResetMemory();
  ResetBios();
  ResetDos();  // after the vectors: it puts its services back in
  ResetSignals();
}

}  // namespace

bool RegisterReset(ResetLayer layer, void (*reset)()) {
  TheResets()[size_t(layer)].push_back(reset);
  return true;
}

void ResetWorld() {
  for (const auto& layer : TheResets())
    for (void (*reset)() : layer) reset();
  ResetPc();
}

}  // namespace pc
