/*
 * Drives serial ports through a small set of slots, each with a receive ring and a transmit ring
 * in one shared buffer area. Nearly every call goes through Validate, which sets the driver up on
 * first use and gives the port a slot, or through ValidateOpen, which also wants the port open.
 * Opening checks the settings, saves and programs the UART, hooks the IRQ and starts the port.
 * Sends then fill the transmit ring and reads drain the receive ring, while the interrupt service
 * works on the other ends. Closing undoes the hardware changes but keeps the slot until
 * ComRelease.
 */
#include "drivers/serial/com.h"

#include <algorithm>
#include <cstring>

#include "drivers/serial/com_driver.h"
#include "drivers/serial/com_service.h"
#include "platform/devices/memory.h"
#include "platform/devices/ports.h"
#include "platform/devices/uart.h"
#include "platform/lines/line_config.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "platform/machine/world.h"

namespace {

// Indexed by port number less one. Ports 9 to 16 repeat the entry of port 1 until ComSetPortConfig
// gives them their own.
constexpr PortTable kDefaultTable = {{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
    {0x3F8, 4},
    {0x2F8, 4},
    {0x3E8, 4},
    {0x2E8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
}};
constexpr uint16_t kPs2Bases[6] = {0x3220, 0x3228, 0x4220, 0x4228, 0x5220, 0x5228};
constexpr uint16_t kScanList[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

// The code is what callers pass and what ComGetSettings hands back, and it is not always the rate
// itself. 38400 and above do not fit an int16_t, so they are given as negative hundreds: -384
// means 38400 baud, divisor 3.
struct BaudEntry {
  int16_t code;
  uint16_t divisor;
};
// The division drops the remainder. With divisor 1 standing for 115200 baud, 9600 gives 12 and 134
// gives 859.
constexpr uint16_t Div(int rate) {
  return uint16_t(pc::kUartClockRate / rate);
}
constexpr BaudEntry kBaudTable[] = {
    {50, Div(50)},     {75, Div(75)},       {110, Div(110)},     {134, Div(134)},
    {150, Div(150)},   {300, Div(300)},     {600, Div(600)},     {1200, Div(1200)},
    {1800, Div(1800)}, {2000, Div(2000)},   {2400, Div(2400)},   {4800, Div(4800)},
    {9600, Div(9600)}, {14400, Div(14400)}, {19200, Div(19200)}, {-384, 3},
    {-576, 2},         {-1152, 1},
};
// Line-control bits for parity 0 to 4: none, odd, even, mark, space.
constexpr uint8_t kParityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};

constexpr uint8_t kIerAll =
    pc::kIerReceived | pc::kIerTransmitEmpty | pc::kIerLineStatus | pc::kIerModemStatus;
// On a PC, OUT2 connects the UART's interrupt output to the IRQ line. With it low, the port would
// be open but no interrupt would arrive.
constexpr uint8_t kMcrOpen = pc::kMcrDtr | pc::kMcrRts | pc::kMcrOut2;
constexpr uint16_t kDrainTicks = 18;

constexpr uint8_t kPs2Models[] = {0xF8, 0xFA};
constexpr uint8_t kPs2FcSubmodels[] = {0x04, 0x05, 0x09};
constexpr uint8_t kVecMouse = 0x33;
constexpr uint16_t kMouseGetInfo = 0x24;
constexpr uint8_t kMouseSerial = 2;

// Model byte FCh is shared with the AT, so there the submodel has to decide. A BIOS that cannot
// report its configuration counts as not a PS/2.
bool IsPs2() {
  uint8_t model = 0, submodel = 0, feature = 0;
  if (!pc::BiosSystemConfig(model, submodel, feature)) return false;
  if (std::find(std::begin(kPs2Models), std::end(kPs2Models), model) != std::end(kPs2Models))
    return true;
  return model == 0xFC && std::find(std::begin(kPs2FcSubmodels), std::end(kPs2FcSubmodels),
                                    submodel) != std::end(kPs2FcSubmodels);
}

// Ports 3 to 8 take the six PS/2 bases, so port 3 (index 2) gets 3220h. Every port but the first
// moves to IRQ 3, and port 1 keeps what it had.
void ApplyPs2Layout(PortTable& table) {
  for (int i = 0; i < 6; ++i) table[size_t(2 + i)].base = kPs2Bases[i];
  for (int port = 2; port <= kComPortCount; ++port) table[size_t(port - 1)].irq = 3;
}

void UninstallAtExit(void*) {
  ComUninstall(TheComDriver());
}

// Runs once per driver state. The exit handler is registered before anything can be hooked, so an
// exit with ports still open passes through ComUninstall.
void Initialise(ComDriverState& d) {
  if (d.initialised) return;
  // The virtual PC's serial hardware is there from power-on; fitting it is idempotent.
  pc::FitSerialHardware();
  if (!d.atExitRegistered) {
    pc::DosAtExit(&UninstallAtExit, nullptr);
    d.atExitRegistered = true;
  }
  if (IsPs2()) ApplyPs2Layout(d.table);
  // The BIOS bases come after the PS/2 layout and so win over it for the first four ports. A zero
  // word means the BIOS found no port there, and the table entry stands.
  for (int port = 0; port < 4; ++port) {
    uint16_t base = pc::PeekWord(pc::kBiosDataSeg, uint16_t(pc::kBdaComBases + 2 * port));
    if (base != 0) d.table[size_t(port)].base = base;
  }
  d.initialised = true;
}

bool BadPort(int16_t port) {
  return port < 1 || port > kComPortCount;
}

// Validation and slot assignment; the slot index, or a negative error code.
int Validate(ComDriverState& d, int16_t port) {
  // The interrupt service gets its chance to run here, before the caller's work. The ring code
  // below relies on no safe point falling within its own steps.
  pc::SafePoint();
  Initialise(d);
  if (BadPort(port)) return kComErrBadPort;
  int8_t& mapped = d.portSlot[size_t(port - 1)];
  // A port keeps its slot from its first successful validation, even while closed, and so keeps
  // the flags and ring split set before it is opened. The UART is probed just once, when the slot
  // is assigned.
  if (mapped >= 0) return mapped;
  int free = -1;
  for (int s = 0; s < kComSlotCount; ++s) {
    if (!d.slotInUse[size_t(s)]) {
      free = s;
      break;
    }
  }
  if (free < 0) return kComErrNoSlot;
  uint16_t base = d.table[size_t(port - 1)].base;
  // An address with no UART behind it reads with this bit set. The test comes before the slot is
  // marked in use, so a failed probe costs no slot.
  if (pc::inb(uint16_t(base + uint16_t(pc::UartReg::LineStatus))) & pc::kLsrNoUart)
    return kComErrNoUart;
  d.slotInUse[size_t(free)] = true;
  mapped = int8_t(free);
  return free;
}

// The slot of a port that must be open; a negative error code otherwise.
int ValidateOpen(ComDriverState& d, int16_t port) {
  int s = Validate(d, port);
  if (s < 0) return s;
  return d.slot[size_t(s)].open ? s : kComErrNotOpen;
}

// Runs body(slot) when the port validates (and is open, if needed); err gets the outcome.
template <typename Body>
void WithSlot(int16_t port, bool needsOpen, int16_t& err, Body body) {
  ComDriverState& d = TheComDriver();
  int s = needsOpen ? ValidateOpen(d, port) : Validate(d, port);
  if (s < 0) {
    err = int16_t(s);
    return;
  }
  // Cleared before the body runs, not after, so that the body can report an error of its own
  // through the same variable.
  err = 0;
  body(d.slot[size_t(s)]);
}

// The last positions are inclusive. A receive ring starting at 0 with size 1000 ends at 999, and
// the transmit ring may begin at 1000. Interrupts are off so that the service cannot meet new
// positions with an old count.
void EmptyRings(PortSlot& p) {
  pc::disable();
  p.rxRead = p.rxWrite = p.rxStart;
  p.txRead = p.txWrite = p.txStart;
  p.rxCount = p.txCount = 0;
  p.rxLast = uint16_t(p.rxStart + p.rxSize - 1);
  p.txLast = uint16_t(p.txStart + p.txSize - 1);
  pc::enable();
}

// Base and IRQ taken from the port table, then baud, parity, stop bits and data bits checked in
// that order and each kept once it passes; the first failure is the result and no register has
// been written by then. On success the divisor, the line-control value and the register
// addresses are ready.
int16_t CheckSettings(ComDriverState& d, int16_t port, PortSlot& p, int16_t baud, int16_t parity,
                      int16_t stopBits, int16_t dataBits, uint16_t& divisor, uint8_t& lcr) {
  const PortTableEntry& entry = d.table[size_t(port - 1)];
  uint16_t base = entry.base;
  p.irq = entry.irq;
  // A null pointer after the loop means the code is not in the table. Rates are matched exactly
  // and never rounded to a neighbour.
  const BaudEntry* found = nullptr;
  for (const BaudEntry& b : kBaudTable) {
    if (b.code == baud) {
      found = &b;
      break;
    }
  }
  if (!found) return kComErrBaud;
  p.baudCode = baud;
  divisor = found->divisor;
  if (parity < 0 || parity > 4) return kComErrParity;
  p.parity = uint8_t(parity);
  if (stopBits != 1 && stopBits != 2) return kComErrStopBits;
  p.stopBits = uint8_t(stopBits);
  if (dataBits < 5 || dataBits > 8) return kComErrDataBits;
  p.dataBits = uint8_t(dataBits);
  // 8 data bits, no parity and 1 stop bit give 03h. 7 data bits, even parity (2) and 1 stop bit
  // give 18h + 0 + 2 = 1Ah. A second stop bit adds 4.
  lcr = uint8_t(kParityBits[parity] | ((stopBits - 1) << 2) | (dataBits - 5));
  p.regData = base;
  p.regIer = uint16_t(base + 1);
  p.regIir = uint16_t(base + 2);
  p.regLcr = uint16_t(base + 3);
  p.regMcr = uint16_t(base + 4);
  p.regLsr = uint16_t(base + 5);
  p.regMsr = uint16_t(base + 6);
  return 0;
}

// While DLAB is set, the data and interrupt-enable addresses reach the divisor latch instead. The
// last write both sets the line format and clears DLAB. Until then, a byte sent or an interrupt
// mask written would change the speed.
void ProgramUart(const PortSlot& p, uint16_t divisor, uint8_t lcr) {
  pc::outb(p.regLcr, lcr | pc::kLcrDlab);
  pc::outb(p.regData, uint8_t(divisor & 0xFF));
  pc::outb(p.regIer, uint8_t(divisor >> 8));
  pc::outb(p.regLcr, lcr);
}

// From here the port is open: its interrupts enabled, DTR, RTS and OUT2 raised, whatever the
// UART still held read away (for about a second at most), the counters cleared, both rings
// empty, and only then the IRQ unmasked, so the first interrupt finds a clean slot.
void StartPort(ComDriverState& d, int slot) {
  PortSlot& p = d.slot[size_t(slot)];
  pc::outb(p.regIer, kIerAll);
  pc::outb(p.regMcr, kMcrOpen);
  p.tickCounter = 0;
  for (;;) {
    // Each of these reads clears one cause of interrupt: line errors, modem changes, a received
    // byte and, through IIR, an empty transmitter. The loop ends when nothing is pending or the
    // counter passes 18 ticks, so a line that never falls quiet cannot hang the open.
    p.lastLineStatus = pc::inb(p.regLsr);
    p.lastModemStatus = pc::inb(p.regMsr);
    pc::inb(p.regData);
    uint8_t iir = pc::inb(p.regIir);
    if ((iir & pc::kIirNonePending) || p.tickCounter > kDrainTicks) break;
    pc::WakeForTick();  // the drain is counted in ticks
  }
  p.open = 1;
  p.ticksSinceLineEvent = 0;
  p.suspended = 0;
  p.bytesSent = 0;
  p.breakCount = p.framingCount = p.parityCount = p.overrunCount = 0;
  // Pacing goes back to zero at each start, so it has to be set after opening. The CTS, XON/XOFF
  // and hold flags are not touched here and keep what was set before.
  p.pacingTicks = 0;
  p.pacingSetting = 0;
  EmptyRings(p);
  ComUnmaskIrq(p.irq);
}

// Notes the vector to put back at close, lists the slot on its IRQ and points the vector at the
// driver's handler. It has to run before StartPort, which unmasks the IRQ.
void HookIrq(ComDriverState& d, int slot) {
  PortSlot& p = d.slot[size_t(slot)];
  IrqShareList& list = d.irqShare[size_t(p.irq)];
  uint8_t vector = ComIrqVectorNumber(p.irq);
  // A vector saved for another IRQ (the port was reconfigured, or the slot released and
  // reused) was put back when that IRQ was given up; it no longer applies.
  if (d.savedIrqNumber[size_t(slot)] >= 0 && d.savedIrqNumber[size_t(slot)] != p.irq)
    d.savedIrqNumber[size_t(slot)] = -1;
  if (d.savedIrqNumber[size_t(slot)] < 0) {
    // A second port on a hooked IRQ would find the driver's own handler there; it takes the
    // first port's saved vector instead, so whichever closes last restores the original.
    pc::Vector previous = pc::GetVector(vector);
    // If slot 0 has saved the original vector for IRQ 4 and slot 1 joins it there, slot 1 copies
    // that vector rather than the handler now installed.
    for (int i = 0; i < list.count; ++i) {
      int other = list.slots[i];
      if (other != slot && d.savedIrqNumber[size_t(other)] == p.irq)
        previous = d.savedIrqVector[size_t(other)];
    }
    d.savedIrqVector[size_t(slot)] = previous;
    d.savedIrqNumber[size_t(slot)] = p.irq;
  }
  // A slot must be listed once at most, because ComClose removes a single entry and takes an empty
  // list to mean that the IRQ is no longer used.
  bool listed = false;
  for (int i = 0; i < list.count; ++i) listed = listed || list.slots[i] == slot;
  if (!listed && list.count < kComSlotCount) list.slots[list.count++] = uint8_t(slot);
  pc::SetVector(vector, ComIrqHandler(p.irq));
}

// All or nothing: if the whole block does not fit, no byte is queued and err is kComErrNoRoom. An
// empty block leaves err as it was.
void Queue(PortSlot& p, int slot, const uint8_t* bytes, size_t length, int16_t& err) {
  if (length == 0) return;
  p.txWasBusy = p.txCount > 0;
  if (size_t(p.txCount) + length > p.txSize) {
    err = kComErrNoRoom;
    return;
  }
  // An empty ring starts again at its beginning, as a flush would leave it: only the two sides
  // read the positions, and output a screen at a time then keeps to the ring's first pages.
  if (!p.txWasBusy) p.txRead = p.txWrite = p.txStart;
  ComBufferArea& area = TheComDriver().area[size_t(slot)];
  // No safe point falls inside the copy, so the service sees the count only whole: the bytes go
  // in as at most two pieces, up to the ring's end and from its start.
  size_t copied = 0;
  while (copied < length) {
    // With the ring at 100 to 109, txWrite at 107 and 5 bytes to add, the first piece is 3 bytes
    // and brings txWrite back to 100. The second is 2 bytes and leaves it at 102.
    size_t piece = std::min<size_t>(length - copied, size_t(p.txLast - p.txWrite) + 1);
    std::memcpy(&area[p.txWrite], bytes + copied, piece);
    copied += piece;
    p.txWrite = p.txWrite + piece > p.txLast ? p.txStart : uint16_t(p.txWrite + piece);
  }
  p.txCount = uint16_t(p.txCount + length);
  // Sending needs a push only when the ring was empty. Otherwise the call that put the first bytes
  // in has already given it.
  if (!p.txWasBusy) ComKick(TheComDriver(), slot);
}

// Works by address, so p must be a reference into the driver's own slot array and not a copy.
// Anything other than slot 1 counts as slot 0.
int SlotIndex(const PortSlot& p) {
  return &p == &TheComDriver().slot[1] ? 1 : 0;
}

ComBufferArea& AreaOf(const PortSlot& p) {
  return TheComDriver().area[size_t(SlotIndex(p))];
}

// Removes up to max bytes from the receive ring, oldest first, and returns how many it took. It
// never waits: an empty ring or a max of 0 gives 0.
size_t TakeReceived(PortSlot& p, size_t max, uint8_t* out) {
  const ComBufferArea& area = AreaOf(p);
  size_t n = std::min<size_t>(max, p.rxCount);
  for (size_t i = 0; i < n; ++i) {
    out[i] = area[p.rxRead];
    p.rxRead = RingNext(p.rxRead, p.rxStart, p.rxLast);
    --p.rxCount;
  }
  // Emptied, the ring starts again at its beginning (no safe point falls between, so the service
  // cannot add a byte first): the caller's keys keep to its first bytes.
  if (n > 0 && p.rxCount == 0) p.rxRead = p.rxWrite = p.rxStart;
  // What the program takes is news: the next round may find more typed ahead, which no
  // descriptor would wake it for.
  if (n > 0) pc::NoteMainLineNews();
  return n;
}

int16_t Bit(uint8_t value, int bit) {
  return (value >> bit) & 1;
}

void SplitBits(uint8_t v, int16_t& b7, int16_t& b6, int16_t& b5, int16_t& b4, int16_t& b3,
               int16_t& b2, int16_t& b1, int16_t& b0) {
  b7 = Bit(v, 7), b6 = Bit(v, 6), b5 = Bit(v, 5), b4 = Bit(v, 4);
  b3 = Bit(v, 3), b2 = Bit(v, 2), b1 = Bit(v, 1), b0 = Bit(v, 0);
}

// The register is read, changed and written back so that the other bits survive, above all OUT2,
// which lets the interrupts through. The port need not be open.
void ModemControlBit(int16_t port, uint8_t bit, bool on, int16_t& err) {
  WithSlot(port, false, err, [&](PortSlot& p) {
    // The register address stays zero until CheckSettings has passed for this slot. Without the
    // test, the write would go to I/O port 0.
    if (p.regMcr == 0) {
      err = kComErrNeverOpened;
      return;
    }
    uint8_t mcr = pc::inb(p.regMcr);
    pc::outb(p.regMcr, on ? uint8_t(mcr | bit) : uint8_t(mcr & ~bit));
  });
}

}  // namespace

// Zero is a valid slot and a valid IRQ number, so -1 marks a port without a slot and a slot
// without a saved vector.
ComDriverState::ComDriverState() : table(kDefaultTable) {
  portSlot.fill(-1);
  savedIrqNumber.fill(-1);
}

// The uninstall comes first because it needs the old state to know what is hooked.
void ComDriverState::Reset() {
  ComUninstall(*this);
  // The fresh state has atExitRegistered false, so the next Initialise registers the handler
  // again. Removing it here keeps it from being registered twice.
  if (atExitRegistered) pc::DosRemoveAtExit(&UninstallAtExit, nullptr);
  *this = ComDriverState();
}

ComDriverState& TheComDriver() {
  return pc::The<ComDriverState, pc::ResetOrder::Drivers>();
}

void ComReset() {
  TheComDriver().Reset();
}

void ComSetPortConfig(int16_t port, uint16_t base, int16_t irq, int16_t& err) {
  ComDriverState& d = TheComDriver();
  // This must come before the table is written: a later first initialisation would put the BIOS
  // bases over the new entry.
  Validate(d, port);  // initialises; a port without a slot or a UART may still be configured
  if (BadPort(port)) {
    err = kComErrBadPort;
    return;
  }
  if (irq < 0 || irq >= kComIrqCount) {
    err = kComErrIrq;
    return;
  }
  // An open slot goes on using the addresses and IRQ it copied from the table. The new entry is
  // picked up when CheckSettings next runs for the port.
  d.table[size_t(port - 1)] = {base, irq};
  err = 0;
}

namespace {

// The open and the reconfiguration: the port validated, the settings checked, the UART
// programmed and the port started. Only a port not yet open saves the UART's state for the
// close and hooks its IRQ: opening twice would save the driver's own settings as the ones to
// restore and list the slot on its IRQ again, so an open port takes the new settings as a
// reconfiguration.
void SetUpPort(int16_t port, bool mustBeOpen, int16_t baud, int16_t parity, int16_t stopBits,
               int16_t dataBits, int16_t& err) {
  ComDriverState& d = TheComDriver();
  int s = mustBeOpen ? ValidateOpen(d, port) : Validate(d, port);
  if (s < 0) {
    err = int16_t(s);
    return;
  }
  PortSlot& p = d.slot[size_t(s)];
  bool opening = !p.open;
  uint16_t divisor = 0;
  uint8_t lcr = 0;
  // A rejected setting returns before any register is written, so a port that is already open
  // carries on at its old speed and format.
  err = CheckSettings(d, port, p, baud, parity, stopBits, dataBits, divisor, lcr);
  if (err != 0) return;
  if (opening) {
    p.savedMcr = pc::inb(p.regMcr);
    // IER has to be read before DLAB is set, since afterwards the same address returns the high
    // divisor byte. ProgramUart clears DLAB again.
    p.savedIer = pc::inb(p.regIer);
    p.savedLcr = pc::inb(p.regLcr);
    pc::outb(p.regLcr, p.savedLcr | pc::kLcrDlab);
    p.savedDll = pc::inb(p.regData);
    p.savedDlm = pc::inb(p.regIer);
  }
  ProgramUart(p, divisor, lcr);
  if (opening) {
    // Vector and hooks are in place before StartPort unmasks the IRQ. The hooks are shared by the
    // slots, so they are installed with the first port opened and not again.
    HookIrq(d, s);
    if (!d.hooks.installed) ComInstallHooks(d);
  }
  StartPort(d, s);
  err = 0;
}

}  // namespace

void ComOpen(int16_t port, int16_t baud, int16_t parity, int16_t stopBits, int16_t dataBits,
             int16_t& err) {
  SetUpPort(port, false, baud, parity, stopBits, dataBits, err);
}

// An accepted change also goes through StartPort, so unread input and unsent output are dropped
// and the error counts start again from zero.
void ComReconfigure(int16_t port, int16_t baud, int16_t parity, int16_t stopBits, int16_t dataBits,
                    int16_t& err) {
  SetUpPort(port, true, baud, parity, stopBits, dataBits, err);
}

// Needs no open port, but like the other calls that don't, it assigns a slot if the port has none
// yet.
void ComCtsFlowOn(int16_t port, int16_t& err) {
  WithSlot(port, false, err, [](PortSlot& p) { p.ctsFlow = 1; });
}

void ComCtsFlowOff(int16_t port, int16_t& err) {
  WithSlot(port, false, err, [](PortSlot& p) { p.ctsFlow = 0; });
}

void ComDtrOn(int16_t port, int16_t& err) {
  ModemControlBit(port, pc::kMcrDtr, true, err);
}
void ComDtrOff(int16_t port, int16_t& err) {
  ModemControlBit(port, pc::kMcrDtr, false, err);
}
void ComRtsOn(int16_t port, int16_t& err) {
  ModemControlBit(port, pc::kMcrRts, true, err);
}
void ComRtsOff(int16_t port, int16_t& err) {
  ModemControlBit(port, pc::kMcrRts, false, err);
}

void ComModemBits(int16_t port, int16_t& dcd, int16_t& ri, int16_t& dsr, int16_t& cts,
                  int16_t& deltaDcd, int16_t& trailingRi, int16_t& deltaDsr, int16_t& deltaCts,
                  int16_t& err) {
  // The bits come from the stored status byte, highest first. Reading the register itself would
  // clear its change bits.
  WithSlot(port, true, err, [&](PortSlot& p) {
    SplitBits(p.lastModemStatus, dcd, ri, dsr, cts, deltaDcd, trailingRi, deltaDsr, deltaCts);
  });
}

void ComLineBits(int16_t port, int16_t& b7, int16_t& b6, int16_t& b5, int16_t& b4, int16_t& b3,
                 int16_t& b2, int16_t& b1, int16_t& b0, int16_t& err) {
  WithSlot(port, true, err,
           [&](PortSlot& p) { SplitBits(p.lastLineStatus, b7, b6, b5, b4, b3, b2, b1, b0); });
}

void ComStatusBytes(int16_t port, int16_t& lineStatus, int16_t& modemStatus, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) {
    lineStatus = p.lastLineStatus;
    modemStatus = p.lastModemStatus;
  });
}

void ComInputCount(int16_t port, int16_t& count, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) { count = int16_t(p.rxCount); });
}

// The sent count covers the time since the previous call or the last start, because reading it
// sets it back to zero. Pending is what still waits in the ring.
void ComOutputStatus(int16_t port, uint16_t& sent, uint16_t& pending, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) {
    sent = p.bytesSent;
    p.bytesSent = 0;
    pending = p.txCount;
  });
}

// Takes at most kComReadLimit bytes in one call, whatever max says, so a caller wanting more has
// to call again. A max of zero or less gives an empty string with err 0.
std::string ComRead(int16_t port, int16_t max, int16_t& err) {
  std::string text;
  WithSlot(port, true, err, [&](PortSlot& p) {
    uint8_t* chunk = TheComDriver().readBuffer.data();
    size_t want = max > 0 ? std::min<size_t>(size_t(max), kComReadLimit) : 0;
    size_t n = TakeReceived(p, want, chunk);
    text.assign(reinterpret_cast<const char*>(chunk), n);
  });
  return text;
}

void ComReadInto(int16_t port, int16_t max, uint16_t segment, uint16_t offset, int16_t& count,
                 int16_t& err) {
  count = 0;
  WithSlot(port, true, err, [&](PortSlot& p) {
    size_t want = max > 0 ? size_t(max) : 0;
    uint8_t byte = 0;
    while (size_t(count) < want && TakeReceived(p, 1, &byte) == 1) {
      // The offset wraps within the segment: from FFFFh the next byte goes to 0000h of the same
      // segment.
      pc::PokeByte(segment, uint16_t(offset + count), byte);
      ++count;
    }
  });
}

// The string's present length is the limit. It is filled in place and never resized, so the
// characters past count keep their old values.
void ComReadInto(int16_t port, std::string& text, int16_t& count, int16_t& err) {
  count = 0;
  WithSlot(port, true, err, [&](PortSlot& p) {
    size_t n = TakeReceived(p, text.size(), reinterpret_cast<uint8_t*>(text.data()));
    count = int16_t(n);
  });
}

void ComSend(int16_t port, const std::string& text, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) {
    Queue(p, SlotIndex(p), reinterpret_cast<const uint8_t*>(text.data()), text.size(), err);
  });
}

void ComSendBlock(int16_t port, uint16_t segment, uint16_t offset, int16_t count, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) {
    if (count <= 0) return;
    // The block is gathered from emulated memory first, so that Queue can check its full length
    // and copy it in one go.
    std::string bytes(size_t(count), '\0');
    for (int16_t i = 0; i < count; ++i)
      bytes[size_t(i)] = char(pc::PeekByte(segment, uint16_t(offset + i)));
    Queue(p, SlotIndex(p), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), err);
  });
}

void ComFlushInput(int16_t port, int16_t& err) {
  WithSlot(port, true, err, [](PortSlot& p) {
    pc::disable();
    p.rxRead = p.rxWrite = p.rxStart;
    p.rxCount = 0;
    pc::enable();
    // Emptying the ring does not reach a byte the UART has received but not yet handed over. This
    // read discards it.
    pc::inb(p.regData);
  });
}

// Drops only what is in the ring. No register is touched, so a byte already given to the UART
// still goes out.
void ComFlushOutput(int16_t port, int16_t& err) {
  WithSlot(port, true, err, [](PortSlot& p) {
    pc::disable();
    p.txRead = p.txWrite = p.txStart;
    p.txCount = 0;
    pc::enable();
  });
}

void ComSuspend(int16_t port, int16_t& err) {
  WithSlot(port, true, err, [](PortSlot& p) { p.suspended = 1; });
}

void ComResume(int16_t port, int16_t& err) {
  WithSlot(port, true, err, [](PortSlot& p) {
    p.suspended = 0;
    p.holdRecheck = 1;
  });
}

// Masks the IRQ if no other open port needs it, puts the UART back, takes the slot off its IRQ
// list and restores the vector last. The handler thus stays in place while the UART is being
// changed.
void ComClose(int16_t port, int16_t& err) {
  ComDriverState& d = TheComDriver();
  int s = ValidateOpen(d, port);
  if (s < 0) {
    err = int16_t(s);
    return;
  }
  PortSlot& p = d.slot[size_t(s)];
  IrqShareList& list = d.irqShare[size_t(p.irq)];
  // The IRQ stays unmasked while another open port on it still needs its interrupts.
  bool shared = false;
  for (int i = 0; i < list.count; ++i)
    shared = shared || (list.slots[i] != s && d.slot[list.slots[i]].open);
  if (!shared) ComMaskIrq(p.irq);
  ComRestoreUart(p);
  p.open = 0;
  bool listed = false;
  // Later entries move down to close the gap. With slots 0 and 1 listed, closing 0 leaves 1 alone
  // and the vector stays; closing 1 then empties the list and the original vector returns.
  for (int i = 0; i < list.count; ++i) {
    if (list.slots[i] == s) {
      listed = true;
      for (int j = i; j + 1 < list.count; ++j) list.slots[j] = list.slots[j + 1];
      --list.count;
      break;
    }
  }
  if ((list.count == 0 || !listed) && d.savedIrqNumber[size_t(s)] == p.irq)
    pc::SetVector(ComIrqVectorNumber(p.irq), d.savedIrqVector[size_t(s)]);
  err = 0;
}

void ComInitialise() {
  Initialise(TheComDriver());
}

// Changes the table alone. If the driver is not yet initialised, bases the BIOS reports for the
// first four ports will later replace these.
void ComUsePs2Table() {
  ApplyPs2Layout(TheComDriver().table);
}

// Switching either way forgets an XOFF received earlier, so an old one does not carry over into
// the new mode.
void ComXonXoffOn(int16_t port, int16_t& err) {
  WithSlot(port, false, err, [](PortSlot& p) {
    p.xonXoff = 1;
    p.xoffReceived = 0;
  });
}

void ComXonXoffOff(int16_t port, int16_t& err) {
  WithSlot(port, false, err, [](PortSlot& p) {
    p.xonXoff = 0;
    p.xoffReceived = 0;
  });
}

void ComSetXonXoffChars(int16_t port, int16_t xon, int16_t xoff, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) {
    p.xonChar = uint8_t(xon);
    p.xoffChar = uint8_t(xoff);
  });
}

void ComSetXoffTimeout(int16_t port, int16_t ticks, int16_t& err) {
  WithSlot(port, false, err, [&](PortSlot& p) { p.xoffTimeout = uint16_t(ticks); });
}

void ComHoldOn(int16_t port, int16_t& err) {
  WithSlot(port, false, err, [](PortSlot& p) { p.holdFlag = 1; });
}

void ComHoldOff(int16_t port, int16_t& err) {
  WithSlot(port, false, err, [](PortSlot& p) { p.holdFlag = 0; });
}

void ComSetPacingTicks(int16_t port, int16_t ticks, int16_t& err) {
  WithSlot(port, false, err, [&](PortSlot& p) {
    p.pacingTicks = uint8_t(ticks);
    p.pacingSetting = uint8_t(ticks);
  });
}

void ComSetPacingTenths(int16_t port, int16_t tenths, int16_t& err) {
  WithSlot(port, false, err, [&](PortSlot& p) {
    // The timer runs at about 18.2 ticks a second, or 1.82 per tenth, and adding 50 rounds to the
    // nearest tick. 5 tenths give (910 + 50) / 100 = 9 ticks, and 10 give 18. The byte is full at
    // 140 tenths, which give 255.
    p.pacingTicks = uint8_t((int32_t(tenths) * 182 + 50) / 100);
    // Kept in the caller's unit, so ComGetPacingSetting returns the tenths while ComGetPacingTicks
    // returns the converted value.
    p.pacingSetting = uint8_t(tenths);
  });
}

void ComGetPacingTicks(int16_t port, int16_t& value, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) { value = p.pacingTicks; });
}

void ComGetPacingSetting(int16_t port, int16_t& value, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) { value = p.pacingSetting; });
}

// Reading clears the counts, so each call reports the errors since the one before it or since the
// port was started.
void ComErrorCounts(int16_t port, int16_t& breaks, int16_t& framing, int16_t& parity,
                    int16_t& overrun, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) {
    breaks = p.breakCount, framing = p.framingCount;
    parity = p.parityCount, overrun = p.overrunCount;
    p.breakCount = p.framingCount = p.parityCount = p.overrunCount = 0;
  });
}

void ComGetSettings(int16_t port, int16_t& baud, int16_t& parity, int16_t& stopBits,
                    int16_t& dataBits, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) {
    baud = p.baudCode, parity = p.parity, stopBits = p.stopBits, dataBits = p.dataBits;
  });
}

// Reads the table without validating, so it takes no slot and does not initialise the driver.
// Before initialisation it returns the built-in defaults.
void ComGetPortConfig(int16_t port, uint16_t& base, int16_t& irq, int16_t& err) {
  if (BadPort(port)) {
    err = kComErrBadPort;
    return;
  }
  const PortTableEntry& e = TheComDriver().table[size_t(port - 1)];
  base = e.base;
  irq = e.irq;
  err = 0;
}

void ComBiosPorts(uint16_t& com1, uint16_t& com2, uint16_t& com3, uint16_t& com4) {
  uint16_t* out[4] = {&com1, &com2, &com3, &com4};
  for (int i = 0; i < 4; ++i)
    *out[i] = pc::PeekWord(pc::kBiosDataSeg, uint16_t(pc::kBdaComBases + 2 * i));
}

int32_t ComBufferTotal() {
  const PortSlot& p = TheComDriver().slot[0];
  return int32_t(p.rxSize) + int32_t(p.txSize);
}

void ComBufferSizes(int16_t port, int16_t& rxSize, int16_t& txSize, int16_t& err) {
  WithSlot(port, false, err, [&](PortSlot& p) {
    rxSize = int16_t(p.rxSize);
    txSize = int16_t(p.txSize);
  });
}

// The receive ring takes the first rxSize bytes of the slot's area and the transmit ring all the
// rest, neither smaller than kComMinRing. Moving the border empties both rings, so anything still
// in them is lost.
void ComSetBufferSplit(int16_t port, int16_t rxSize, int16_t& err) {
  WithSlot(port, false, err, [&](PortSlot& p) {
    if (rxSize < int16_t(kComMinRing) || rxSize > int16_t(kComBufferArea - kComMinRing)) {
      err = kComErrSplit;
      return;
    }
    p.rxStart = 0;
    p.rxSize = uint16_t(rxSize);
    p.txStart = uint16_t(rxSize);
    p.txSize = uint16_t(kComBufferArea - rxSize);
    EmptyRings(p);
  });
}

// Searches the unread input without taking anything from it. The position counts from 1, and 0
// means not found: if the third unread byte matches, the result is 3, and reading 3 bytes takes
// everything up to and including it.
void ComFindInInput(int16_t port, int16_t byte, int16_t& position, int16_t& err) {
  WithSlot(port, true, err, [&](PortSlot& p) {
    position = 0;
    const ComBufferArea& area = AreaOf(p);
    uint16_t at = p.rxRead;
    for (uint16_t i = 0; i < p.rxCount; ++i) {
      if (area[at] == uint8_t(byte)) {
        position = int16_t(i + 1);
        return;
      }
      at = RingNext(at, p.rxStart, p.rxLast);
    }
  });
}

void ComIsSuspended(int16_t port, int16_t& flag, int16_t& err) {
  WithSlot(port, false, err, [&](PortSlot& p) { flag = p.suspended; });
}

// The empty body is enough, since the validation does the work. On success the port holds a slot
// from then on.
void ComValidatePort(int16_t port, int16_t& err) {
  WithSlot(port, false, err, [](PortSlot&) {});
}

// Gives the slot back for another port to use. The port must be closed first, because an open slot
// is still tied to its IRQ and UART.
void ComRelease(int16_t port, int16_t& err) {
  ComDriverState& d = TheComDriver();
  int s = Validate(d, port);
  if (s < 0) {
    err = int16_t(s);
    return;
  }
  if (d.slot[size_t(s)].open) {
    err = kComErrPortOpen;
    return;
  }
  d.slotInUse[size_t(s)] = false;
  d.portSlot[size_t(port - 1)] = -1;
  err = 0;
}

int16_t ComHasFifo(int16_t port) {
  ComDriverState& d = TheComDriver();
  int s = ValidateOpen(d, port);
  if (s < 0) return 0;
  const PortSlot& p = d.slot[size_t(s)];
  // Writing to the IIR address reaches the FIFO control register. The FIFO is switched on, then
  // set to its 14-byte trigger level, and a UART that has one shows it in the top bits of IIR. The
  // final zero switches it off again. The answer is -1 for yes, and 0 for no or for a port that is
  // not open.
  pc::outb(p.regIir, 0x01);
  pc::outb(p.regIir, 0xC1);
  uint8_t iir = pc::inb(p.regIir);
  pc::outb(p.regIir, 0x00);
  return (iir & pc::kIirFifoEnabled) ? -1 : 0;
}

// Probes the standard addresses without using slots or the port table. Entry 0 tells whether this
// is a PS/2, and entries 1 to 8 hold -1 where a UART answers; off a PS/2 only the first four are
// probed. The return value is the IRQ of a serial mouse, or 0.
int16_t ComScanPorts(std::array<int16_t, 9>& found) {
  found.fill(0);
  bool ps2 = IsPs2();
  found[0] = ps2 ? -1 : 0;
  uint16_t list[8] = {0x3F8, 0x2F8, 0, 0, 0, 0, 0, 0};
  int count = 4;
  if (ps2) {
    for (int i = 0; i < 6; ++i) list[2 + i] = kPs2Bases[i];
    count = 8;
  } else {
    std::copy(std::begin(kScanList), std::end(kScanList), list);
  }
  for (int i = 0; i < count; ++i) {
    uint8_t lsr = pc::inb(uint16_t(list[i] + uint16_t(pc::UartReg::LineStatus)));
    found[size_t(i + 1)] = (lsr & pc::kLsrNoUart) ? 0 : -1;
  }
  // With no mouse driver loaded the vector may be null, and calling it would run whatever lies at
  // address zero.
  if (!pc::GetVector(kVecMouse)) return 0;
  pc::Regs r;
  r.ax = kMouseGetInfo;
  pc::CallVector(kVecMouse, r);
  // The mouse driver returns the mouse type in CH and its IRQ in CL. Other types, such as a bus
  // mouse, take no serial port and give 0.
  if ((r.cx >> 8) == kMouseSerial) return int16_t(r.cx & 0xFF);
  return 0;
}
