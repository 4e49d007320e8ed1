// A simulated line for tests: scripted bytes in, captured bytes out, modem signals and the
// line's readiness to take output under the test's control.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/lines/line.h"

namespace pc {

class SimLine : public Line {
 public:
  void Feed(const std::string& bytes);
  void FeedWithErrors(uint8_t byte, uint8_t errors);  // kLineErr* bits
  // What the UART has sent so far; TakeOutput empties it.
  const std::string& Output() const { return output_; }
  std::string TakeOutput();

  SimLine() = default;
  SimLine(const SimLine&) = delete;
  // A fresh line in place of an old one: the count goes on moving, so a UART that looked at
  // the old line looks again.
  SimLine& operator=(const SimLine& other);

  // A modem input or the far end's readiness under the test's control. Setting it moves the
  // line's count, so a UART that skips its looks while the count stands still sees it.
  class Signal {
   public:
    Signal(uint64_t& count, bool value) : count_(count), value_(value) {}
    Signal(const Signal&) = delete;
    Signal& operator=(bool value) {
      value_ = value;
      ++count_;
      return *this;
    }
    Signal& operator=(const Signal& other) { return *this = other.value_; }
    operator bool() const { return value_; }

   private:
    uint64_t& count_;
    bool value_;
  };

 private:
  uint64_t count_ = 0;  // before the signals, which refer to it

 public:
  Signal carrier{count_, true};
  Signal cts{count_, true};
  Signal dsr{count_, true};
  Signal ring{count_, false};
  Signal accepting{count_, true};  // false: the far end stops taking bytes
  bool dtr = false, rts = false;
  int formatChanges = 0;
  LineFormat format;
  bool activated = false;

  void Activate() override {
    activated = true;
    ++count_;
  }
  bool HasInput() override { return !input_.empty(); }
  uint8_t TakeInput(uint8_t& errors) override;
  bool CanAccept() override { return accepting; }
  void Put(uint8_t byte) override { output_ += char(byte); }
  bool Carrier() override { return carrier; }
  bool ClearToSend() override { return cts; }
  bool DataSetReady() override { return dsr; }
  bool RingIndicator() override { return ring; }
  ModemInputs Inputs() override { return {cts, dsr, ring, carrier}; }
  uint64_t* Stamp() override { return &count_; }
  void SetFormat(const LineFormat& f) override;
  void SetModemControl(bool d, bool r) override { dtr = d, rts = r; }
  size_t Waiting() const { return input_.size(); }

 private:
  struct Received {
    uint8_t byte;
    uint8_t errors;
  };
  std::deque<Received> input_;
  std::string output_;
};

}  // namespace pc
