#include "platform/line_sim.h"

namespace pc {

void SimLine::Feed(const std::string& bytes) {
  for (char c : bytes) input_.push_back({uint8_t(c), 0});
}

void SimLine::FeedWithErrors(uint8_t byte, uint8_t errors) {
  input_.push_back({byte, errors});
}

std::string SimLine::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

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
