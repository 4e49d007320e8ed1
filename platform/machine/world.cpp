#include "platform/machine/world.h"

#include <array>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/console_socket.h"
#include "platform/devices/memory.h"
#include "platform/devices/ports.h"
#include "platform/lines/line_config.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/signals.h"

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
