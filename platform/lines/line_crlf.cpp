/*
 * Filters input with one byte of memory: CR LF LF comes out as CR LF.
 */
#include "platform/lines/line_crlf.h"

namespace pc {

namespace {
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
}  // namespace

void CrLfLine::FromBelow(uint8_t byte) {
  bool dropped = afterCr_ && byte == kLf;
  afterCr_ = byte == kCr;
  if (!dropped) Deliver(byte);
}

}  // namespace pc
