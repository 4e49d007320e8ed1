/*
 * Plays a line from memory: fed bytes queue, each with its error value, until TakeInput removes
 * them in order.
 */
#include "platform/lines/line_sim.h"

namespace pc {

// count_ is advanced, not copied, so the assignment shows as a change against this line's own
// earlier count.
SimLine& SimLine::operator=(const SimLine& other) {
  carrier = other.carrier;
  cts = other.cts;
  dsr = other.dsr;
  ring = other.ring;
  accepting = other.accepting;
  dtr = other.dtr;
  rts = other.rts;
  formatChanges = other.formatChanges;
  format = other.format;
  activated = other.activated;
  input_ = other.input_;
  output_ = other.output_;
  ++count_;
  return *this;
}

void SimLine::Feed(const std::string& bytes) {
  for (char c : bytes) input_.push_back({uint8_t(c), 0});
  ++count_;
}

void SimLine::FeedWithErrors(uint8_t byte, uint8_t errors) {
  input_.push_back({byte, errors});
  ++count_;
}

std::string SimLine::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

// Input must be waiting: front and pop_front on an empty queue are undefined.
uint8_t SimLine::TakeInput(uint8_t& errors) {
  Received r = input_.front();
  input_.pop_front();
  errors = r.errors;
  return r.byte;
}

void SimLine::SetFormat(const LineFormat& f) {
  format = f;
  ++formatChanges;
}

}  // namespace pc
