// A line on a serial device (a modem or a null-modem cable): raw termios, speed and format
// from the UART's divisor and line-control register, DTR/RTS from its modem-control register,
// DCD/CTS/DSR/RI from the device's modem lines.
#pragma once
#include <string>

#include "platform/lines/line_fd.h"

namespace pc {

class DeviceLine : public FdLine {
 public:
  explicit DeviceLine(std::string path);
  ~DeviceLine() override;

  void Activate() override;
  bool Carrier() override;
  bool ClearToSend() override;
  bool DataSetReady() override;
  bool RingIndicator() override;
  ModemInputs Inputs() override { return Line::Inputs(); }
  uint64_t* Stamp() override { return nullptr; }  // modem lines of its own: asked every time
  bool CurrentFormat(LineFormat& f) override;
  void SetFormat(const LineFormat& f) override;
  void SetModemControl(bool dtr, bool rts) override;
  // Modem lines change without the descriptor saying so: a sleeping door looks again this
  // often, so a dropped carrier is seen within a second.
  int NextDeadlineMs() override { return modemLines_ && Active() ? kModemCheckMs : -1; }
  static constexpr int kModemCheckMs = 1000;
  const std::string& Path() const { return path_; }

 protected:
  void RefreshSignals() override;

 private:
  std::string path_;
  int fd_ = -1;
  bool modemLines_ = false;  // false for devices without them (a pseudo-terminal)
  int bits_ = 0;
};

}  // namespace pc
