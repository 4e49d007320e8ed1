#include "platform/lines/line_telnet.h"

namespace pc {

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kNul = 0;
// Subnegotiation is never asked for; a client that opens one and never closes it would
// otherwise swallow every key after it.
constexpr size_t kSubLimit = 512;

}  // namespace

bool TelnetLine::WeOffer(uint8_t option) {
  return option == kTelnetOptBinary || option == kTelnetOptEcho || option == kTelnetOptSga;
}

// The client's own echo is refused: the door echoes every key itself.
bool TelnetLine::WeAccept(uint8_t option) {
  return option == kTelnetOptBinary || option == kTelnetOptSga;
}

void TelnetLine::Activate() {
  LineLayer::Activate();
  if (activated_) return;
  activated_ = true;
  Ask(kTelnetWill, kTelnetOptEcho);
  Ask(kTelnetWill, kTelnetOptSga);
  Ask(kTelnetWill, kTelnetOptBinary);
  Ask(kTelnetDo, kTelnetOptBinary);
}

void TelnetLine::Put(uint8_t byte) {
  if (byte == kTelnetIac) Below().Put(kTelnetIac);
  Below().Put(byte);
}

// A client that floods requests without reading gets no answers once the line is full, so
// the answers cannot pile up without end.
void TelnetLine::Send(uint8_t verb, uint8_t option) {
  if (!Below().CanAccept()) return;
  Below().Put(kTelnetIac);
  Below().Put(verb);
  Below().Put(option);
}

void TelnetLine::Ask(uint8_t verb, uint8_t option) {
  Side& side = verb == kTelnetWill ? us_[option] : them_[option];
  if (side.on || side.asked) return;
  side.asked = true;
  Send(verb, option);
}

// Answers only what changes an option's state, so two sides never loop on each other's
// answers: an agreement that was asked for is not acknowledged again.
void TelnetLine::Negotiate(uint8_t verb, uint8_t option) {
  bool theirSide = verb == kTelnetWill || verb == kTelnetWont;
  bool wanted = theirSide ? WeAccept(option) : WeOffer(option);
  bool enable = verb == kTelnetWill || verb == kTelnetDo;
  Side& side = theirSide ? them_[option] : us_[option];
  uint8_t yes = theirSide ? kTelnetDo : kTelnetWill;
  uint8_t no = theirSide ? kTelnetDont : kTelnetWont;
  if (enable) {
    if (!wanted) {
      Send(no, option);
      return;
    }
    bool answered = side.asked;
    side.asked = false;
    if (side.on) return;
    side.on = true;
    if (!answered) Send(yes, option);
    return;
  }
  bool was = side.on;
  side.on = false;
  side.asked = false;
  if (was) Send(no, option);
}

void TelnetLine::FromBelow(uint8_t byte) {
  switch (state_) {
    case State::AfterCr:
      state_ = State::Data;
      // CR NUL and CR LF are the client's way of sending a bare CR.
      if (byte == kNul || byte == kLf) return;
      FromBelow(byte);
      return;
    case State::Data:
      if (byte == kTelnetIac) {
        state_ = State::Command;
        return;
      }
      Deliver(byte);
      if (byte == kCr) state_ = State::AfterCr;
      return;
    case State::Command:
      state_ = State::Data;
      if (byte == kTelnetIac) {
        Deliver(byte);
      } else if (byte >= kTelnetWill && byte <= kTelnetDont) {
        verb_ = byte;
        state_ = State::Option;
      } else if (byte == kTelnetSb) {
        subLength_ = 0;
        state_ = State::Sub;
      }
      // Go-ahead, no-operation, are-you-there and the rest carry nothing for the door.
      return;
    case State::Option:
      state_ = State::Data;
      Negotiate(verb_, byte);
      return;
    case State::Sub:
      if (byte == kTelnetIac) state_ = State::SubCommand;
      if (++subLength_ > kSubLimit) state_ = State::Data;
      return;
    case State::SubCommand:
      state_ = byte == kTelnetSe ? State::Data : State::Sub;
      return;
  }
}

}  // namespace pc
