#include "drivers/serial/com_service.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <utility>

#include "platform/devices/pic.h"
#include "platform/devices/ports.h"
#include "platform/devices/uart.h"

namespace {

constexpr uint16_t kDosExec = 0x4B00;
constexpr uint8_t kDosTerminateFn = 0x4C;
constexpr uint8_t kDosOldTerminateFn = 0x00;
constexpr uint16_t kDosSetTickVector = 0x251C;
constexpr uint16_t kWatchdogTicks = 2;
// A far end that never stops sending must not keep one service in its loop for ever: the
// UART reports another byte as soon as one is read. Well above a full ring.
constexpr int kMaxPassesPerService = 4 * kComBufferArea;

// A vector of the range that only a BASIC interpreter ever used, held with the other hooks:
// every kick comes while they are in (a port is open, or the tick's watchdog runs). The slot
// rides in AX.
constexpr uint8_t kVecKick = 0xF1;

void KickHandler(void* ctx, pc::Regs& regs) {
  ComServiceSlot(*static_cast<ComDriverState*>(ctx), regs.ax);
}

void Chain(const pc::Vector& previous, pc::Regs& regs) {
  if (previous) previous.fn(previous.ctx, regs);
}

template <int Irq>
void IrqHandler(void* ctx, pc::Regs&) {
  ComDriverState& d = *static_cast<ComDriverState*>(ctx);
  const IrqShareList& list = d.irqShare[Irq];
  for (int i = 0; i < list.count; ++i) ComServiceSlot(d, list.slots[i]);
  if (Irq >= 8) pc::outb(pc::kPortPicSlaveCommand, pc::kPicEoi);
  pc::outb(pc::kPortPicMasterCommand, pc::kPicEoi);
}

template <int... Irq>
constexpr std::array<void (*)(void*, pc::Regs&), sizeof...(Irq)> MakeHandlers(
    std::integer_sequence<int, Irq...>) {
  return {&IrqHandler<Irq>...};
}
constexpr auto kIrqHandlers = MakeHandlers(std::make_integer_sequence<int, kComIrqCount>());

void Receive(PortSlot& p, ComBufferArea& area, uint8_t byte) {
  if (p.xonXoff) {
    if (byte == p.xoffChar) {
      p.xoffReceived = 1;
      p.xoffTicks = 0;
      return;
    }
    if (p.xoffReceived) {
      // While paused, XON resumes and everything else is thrown away.
      if (byte == p.xonChar) {
        p.xoffReceived = 0;
        p.xoffTicks = 0;
      }
      return;
    }
  }
  if (p.rxCount >= p.rxSize) {
    ++p.overrunCount;
    return;
  }
  area[p.rxWrite] = byte;
  p.rxWrite = RingNext(p.rxWrite, p.rxStart, p.rxLast);
  ++p.rxCount;
}

void Transmit(const pc::PortBus& bus, PortSlot& p, const ComBufferArea& area, uint8_t msr) {
  bool send;
  if (p.ctsFlow)
    send = (msr & pc::kMsrCts) != 0;  // XOFF and the hold flag do not count under CTS flow
  else
    send = !(p.xonXoff && p.xoffReceived) && !p.holdFlag;
  if (!send) {
    p.holdRecheck = 1;
    return;
  }
  uint8_t byte = area[p.txRead];
  p.txRead = RingNext(p.txRead, p.txStart, p.txLast);
  --p.txCount;
  bus.Out(p.regData, byte);
  ++p.bytesSent;
  if (p.pacingTicks > 0) p.pacingCountdown = p.pacingTicks;
}

void CountLineErrors(PortSlot& p, uint8_t lsr) {
  if (!(lsr & pc::kLsrErrors)) return;
  if (lsr & pc::kLsrBreak) {
    // A break held down reports on every pass; it counts once per debounce period.
    if (p.ticksSinceLineEvent >= p.breakDebounce) {
      ++p.breakCount;
      p.ticksSinceLineEvent = 0;
    }
  } else {
    p.ticksSinceLineEvent = 0;
  }
  if (lsr & pc::kLsrFraming) ++p.framingCount;
  if (lsr & pc::kLsrParity) ++p.parityCount;
  if (lsr & pc::kLsrOverrun) ++p.overrunCount;
}

// The tick work has something to do on the next tick: bytes on their way out (the watchdog),
// a transmitter held by XOFF, CTS or the hold flag, an XOFF time-out, pacing.
bool NeedsTicks(const PortSlot& p) {
  return p.txCount > 0 || p.xoffReceived || p.pacingCountdown > 0 || p.holdRecheck > 0;
}

void AskForTicks(const ComDriverState& d) {
  for (int s = 0; s < kComSlotCount; ++s) {
    if (d.slotInUse[size_t(s)] && NeedsTicks(d.slot[size_t(s)])) {
      pc::WakeForTick();
      return;
    }
  }
}

void Tick(void* ctx, pc::Regs& regs) {
  ComDriverState& d = *static_cast<ComDriverState*>(ctx);
  ComHooks& h = d.hooks;
  if (h.servicesInProgress > 0 || h.tickInProgress) {
    Chain(d.previous.tick, regs);
    return;
  }
  h.tickInProgress = true;
  // Serial interrupts are not held off while the tick work runs.
  pc::outb(pc::kPortPicMasterCommand, pc::kPicEoi);
  pc::enable();
  Chain(d.previous.tick, regs);
  for (int s = 0; s < kComSlotCount; ++s) {
    if (!d.slotInUse[size_t(s)]) continue;
    PortSlot& p = d.slot[size_t(s)];
    ++p.xoffTicks;
    ++p.ticksSinceService;
    ++p.ticksSinceLineEvent;
    ++p.tickCounter;
    if (p.xonXoff && p.xoffTicks >= p.xoffTimeout) {
      p.xoffTicks = 0;
      p.xoffReceived = 0;
    }
    bool watchdog = p.ticksSinceService >= kWatchdogTicks;
    if (p.pacingCountdown > 0) {
      if (--p.pacingCountdown == 0 || watchdog) ComKick(d, s);
    } else if (p.holdRecheck > 0) {
      if (--p.holdRecheck == 0 || watchdog) ComKick(d, s);
    } else if (watchdog) {
      ComKick(d, s);
    }
  }
  AskForTicks(d);
  h.tickInProgress = false;
}

void DosFunctionHook(void* ctx, pc::Regs& regs) {
  ComDriverState& d = *static_cast<ComDriverState*>(ctx);
  ComHooks& h = d.hooks;
  pc::Vector previous = d.previous.dos;  // the uninstall below forgets it
  if (regs.ax == kDosExec) {
    ++h.childDepth;
  } else if (regs.ah() == kDosTerminateFn || regs.ah() == kDosOldTerminateFn) {
    if (h.childDepth == 0) {
      ComUninstall(d);
      h.terminating = true;
    } else {
      --h.childDepth;
    }
  } else if (regs.ax == kDosSetTickVector && h.childDepth == 0 && !h.terminating) {
    // Nothing else in the program may take the tick away while the driver needs it.
    regs.carry = false;
    return;
  }
  Chain(previous, regs);
}

void TerminateHook(void* ctx, pc::Regs& regs) {
  ComDriverState& d = *static_cast<ComDriverState*>(ctx);
  pc::Vector previous = d.previous.terminate;
  if (d.hooks.childDepth > 0)
    --d.hooks.childDepth;
  else
    ComUninstall(d);
  Chain(previous, regs);
}

}  // namespace

uint8_t ComIrqVectorNumber(int irq) {
  return irq < 8 ? uint8_t(pc::kVecIrqMasterBase + irq) : uint8_t(pc::kVecIrqSlaveBase + irq - 8);
}

pc::Vector ComIrqHandler(int irq) {
  return pc::Vector{kIrqHandlers[size_t(irq)], &TheComDriver()};
}

void ComServiceSlot(ComDriverState& d, int slot) {
  ComHooks& h = d.hooks;
  PortSlot& p = d.slot[size_t(slot)];
  ComBufferArea& area = d.area[size_t(slot)];
  ++h.servicesInProgress;
  int outer = h.slotInService;
  h.slotInService = slot;
  p.ticksSinceService = 0;
  if (!p.suspended && p.regData != 0) {
    const pc::PortBus bus;  // four accesses a byte sent
    for (int pass = 0; pass < kMaxPassesPerService; ++pass) {
      uint8_t msr = bus.In(p.regMsr);
      uint8_t lsr = bus.In(p.regLsr);
      p.lastModemStatus = msr;
      p.lastLineStatus = lsr;
      if ((lsr & pc::kLsrThre) && p.txCount > 0 && p.pacingCountdown == 0)
        Transmit(bus, p, area, msr);
      if (lsr & pc::kLsrDataReady) Receive(p, area, bus.In(p.regData));
      CountLineErrors(p, lsr);
      if (bus.In(p.regIir) & pc::kIirNonePending) break;
    }
  }
  h.slotInService = outer;
  --h.servicesInProgress;
  if (NeedsTicks(p)) pc::WakeForTick();
}

void ComKick(ComDriverState& d, int slot) {
  assert(d.hooks.installed);
  pc::disable();
  if (!(d.hooks.servicesInProgress > 0 && d.hooks.slotInService == slot)) {
    // Raised as a software interrupt against the driver itself, so the service runs as an
    // interrupt handler does: the platform then takes no Linux I/O between its port accesses.
    pc::Regs regs;
    regs.ax = uint16_t(slot);
    pc::CallVector(kVecKick, regs);
  }
  pc::enable();
}

void ComMaskIrq(int irq) {
  uint16_t port = irq < 8 ? pc::kPortPicMasterMask : pc::kPortPicSlaveMask;
  pc::outb(port, pc::inb(port) | uint8_t(1u << (irq & 7)));
}

void ComUnmaskIrq(int irq) {
  uint16_t port = irq < 8 ? pc::kPortPicMasterMask : pc::kPortPicSlaveMask;
  pc::outb(port, pc::inb(port) & uint8_t(~(1u << (irq & 7))));
  // The slave reaches the processor only through the master's cascade input.
  if (irq >= 8) {
    uint8_t master = pc::inb(pc::kPortPicMasterMask);
    if (master & (1u << pc::kPicCascadeIrq))
      pc::outb(pc::kPortPicMasterMask, master & uint8_t(~(1u << pc::kPicCascadeIrq)));
  }
}

void ComInstallHooks(ComDriverState& d) {
  ComHooks& h = d.hooks;
  d.previous = ComHookVectors{pc::GetVector(pc::kVecUserTick), pc::GetVector(pc::kVecDosTerminate),
                              pc::GetVector(pc::kVecDosFunction), pc::GetVector(kVecKick)};
  h.terminating = false;
  pc::SetVector(pc::kVecUserTick, pc::Vector{&Tick, &d});
  pc::SetVector(pc::kVecDosTerminate, pc::Vector{&TerminateHook, &d});
  pc::SetVector(pc::kVecDosFunction, pc::Vector{&DosFunctionHook, &d});
  pc::SetVector(kVecKick, pc::Vector{&KickHandler, &d});
  h.installed = true;
}

void ComUninstall(ComDriverState& d) {
  for (int s = 0; s < kComSlotCount; ++s) {
    int16_t irq = d.savedIrqNumber[size_t(s)];
    if (irq < 0) continue;
    PortSlot& p = d.slot[size_t(s)];
    ComMaskIrq(irq);
    if (p.regData != 0) ComRestoreUart(p);
    p.open = 0;
    pc::SetVector(ComIrqVectorNumber(irq), d.savedIrqVector[size_t(s)]);
    d.savedIrqNumber[size_t(s)] = -1;
    d.savedIrqVector[size_t(s)] = pc::Vector{};
  }
  ComHooks& h = d.hooks;
  if (h.installed) {
    h.tickInProgress = true;
    h.terminating = true;
    pc::SetVector(pc::kVecUserTick, d.previous.tick);
    pc::SetVector(pc::kVecDosTerminate, d.previous.terminate);
    pc::SetVector(pc::kVecDosFunction, d.previous.dos);
    pc::SetVector(kVecKick, d.previous.kick);
    h.installed = false;
    h.tickInProgress = false;
  }
  d.slotInUse.fill(false);
  d.portSlot.fill(-1);
  d.irqShare.fill(IrqShareList{});
  for (PortSlot& p : d.slot) {
    p.regData = p.regIer = p.regIir = p.regLcr = p.regMcr = p.regLsr = p.regMsr = 0;
    p.irq = 0;
  }
}

void ComRestoreUart(const PortSlot& p) {
  pc::outb(p.regLcr, pc::inb(p.regLcr) | pc::kLcrDlab);
  pc::outb(p.regData, p.savedDll);
  pc::outb(p.regIer, p.savedDlm);
  pc::outb(p.regLcr, pc::inb(p.regLcr) & uint8_t(~pc::kLcrDlab));
  pc::outb(p.regIer, p.savedIer);
  pc::outb(p.regLcr, p.savedLcr);
  pc::outb(p.regMcr, p.savedMcr);
}
