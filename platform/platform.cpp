#include "platform/platform.h"

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/signals.h"

namespace pc {

void ResetPlatform() {
  ConsoleDetach();
  ResetInterrupts();
  ResetPorts();
  ResetMemory();
  ResetBios();
  ResetDos();
  ResetSignals();
}

}  // namespace pc
