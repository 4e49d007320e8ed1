// Enter from a terminal that sends CR LF: the LF right after a CR is dropped, so the door sees
// one Enter and the next answer does not start with a line feed. A lone LF stays a key of its
// own. Telnet lines do this in their own layer (CR LF and CR NUL are telnet's bare CR).
#pragma once
#include <cstdint>

#include "platform/lines/line_layer.h"

namespace pc {

class CrLfLine : public LineLayer {
 public:
  explicit CrLfLine(Line& below) : LineLayer(below) {}

  void Put(uint8_t byte) override { Below().Put(byte); }
  Line& OutputEnd() override { return Below().OutputEnd(); }

 private:
  void FromBelow(uint8_t byte) override;
  bool afterCr_ = false;
};

}  // namespace pc
