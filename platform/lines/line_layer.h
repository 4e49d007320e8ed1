// A line that sits on another line and changes the bytes on their way (telnet, character set).
// Everything it does not change goes straight to the line below, which it does not own.
#pragma once
#include <cassert>
#include <string>

#include "platform/lines/line.h"

namespace pc {

class LineLayer : public Line {
 public:
  explicit LineLayer(Line& below) : below_(below) {}

  void Activate() override { below_.Activate(); }

  // Bytes from below go through FromBelow one at a time, until the layer has delivered one.
  bool HasInput() override {
    if (readyAt_ < ready_.size()) return true;  // the UART asks at every register access
    // Bytes taken are gone already (TakeInput moved the count): dropping them changes no
    // answer.
    if (readyAt_ > 0) {
      ready_.clear();
      readyAt_ = 0;
    }
    while (readyAt_ == ready_.size() && below_.HasInput()) {
      uint8_t errors = 0;
      FromBelow(below_.TakeInput(errors));
    }
    return readyAt_ < ready_.size();
  }
  uint8_t TakeInput(uint8_t& errors) override {
    assert(readyAt_ < ready_.size());
    errors = 0;
    Touch();
    return uint8_t(ready_[readyAt_++]);
  }
  bool CanAccept() override { return below_.CanAccept(); }
  bool Carrier() override { return below_.Carrier(); }
  bool ClearToSend() override { return below_.ClearToSend(); }
  bool DataSetReady() override { return below_.DataSetReady(); }
  bool RingIndicator() override { return below_.RingIndicator(); }
  ModemInputs Inputs() override { return below_.Inputs(); }
  uint64_t* Stamp() override { return below_.Stamp(); }
  bool CurrentFormat(LineFormat& f) override { return below_.CurrentFormat(f); }
  void SetFormat(const LineFormat& f) override { below_.SetFormat(f); }
  void SetModemControl(bool dtr, bool rts) override { below_.SetModemControl(dtr, rts); }

 protected:
  Line& Below() { return below_; }
  virtual void FromBelow(uint8_t byte) = 0;
  // A byte for the UART, made of what came from below.
  void Deliver(uint8_t byte) {
    ready_ += char(byte);
    Touch();
  }

 private:
  // Every change of what the layer answers the UART moves the count of the line below.
  void Touch() {
    if (uint64_t* stamp = below_.Stamp()) ++*stamp;
  }

  Line& below_;
  std::string ready_;
  size_t readyAt_ = 0;
};

}  // namespace pc
