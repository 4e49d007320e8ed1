// The 8250/16450 UART model (with the FIFO control register of a 16550): registers 0-7 at a
// base address, its interrupt output wired to an IRQ of the interrupt controller pair.
#pragma once
#include <cstdint>

#include "platform/devices/ports.h"
#include "platform/lines/line.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/signals.h"

namespace pc {

class Pic;

// Register offsets from the base address.
enum class UartReg : uint8_t {
  Data = 0,          // receive buffer / transmit holding; divisor low with DLAB
  IntEnable = 1,     // IER; divisor high with DLAB
  IntId = 2,         // IIR on read, FIFO control on write
  LineControl = 3,   // LCR
  ModemControl = 4,  // MCR
  LineStatus = 5,    // LSR
  ModemStatus = 6,   // MSR
  Scratch = 7,
};
constexpr uint16_t kUartRegisterCount = 8;

constexpr uint8_t kIerReceived = 0x01;
constexpr uint8_t kIerTransmitEmpty = 0x02;
constexpr uint8_t kIerLineStatus = 0x04;
constexpr uint8_t kIerModemStatus = 0x08;
constexpr uint8_t kIerSources = 0x0F;  // bits 4-7 read as zero

constexpr uint8_t kIirNonePending = 0x01;
constexpr uint8_t kIirModemStatus = 0x00;
constexpr uint8_t kIirTransmitEmpty = 0x02;
constexpr uint8_t kIirReceived = 0x04;
constexpr uint8_t kIirLineStatus = 0x06;
constexpr uint8_t kIirFifoEnabled = 0xC0;

constexpr uint8_t kFcrEnable = 0x01;

constexpr uint8_t kLcrWordLength = 0x03;  // 5-8 data bits as 0-3
constexpr uint8_t kLcrTwoStopBits = 0x04;
constexpr uint8_t kLcrParity = 0x38;  // enable, even, stick
constexpr int kLcrParityShift = 3;
constexpr uint8_t kLcrFormat = kLcrWordLength | kLcrTwoStopBits | kLcrParity;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kLcrBreak = 0x40;

constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;  // gates the interrupt output onto the bus
constexpr uint8_t kMcrLoop = 0x10;
constexpr uint8_t kMcrBits = 0x1F;  // bits 5-7 read as zero

constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrOverrun = 0x02;
constexpr uint8_t kLsrParity = 0x04;
constexpr uint8_t kLsrFraming = 0x08;
constexpr uint8_t kLsrBreak = 0x10;
constexpr uint8_t kLsrErrors = 0x1E;
constexpr uint8_t kLsrThre = 0x20;
constexpr uint8_t kLsrTemt = 0x40;
constexpr uint8_t kLsrNoUart = 0x80;  // an empty bus reads FFh

constexpr uint8_t kMsrDeltaCts = 0x01;
constexpr uint8_t kMsrDeltaDsr = 0x02;
constexpr uint8_t kMsrTrailingRi = 0x04;
constexpr uint8_t kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrDeltas = 0x0F;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kMsrInputs = kMsrCts | kMsrDsr | kMsrRi | kMsrDcd;

// The divisor latch counts a 1.8432 MHz clock divided by 16.
constexpr uint32_t kUartClockRate = 115200;

// What a UART found at its last look at the line. While the line's count stands, no hang-up
// signal (which reaches a line without moving it) is pending and the receive register is as
// that look left it, another look would find the same, so the register code may skip it. A
// fresh one, and one for a line without a count, is always stale.
class LineLook {
 public:
  explicit LineLook(Line* line = nullptr)
      : count_(line && line->Stamp() ? line->Stamp() : &kNoCount) {}
  // Asked four times for each byte sent: the count and the receive register are one compare.
  bool Stale(bool receiveFull) const { return Key(receiveFull) != seen_ || HangupRequested(); }
  // A look has just been made, leaving the receive register full or empty. took: the line
  // took a byte at this look, its count standing since it was asked.
  void Took(bool receiveFull, bool took = false);
  // The line's count moved, or a hang-up came, since the last look: what the line answers
  // may have changed. A receive register emptied since is no change of the line's.
  bool LineMoved() const { return seen_ == kNever || *count_ != seen_ >> 1 || HangupRequested(); }
  // The line would take another byte without being asked: it took one at the last look and
  // its count stands (a line moves it when it fills up, line.h).
  bool Accepts(bool receiveFull) const { return accepts_ && !Stale(receiveFull); }
  // The count as it is now, to tell whether it moved by the time of Took.
  uint64_t Count() const { return *count_; }
  const uint64_t* CountAt() const { return count_; }

 private:
  // What a look saw: the count and the receive register's state in one word. A look not yet
  // taken, and every look at a line without a count, is kept as kNever, which no key is (a
  // count would have to reach 2^63).
  uint64_t Key(bool receiveFull) const { return *count_ << 1 | uint64_t(receiveFull); }
  static constexpr uint64_t kNever = ~uint64_t{0};
  static constexpr uint64_t kNoCount = 0;  // stands in for the count a line does not keep
  const uint64_t* count_;
  uint64_t seen_ = kNever;
  bool accepts_ = false;
};

class Uart : public PortDevice, public Pump {
 public:
  // Claims base..base+7 on the port bus and services its line at every safe point.
  Uart(uint16_t base, int irq, Pic* pic, Line* line);
  ~Uart() override;
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  bool Service() override;
  int PollFds(struct pollfd*, int) override { return 0; }
  int NextDeadlineMs() override;

  uint16_t Base() const { return base_; }
  int Irq() const { return irq_; }
  Line* AttachedLine() const { return line_; }

  // Register contents without read side effects, for tests and the uninstall checks.
  struct Snapshot {
    uint8_t ier, lcr, mcr, dll, dlm, fcr;
  };
  Snapshot Peek() const;

 private:
  uint8_t ReadRegister(UartReg reg);
  void WriteRegister(UartReg reg, uint8_t value);
  void Activate();
  bool MoveBytes();
  bool PassedOn();
  uint8_t Identify(bool& acknowledged);
  void Hold(uint8_t byte);
  bool LookAtLine();
  void TransmitterEmptied();
  bool DataReady() const { return (lsr_ & kLsrDataReady) != 0; }
  bool RefreshModemStatus();
  uint8_t CurrentModemInputs() const;
  void ApplyFormat();
  LineFormat RegisterFormat() const;
  static uint8_t FormatBits(const LineFormat& f);
  uint8_t PendingSources() const;
  void UpdateIrq();
  void SetIrqLevel(bool level);

  uint16_t base_;
  int irq_;
  Pic* pic_;
  Line* line_;
  Line* output_ = nullptr;  // where line_ hands the bytes sent, as they are
  bool active_ = false;

  // Register state; THR and RBR are one byte each, as on the 16450.
  // The port as a BBS hands it over: 8N1 at 9600, DTR, RTS and OUT2 on.
  uint8_t rbr_ = 0, thr_ = 0, ier_ = 0, lcr_ = 0x03, mcr_ = kMcrDtr | kMcrRts | kMcrOut2;
  uint8_t lsr_ = kLsrThre | kLsrTemt, msr_ = 0, scratch_ = 0, dll_ = 12, dlm_ = 0, fcr_ = 0;
  bool thrFull_ = false;
  LineLook look_;
  bool irqLevel_ = false;     // what the interrupt output drives now
  bool threPending_ = false;  // THRE interrupt: set when THR empties, cleared by IIR read or write
  LineFormat format_;
};

}  // namespace pc
