// Telnet on a socket line: the caller's client negotiates options and escapes byte 255; the
// door above sees and sends plain bytes. The door echoes what the caller types, so the line
// offers to echo (the client then stops echoing itself), to suppress go-ahead (character at a
// time) and binary in both directions (8-bit code page 437 text).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/lines/line_layer.h"

namespace pc {

constexpr uint8_t kTelnetIac = 255;
constexpr uint8_t kTelnetDont = 254;
constexpr uint8_t kTelnetDo = 253;
constexpr uint8_t kTelnetWont = 252;
constexpr uint8_t kTelnetWill = 251;
constexpr uint8_t kTelnetSb = 250;
constexpr uint8_t kTelnetSe = 240;

constexpr uint8_t kTelnetOptBinary = 0;
constexpr uint8_t kTelnetOptEcho = 1;
constexpr uint8_t kTelnetOptSga = 3;

class TelnetLine : public LineLayer {
 public:
  explicit TelnetLine(Line& below) : LineLayer(below) {}

  // Sends the offers as soon as the line is first used, before the door's first byte.
  void Activate() override;
  void Put(uint8_t byte) override;

  // What the two sides agreed on so far (for tests and the sysop's curiosity).
  bool WeDo(uint8_t option) const { return us_[option].on; }
  bool TheyDo(uint8_t option) const { return them_[option].on; }

 private:
  enum class State { Data, AfterCr, Command, Option, Sub, SubCommand };
  // One side of one option: agreed on, and whether our own request is still unanswered.
  struct Side {
    bool on = false;
    bool asked = false;
  };

  void FromBelow(uint8_t byte) override;
  void Negotiate(uint8_t verb, uint8_t option);
  void Ask(uint8_t verb, uint8_t option);
  void Send(uint8_t verb, uint8_t option);
  static bool WeOffer(uint8_t option);
  static bool WeAccept(uint8_t option);

  State state_ = State::Data;
  uint8_t verb_ = 0;
  size_t subLength_ = 0;
  bool activated_ = false;
  std::array<Side, 256> us_{}, them_{};
};

}  // namespace pc
