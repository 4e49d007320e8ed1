// A simulated line for tests: scripted bytes in, captured bytes out, modem signals and the
// line's readiness to take output under the test's control.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/line.h"

namespace pc {

class SimLine : public Line {
 public:
  void Feed(const std::string& bytes);
  void FeedWithErrors(uint8_t byte, uint8_t errors);  // kLineErr* bits
  // What the UART has sent so far; TakeOutput empties it.
  const std::string& Output() const { return output_; }
  std::string TakeOutput();

  bool carrier = true;
  bool cts = true;
  bool dsr = true;
  bool ring = false;
  bool accepting = true;  // false: the far end stops taking bytes
  bool dtr = false, rts = false;
  int formatChanges = 0;
  LineFormat format;
  bool activated = false;

  void Activate() override { activated = true; }
  bool HasInput() override { return !input_.empty(); }
  uint8_t TakeInput(uint8_t& errors) override;
  bool CanAccept() override { return accepting; }
  void Put(uint8_t byte) override { output_ += char(byte); }
  bool Carrier() override { return carrier; }
  bool ClearToSend() override { return cts; }
  bool DataSetReady() override { return dsr; }
  bool RingIndicator() override { return ring; }
  ModemInputs Inputs() override { return {cts, dsr, ring, carrier}; }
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
