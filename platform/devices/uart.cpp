#include "platform/devices/uart.h"

#include <array>
#include <iterator>

#include "platform/devices/pic.h"

namespace pc {

Uart::Uart(uint16_t base, int irq, Pic* pic, Line* line)
    : base_(base), irq_(irq), pic_(pic), line_(line), look_(line) {
  MapPorts(base_, kUartRegisterCount, this);
  // A UART nobody has opened moves nothing: it becomes a pump when it is first used, so the
  // ports a door never opens cost no call at each safe point.
}

Uart::~Uart() {
  if (pic_) pic_->SetRequest(irq_, this, false);
  RemovePump(this);
  UnmapPorts(this);
}

// Every register access of the service passes here, four for each byte sent: the two cases
// that need no look at the line stay a few loads.
inline bool Uart::MoveBytes() {
  if (!active_) return false;
  if (!thrFull_) {
    // Nothing went into the holding register and the line is as last looked at.
    if (!look_.Stale(DataReady())) return false;
  } else if (PassedOn()) {
    return true;
  }
  return LookAtLine();
}

// A screen's bytes, one after another: the line took the last one and nothing it answers has
// changed since, so the byte in the holding register goes the same way. A line that fills up
// moves its count, so the next access looks again.
inline bool Uart::PassedOn() {
  if ((mcr_ & kMcrLoop) || !look_.Accepts(DataReady())) return false;
  output_->Put(thr_);
  TransmitterEmptied();
  NoteActivity();  // a byte moved on the line
  return true;
}

// The four interrupt sources as IER's bits, so one mask says which enabled ones are pending:
// the output rises and falls with every byte sent, and a chain of tests would guess wrong there.
inline uint8_t Uart::PendingSources() const {
  return uint8_t(
      ((lsr_ & kLsrErrors) ? kIerLineStatus : 0) | ((lsr_ & kLsrDataReady) ? kIerReceived : 0) |
      (threPending_ ? kIerTransmitEmpty : 0) | ((msr_ & kMsrDeltas) ? kIerModemStatus : 0));
}

inline void Uart::UpdateIrq() {
  SetIrqLevel((ier_ & PendingSources()) && (mcr_ & kMcrOut2));
}

inline void Uart::SetIrqLevel(bool level) {
  if (level == irqLevel_ || !pic_) return;
  irqLevel_ = level;
  pic_->SetRequest(irq_, this, level);
}

// IIR for each set of enabled pending sources (as IER's bits): line status first, then
// received data, THRE, modem status. A table, as the IIR read comes once for every byte sent.
constexpr std::array<uint8_t, 16> kIirForSources = [] {
  std::array<uint8_t, 16> iir{};
  for (size_t pending = 0; pending < iir.size(); ++pending) {
    if (pending & kIerLineStatus)
      iir[pending] = kIirLineStatus;
    else if (pending & kIerReceived)
      iir[pending] = kIirReceived;
    else if (pending & kIerTransmitEmpty)
      iir[pending] = kIirTransmitEmpty;
    else if (pending & kIerModemStatus)
      iir[pending] = kIirModemStatus;
    else
      iir[pending] = kIirNonePending;
  }
  return iir;
}();

// IIR: the highest-priority source that is enabled and pending.
inline uint8_t Uart::Identify(bool& acknowledged) {
  uint8_t value = kIirForSources[ier_ & PendingSources()];
  if (value == kIirTransmitEmpty) {
    threPending_ = false;  // reading IIR with THRE as the source acknowledges it
    acknowledged = true;
  }
  if (fcr_ & kFcrEnable) value |= kIirFifoEnabled;
  return value;
}

inline void Uart::Hold(uint8_t byte) {
  thr_ = byte;
  thrFull_ = true;
  threPending_ = false;  // writing THR acknowledges a THRE interrupt
  lsr_ &= uint8_t(~(kLsrThre | kLsrTemt));
}

// The service makes four accesses for every byte it sends (MSR, LSR, THR, IIR). While the line
// is as last looked at, each is answered here as the register code below would answer it,
// without its look: the status registers as they stand when there is nothing to clear, IIR
// with its acknowledgement, THR handed on.
uint8_t Uart::In(uint16_t port) {
  UartReg reg = UartReg(port - base_);
  if (active_ && !thrFull_ && !look_.Stale(DataReady())) {
    if (reg == UartReg::ModemStatus && !(msr_ & kMsrDeltas)) return msr_;
    if (reg == UartReg::LineStatus && !(lsr_ & kLsrErrors)) return lsr_;
    if (reg == UartReg::IntId) {
      // A screen's bytes: no line status, received byte or modem change, so THRE is the one
      // source that can be pending, and its acknowledgement leaves the output low.
      if (!(lsr_ & (kLsrErrors | kLsrDataReady)) && !(msr_ & kMsrDeltas)) {
        uint8_t fifo = (fcr_ & kFcrEnable) ? kIirFifoEnabled : 0;
        if (!threPending_ || !(ier_ & kIerTransmitEmpty)) return kIirNonePending | fifo;
        threPending_ = false;
        SetIrqLevel(false);
        return kIirTransmitEmpty | fifo;
      }
      bool acknowledged = false;
      uint8_t value = Identify(acknowledged);
      // THRE was the highest source left, so only a modem status change can still hold the
      // output up: the other three sources need not be asked again.
      if (acknowledged)
        SetIrqLevel((ier_ & kIerModemStatus) && (msr_ & kMsrDeltas) && (mcr_ & kMcrOut2));
      return value;
    }
  }
  return ReadRegister(reg);
}

// A byte the line takes at once leaves a settled UART as it was (a line that fills up moves
// its count); every other write unsettles it in the register code below.
void Uart::Out(uint16_t port, uint8_t value) {
  UartReg reg = UartReg(port - base_);
  if (reg == UartReg::Data && active_ && !(lcr_ & kLcrDlab)) {
    if (!thrFull_ && !(mcr_ & kMcrLoop) && look_.Accepts(DataReady())) {
      // Passed on at once: the holding register fills and empties, leaving what Hold and
      // PassedOn would. Only THRE came back, as it was before the write or newly: the output
      // can only rise, and only with THRE.
      thr_ = value;
      output_->Put(value);
      lsr_ |= kLsrThre | kLsrTemt;
      threPending_ = true;
      NoteActivity();  // a byte moved on the line
      SetIrqLevel(irqLevel_ || ((ier_ & kIerTransmitEmpty) && (mcr_ & kMcrOut2)));
      return;
    }
    Hold(value);
    Unsettle();
    MoveBytes();
    UpdateIrq();
    return;
  }
  WriteRegister(reg, value);
}

Uart::Snapshot Uart::Peek() const {
  return {ier_, lcr_, mcr_, dll_, dlm_, fcr_};
}

// Between two register accesses the safe points find nothing to do here while the line's
// count stands: nothing waits in the holding register and the last look is as good as new.
bool Uart::Service() {
  if (!active_) return false;
  bool changed = MoveBytes();
  if (changed) UpdateIrq();
  if (!thrFull_ && !look_.Stale(DataReady()))
    SettleWhile(look_.CountAt());
  else
    Unsettle();
  return changed;
}

// A byte the line could take, or one it holds that the receive register has room for, is
// work the model has not finished: the platform must not sleep on it.
int Uart::NextDeadlineMs() {
  if (!active_) return -1;
  // A fresh look with the receive register empty found no input, and the line has not moved.
  if (!thrFull_ && !look_.Stale(DataReady())) return -1;
  bool loop = (mcr_ & kMcrLoop) != 0;
  if (thrFull_ && (loop || (line_ && line_->CanAccept()))) return 0;
  if (!loop && !(lsr_ & kLsrDataReady) && line_ && line_->HasInput()) return 0;
  return -1;
}

void Uart::Activate() {
  if (active_) return;
  active_ = true;
  AddPump(this);
  if (line_) {
    output_ = &line_->OutputEnd();
    line_->Activate();
    // A device line already runs at some speed; the registers start out showing it.
    LineFormat f;
    if (line_->CurrentFormat(f)) {
      uint16_t divisor = f.bitsPerSecond ? uint16_t(kUartClockRate / f.bitsPerSecond) : 0;
      dll_ = divisor & 0xFF;
      dlm_ = divisor >> 8;
      lcr_ = uint8_t((lcr_ & ~kLcrFormat) | FormatBits(f));
    }
  }
  format_ = RegisterFormat();
  RefreshModemStatus();
}

uint8_t Uart::ReadRegister(UartReg reg) {
  Unsettle();
  // Looking for a UART (LSR bit 7) is not using it: the line stays untouched until then.
  if (!active_ && reg != UartReg::LineStatus) Activate();
  bool dlab = (lcr_ & kLcrDlab) != 0;
  uint8_t value = 0xFF;
  switch (reg) {
    case UartReg::Data:
      if (dlab) return dll_;
      value = rbr_;
      lsr_ &= uint8_t(~kLsrDataReady);
      // A line faster than the service: the next waiting byte is there at once.
      MoveBytes();
      break;
    case UartReg::IntEnable:
      return dlab ? dlm_ : ier_;
    case UartReg::IntId: {
      bool moved = MoveBytes();
      bool acknowledged = false;
      value = Identify(acknowledged);
      // As with the status reads: what moved nothing and acknowledged nothing leaves the
      // interrupt output as it was.
      if (!moved && !acknowledged) return value;
      break;
    }
    case UartReg::LineControl:
      return lcr_;
    case UartReg::ModemControl:
      return mcr_;
    // A status read that moved nothing and cleared nothing leaves the interrupt output as it
    // was: the service loop reads both for every byte.
    case UartReg::LineStatus: {
      bool moved = MoveBytes();
      value = lsr_;
      lsr_ &= uint8_t(~kLsrErrors);  // reading LSR clears the error bits
      if (!moved && !(value & kLsrErrors)) return value;
      break;
    }
    case UartReg::ModemStatus:
      // The last look left the inputs in MSR; a line as it was then would show the same.
      if (look_.LineMoved()) RefreshModemStatus();
      value = msr_;
      msr_ &= uint8_t(~kMsrDeltas);  // reading MSR clears the change flags
      if (!(value & kMsrDeltas)) return value;
      break;
    case UartReg::Scratch:
      return scratch_;
  }
  UpdateIrq();
  return value;
}

void Uart::WriteRegister(UartReg reg, uint8_t value) {
  Unsettle();
  if (!active_) Activate();
  bool dlab = (lcr_ & kLcrDlab) != 0;
  // A byte to send starts a move of its own, which looks at the line as far as the line moved;
  // any other write (the loop bit, DTR and RTS, the format) makes the next look a full one.
  if (reg != UartReg::Data || dlab) look_ = LineLook(line_);
  switch (reg) {
    case UartReg::Data:
      if (dlab) {
        dll_ = value;
        return;
      }
      Hold(value);
      MoveBytes();
      break;
    case UartReg::IntEnable:
      if (dlab) {
        dlm_ = value;
        return;
      }
      // Enabling the THRE interrupt while the holding register is empty raises it at once.
      if ((value & kIerTransmitEmpty) && !(ier_ & kIerTransmitEmpty) && (lsr_ & kLsrThre))
        threPending_ = true;
      ier_ = value & kIerSources;
      break;
    case UartReg::IntId:
      fcr_ = value & kFcrEnable ? value : 0;
      break;
    case UartReg::LineControl:
      lcr_ = value;
      // The line follows once the latch is closed, not each half of a new divisor.
      if (!(lcr_ & kLcrDlab)) ApplyFormat();
      break;
    case UartReg::ModemControl:
      mcr_ = value & kMcrBits;
      if (line_) line_->SetModemControl(mcr_ & kMcrDtr, mcr_ & kMcrRts);
      RefreshModemStatus();
      break;
    case UartReg::LineStatus:
    case UartReg::ModemStatus:
      return;  // read-only on the 16450
    case UartReg::Scratch:
      scratch_ = value;
      return;
  }
  UpdateIrq();
}

bool Uart::LookAtLine() {
  Unsettle();
  bool loop = (mcr_ & kMcrLoop) != 0;
  bool changed = false;
  bool took = false;
  uint64_t countBefore = look_.Count();
  if (thrFull_) {
    if (loop) {
      if (DataReady()) lsr_ |= kLsrOverrun;
      rbr_ = thr_;
      lsr_ |= kLsrDataReady;
      changed = true;
    } else if (line_ && line_->CanAccept()) {
      line_->Put(thr_);
      changed = took = true;
    }
    if (changed) TransmitterEmptied();
  }
  // A line whose count stood through the byte it was handed has no input if the last look
  // left the receive register empty.
  if (!DataReady() && !loop && line_ && look_.Stale(false) && line_->HasInput()) {
    uint8_t errors = 0;
    rbr_ = line_->TakeInput(errors);
    lsr_ |= kLsrDataReady | (errors & kLsrErrors);
    changed = true;
  }
  // A byte moved on the line: one sent is news for the line's pump too, one taken in only for
  // the main line.
  if (took)
    NoteActivity();
  else if (changed)
    NoteMainLineNews();
  // The modem inputs MSR holds are the line's while its count stands.
  if (look_.LineMoved() && RefreshModemStatus()) changed = true;
  // In loopback the inputs are the control register's, looked at on every move.
  if (loop)
    look_ = LineLook(line_);
  else
    look_.Took(DataReady(), took && look_.Count() == countBefore);
  return changed;
}

void Uart::TransmitterEmptied() {
  thrFull_ = false;
  lsr_ |= kLsrThre | kLsrTemt;
  threPending_ = true;
}

void LineLook::Took(bool receiveFull, bool took) {
  bool counted = count_ != &kNoCount;
  seen_ = counted ? Key(receiveFull) : kNever;
  accepts_ = counted && took;
}

uint8_t Uart::CurrentModemInputs() const {
  if (mcr_ & kMcrLoop) {
    uint8_t in = 0;
    if (mcr_ & kMcrRts) in |= kMsrCts;
    if (mcr_ & kMcrDtr) in |= kMsrDsr;
    if (mcr_ & kMcrOut1) in |= kMsrRi;
    if (mcr_ & kMcrOut2) in |= kMsrDcd;
    return in;
  }
  if (!active_ || !line_) return 0;
  Line::ModemInputs lines = line_->Inputs();
  return uint8_t((lines.cts ? kMsrCts : 0) | (lines.dsr ? kMsrDsr : 0) | (lines.ri ? kMsrRi : 0) |
                 (lines.dcd ? kMsrDcd : 0));
}

// Returns true when a change flag was newly raised.
bool Uart::RefreshModemStatus() {
  uint8_t now = CurrentModemInputs();
  uint8_t was = msr_ & kMsrInputs;
  if (now == was) return false;  // looked at on every register access; the lines rarely move
  uint8_t deltas = 0;
  if ((now ^ was) & kMsrCts) deltas |= kMsrDeltaCts;
  if ((now ^ was) & kMsrDsr) deltas |= kMsrDeltaDsr;
  if ((was & kMsrRi) && !(now & kMsrRi)) deltas |= kMsrTrailingRi;
  if ((now ^ was) & kMsrDcd) deltas |= kMsrDeltaDcd;
  uint8_t before = msr_;
  msr_ = uint8_t((msr_ & kMsrDeltas) | deltas | now);
  return msr_ != before;
}

uint8_t Uart::FormatBits(const LineFormat& f) {
  // The parity field (enable, even, stick) for None, Odd, Even, Mark, Space.
  static constexpr uint8_t kParityField[] = {0, 1, 3, 5, 7};
  size_t code = size_t(f.parity);
  uint8_t parity = code < std::size(kParityField) ? kParityField[code] : 0;
  return uint8_t((parity << kLcrParityShift) | (f.stopBits == 2 ? kLcrTwoStopBits : 0) |
                 ((f.dataBits - 5) & kLcrWordLength));
}

LineFormat Uart::RegisterFormat() const {
  uint16_t divisor = uint16_t(dlm_ << 8 | dll_);
  LineFormat f;
  f.bitsPerSecond = divisor ? kUartClockRate / divisor : 0;
  f.dataBits = (lcr_ & kLcrWordLength) + 5;
  f.stopBits = (lcr_ & kLcrTwoStopBits) ? 2 : 1;
  switch ((lcr_ & kLcrParity) >> kLcrParityShift) {
    case 1:
      f.parity = Parity::Odd;
      break;
    case 3:
      f.parity = Parity::Even;
      break;
    case 5:
      f.parity = Parity::Mark;
      break;
    case 7:
      f.parity = Parity::Space;
      break;
    default:
      f.parity = Parity::None;
      break;
  }
  return f;
}

void Uart::ApplyFormat() {
  if (!active_ || !line_) return;
  LineFormat f = RegisterFormat();
  if (f == format_) return;
  format_ = f;
  line_->SetFormat(f);
}

}  // namespace pc
