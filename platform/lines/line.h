// A line: the far side of a UART. The UART model hands it bytes and reads its modem signals;
// how the bytes reach Linux (a descriptor, a serial device, a test script) is the line's business.
#pragma once
#include <cstdint>

namespace pc {

// The values are the serial driver's parity numbers.
enum class Parity : uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };

// Character format and speed, as the UART's divisor latch and line-control register set them.
struct LineFormat {
  uint32_t bitsPerSecond = 0;  // 0 when the divisor is 0
  int dataBits = 8;            // 5-8
  Parity parity = Parity::None;
  int stopBits = 1;  // 1 or 2
  bool operator==(const LineFormat&) const = default;
};

// Line-status error bits that arrive with a received byte (LSR bits 1-4).
constexpr uint8_t kLineErrOverrun = 0x02;
constexpr uint8_t kLineErrParity = 0x04;
constexpr uint8_t kLineErrFraming = 0x08;
constexpr uint8_t kLineErrBreak = 0x10;

class Line {
 public:
  virtual ~Line() = default;

  // The UART uses the line from its first register write on: a port nobody programs leaves
  // its line (standard input, a device) untouched.
  virtual void Activate() {}

  // Receive side: one byte at a time. errors receives LSR error bits to report with the byte.
  virtual bool HasInput() = 0;
  virtual uint8_t TakeInput(uint8_t& errors) = 0;

  // Transmit side: CanAccept is false while the line cannot take another byte (the caller
  // stopped reading); the UART then keeps the byte in its holding register.
  virtual bool CanAccept() = 0;
  virtual void Put(uint8_t byte) = 0;
  // The line that takes what is Put here as it is: this one, or below a layer that leaves
  // output alone. The UART hands every byte it sends there.
  virtual Line& OutputEnd() { return *this; }

  // Modem-status inputs.
  virtual bool Carrier() = 0;
  virtual bool ClearToSend() { return CanAccept(); }
  virtual bool DataSetReady() { return Carrier(); }
  virtual bool RingIndicator() { return false; }
  // All four at once, asked in this order: the UART looks at them on every register access,
  // so a line may answer in one call. A line that answers one of the four itself answers
  // this too.
  struct ModemInputs {
    bool cts, dsr, ri, dcd;
  };
  virtual ModemInputs Inputs() {
    return {ClearToSend(), DataSetReady(), RingIndicator(), Carrier()};
  }

  // Where the line keeps a count that moves whenever anything the UART asks of it (input
  // waiting, room for a byte, the modem inputs) may have changed; nullptr for a line that
  // cannot tell, which is then asked every time. The UART looks at every safe point and
  // register access, so a line whose answers change only with its own state lets it skip the
  // look while the count stands. A layer moves the count of the line below for its own changes.
  virtual uint64_t* Stamp() { return nullptr; }
  // The speed and format a device already runs at; false when the line has none of its own.
  virtual bool CurrentFormat(LineFormat&) { return false; }

  // Outputs of the UART toward the line.
  virtual void SetFormat(const LineFormat&) {}
  virtual void SetModemControl(bool /*dtr*/, bool /*rts*/) {}
};

}  // namespace pc
