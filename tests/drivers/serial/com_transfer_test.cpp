// Bytes through the rings: sending, receiving, flow control and the error counters.
#include "platform/devices/memory.h"
#include "platform/lines/line.h"
#include "tests/drivers/serial/com_fixture.h"

namespace {

TEST_F(ComTest, SentTextReachesTheLineAndIsCounted) {
  OpenCom1();
  EXPECT_EQ(Send("HELLO"), 0);
  EXPECT_EQ(Line1().Output(), "HELLO");
  EXPECT_EQ(Send(""), 0);
  uint16_t sent = 0, pending = 9;
  int16_t err = 0;
  ComOutputStatus(1, sent, pending, err);
  EXPECT_EQ(sent, 5);
  EXPECT_EQ(pending, 0);
  ComOutputStatus(1, sent, pending, err);
  EXPECT_EQ(sent, 0);
}

TEST_F(ComTest, HeldTransmitterFillsTheRingAndRefusesMoreWhole) {
  OpenCom1();
  int16_t err = 0;
  ComCtsFlowOn(1, err);
  Line1().cts = false;
  Settle();
  EXPECT_EQ(Send(std::string(8192, 'x')), 0);
  EXPECT_EQ(Pending(), 8192);
  EXPECT_EQ(Send("y"), -8);
  EXPECT_EQ(Pending(), 8192);
  EXPECT_EQ(Send(""), 0);
  EXPECT_EQ(Line1().Output(), "");
  // CTS rising raises a modem-status interrupt and the ring drains.
  Line1().cts = true;
  Settle();
  EXPECT_EQ(Line1().Output(), std::string(8192, 'x'));
  EXPECT_EQ(Pending(), 0);
}

TEST_F(ComTest, TextBiggerThanTheFreeSpaceIsNotSplit) {
  OpenCom1();
  int16_t err = 0;
  ComHoldOn(1, err);
  EXPECT_EQ(Send(std::string(8000, 'a')), 0);
  EXPECT_EQ(Send(std::string(193, 'b')), -8);
  EXPECT_EQ(Send(std::string(192, 'b')), 0);
  ComHoldOff(1, err);
  Tick(2);
  EXPECT_EQ(Line1().Output().size(), 8192u);
}

// Queued text goes into the ring in pieces, up to its end and on from its start.
TEST_F(ComTest, TextAcrossTheRingsEndArrivesInOrder) {
  OpenCom1();
  int16_t err = 0;
  EXPECT_EQ(Send(std::string(5000, 'a')), 0);
  Line1().TakeOutput();
  ComHoldOn(1, err);
  std::string text;
  for (int i = 0; i < 8192; ++i) text += char(i % 251);
  EXPECT_EQ(Send(text), 0);
  EXPECT_EQ(Pending(), 8192);
  ComHoldOff(1, err);
  Tick(2);
  EXPECT_EQ(Line1().Output(), text);
}

// A ring starts again at its beginning only once it is empty: one that never empties still runs
// on across its end, each byte once and in order, and its free space stays the size less the count.
TEST_F(ComTest, RingsThatNeverEmptyWrapAndKeepTheirOrder) {
  OpenCom1();
  int16_t err = 0;
  ComSetPacingTicks(1, 1, err);  // one byte a tick: the ring drains only as far as the test ticks
  std::string first(5000, 'a'), second;
  for (int i = 0; i < 8191; ++i) second += char(i % 251);
  EXPECT_EQ(Send(first), 0);
  while (Pending() > 1) Tick();
  ASSERT_EQ(Pending(), 1);
  EXPECT_EQ(Send(second + "!"), -8);  // 8,193 bytes with the one left: refused whole
  EXPECT_EQ(Send(second), 0);
  EXPECT_EQ(Pending(), 8192);
  ComSetPacingTicks(1, 0, err);
  Tick(2);
  EXPECT_TRUE(Line1().Output() == first + second);
  EXPECT_EQ(Pending(), 0);

  Line1().Feed(std::string(5000, 'r'));
  Settle();
  EXPECT_EQ(ComRead(1, 1024, err).size(), 1024u);
  for (int i = 0; i < 3; ++i) ComRead(1, 1024, err);
  EXPECT_EQ(ComRead(1, 903, err).size(), 903u);
  EXPECT_EQ(InputCount(), 1);
  Line1().Feed(second);
  Settle();
  EXPECT_EQ(InputCount(), 8192);
  int16_t pos = 0;
  ComFindInInput(1, char(250), pos, err);
  EXPECT_EQ(pos, 1 + 250 + 1);  // across the ring's end
  std::string got;
  while (InputCount() > 0) got += ComRead(1, 1024, err);
  EXPECT_TRUE(got == "r" + second);
  // Emptied, then filled whole again from its beginning.
  Line1().Feed(std::string(8193, 'z'));
  Settle();
  EXPECT_EQ(InputCount(), 8192);
  EXPECT_EQ(ComRead(1, 1024, err), std::string(1024, 'z'));
}

TEST_F(ComTest, ReadTakesAtMostMaxAnd1024) {
  OpenCom1();
  Line1().Feed(std::string(300, 'r'));
  Settle();
  int16_t err = 0;
  EXPECT_EQ(ComRead(1, 255, err).size(), 255u);
  EXPECT_EQ(InputCount(), 45);
  EXPECT_EQ(ComRead(1, 0, err), "");
  EXPECT_EQ(InputCount(), 45);
  ComFlushInput(1, err);
  EXPECT_EQ(InputCount(), 0);

  std::string sent;
  for (int i = 0; i < 2000; ++i) sent += char('A' + i % 26);
  Line1().Feed(sent);
  Settle();
  std::string got = ComRead(1, 5000, err);
  EXPECT_EQ(got, sent.substr(0, 1024));
  EXPECT_EQ(InputCount(), 2000 - 1024);
  int16_t pos = 0;
  ComFindInInput(1, 'A', pos, err);
  EXPECT_EQ(pos, 1 + (26 - 1024 % 26) % 26);
  ComFindInInput(1, '!', pos, err);
  EXPECT_EQ(pos, 0);
  std::string into(2000, '.');
  int16_t count = 0;
  ComReadInto(1, into, count, err);
  EXPECT_EQ(count, 2000 - 1024);
  EXPECT_EQ(into.size(), 2000u);
  EXPECT_EQ(into.substr(0, 976), sent.substr(1024));
}

TEST_F(ComTest, FullReceiveRingDropsAndCountsOverrun) {
  OpenCom1();
  Line1().Feed(std::string(8193, 'z'));
  Settle();
  EXPECT_EQ(InputCount(), 8192);
  int16_t breaks, framing, parity, overrun, err;
  ComErrorCounts(1, breaks, framing, parity, overrun, err);
  EXPECT_EQ(overrun, 1);
  ComErrorCounts(1, breaks, framing, parity, overrun, err);
  EXPECT_EQ(overrun, 0);
}

TEST_F(ComTest, LineErrorsAreCountedAndBreaksDebounced) {
  OpenCom1();
  Line1().FeedWithErrors('a', pc::kLineErrFraming | pc::kLineErrParity);
  Settle();
  int16_t breaks, framing, parity, overrun, err;
  ComErrorCounts(1, breaks, framing, parity, overrun, err);
  EXPECT_EQ(framing, 1);
  EXPECT_EQ(parity, 1);
  // A break reported on every tick for twelve ticks counts once per three ticks (at the
  // ticks 3, 6 and 9 after the framing error).
  for (int t = 0; t < 12; ++t) {
    Line1().FeedWithErrors(0, pc::kLineErrBreak);
    Settle();
    Tick();
  }
  ComErrorCounts(1, breaks, framing, parity, overrun, err);
  EXPECT_EQ(breaks, 3);
}

TEST_F(ComTest, XoffPausesOutputUntilXonAndNeitherIsStored) {
  OpenCom1();
  int16_t err = 0;
  ComXonXoffOn(1, err);
  Line1().Feed("\x13");
  Settle();
  EXPECT_EQ(Send("AB"), 0);
  Line1().Feed("junk");
  Tick(3);
  EXPECT_EQ(Line1().Output(), "");
  Line1().Feed("\x11");
  Settle();
  Tick(2);
  EXPECT_EQ(Line1().Output(), "AB");
  EXPECT_EQ(InputCount(), 0);
  Line1().Feed("ok");
  Settle();
  EXPECT_EQ(InputCount(), 2);
}

TEST_F(ComTest, XoffPauseEndsAfterItsTimeout) {
  OpenCom1();
  int16_t err = 0;
  ComXonXoffOn(1, err);
  Line1().Feed("\x13");
  Settle();
  Send("late");
  Tick(540);
  EXPECT_EQ(Line1().Output(), "");
  Tick(8);
  EXPECT_EQ(Line1().Output(), "late");
}

TEST_F(ComTest, UnderCtsFlowXoffDoesNotPauseOutputButStillDiscardsInput) {
  OpenCom1();
  int16_t err = 0;
  ComXonXoffOn(1, err);
  ComCtsFlowOn(1, err);
  ComHoldOn(1, err);  // not looked at under CTS flow either
  Line1().Feed(
      "\x13"
      "abc");
  Settle();
  EXPECT_EQ(Send("out"), 0);
  EXPECT_EQ(Line1().Output(), "out");
  EXPECT_EQ(InputCount(), 0);
}

TEST_F(ComTest, PacingSendsOneBytePerPause) {
  OpenCom1();
  int16_t err = 0;
  ComSetPacingTicks(1, 2, err);
  Send("ABC");
  EXPECT_EQ(Line1().Output(), "A");
  Tick();
  EXPECT_EQ(Line1().Output(), "A");
  Tick();
  EXPECT_EQ(Line1().Output(), "AB");
  Tick(2);
  EXPECT_EQ(Line1().Output(), "ABC");

  struct Case {
    int16_t tenths;
    int16_t ticks;
  };
  for (Case c : {Case{5, 9}, Case{3, 5}, Case{25, 46}, Case{10, 18}, Case{0, 0}}) {
    ComSetPacingTenths(1, c.tenths, err);
    int16_t ticks = -1, setting = -1;
    ComGetPacingTicks(1, ticks, err);
    ComGetPacingSetting(1, setting, err);
    EXPECT_EQ(ticks, c.ticks) << c.tenths;
    EXPECT_EQ(setting, c.tenths);
  }
}

TEST_F(ComTest, ModemBitsFollowTheLine) {
  OpenCom1();
  int16_t dcd, ri, dsr, cts, ddcd, teri, ddsr, dcts, err;
  ComModemBits(1, dcd, ri, dsr, cts, ddcd, teri, ddsr, dcts, err);
  EXPECT_EQ(dcd, 1);
  EXPECT_EQ(cts, 1);
  Line1().carrier = false;
  Settle();
  ComModemBits(1, dcd, ri, dsr, cts, ddcd, teri, ddsr, dcts, err);
  EXPECT_EQ(dcd, 0);
  EXPECT_EQ(ddcd, 1);  // the service read MSR with the change flag still set
  int16_t lsr = 0, msr = 0;
  ComStatusBytes(1, lsr, msr, err);
  EXPECT_EQ(msr & 0x80, 0);
  EXPECT_EQ(lsr & 0x20, 0x20);
}

TEST_F(ComTest, SuspendedPortIsNotServicedUntilResumed) {
  OpenCom1();
  int16_t err = 0, flag = 0;
  ComSuspend(1, err);
  ComIsSuspended(1, flag, err);
  EXPECT_EQ(flag, 1);
  Line1().Feed("k");
  Send("s");
  Tick(3);
  EXPECT_EQ(InputCount(), 0);
  EXPECT_EQ(Line1().Output(), "");
  ComResume(1, err);
  Tick();
  EXPECT_EQ(InputCount(), 1);
  EXPECT_EQ(Line1().Output(), "s");
}

TEST_F(ComTest, ClosedPortStillSendsWhatIsLeftOnWatchdogKicks) {
  OpenCom1();
  int16_t err = 0;
  ComHoldOn(1, err);
  Send("bye");
  ComClose(1, err);
  ComHoldOff(1, err);
  Tick(2);
  EXPECT_FALSE(Line1().Output().empty());
}

}  // namespace

namespace {

TEST_F(ComTest, BlocksMoveBetweenMemoryAndTheRings) {
  OpenCom1();
  const uint16_t seg = 0x2000;
  for (int i = 0; i < 5; ++i) pc::PokeByte(seg, uint16_t(0x10 + i), uint8_t('v' + i));
  int16_t err = 1;
  ComSendBlock(1, seg, 0x10, 5, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Line1().Output(), "vwxyz");
  ComSendBlock(1, seg, 0x10, 0, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Line1().Output(), "vwxyz");

  Line1().Feed("block");
  Settle();
  int16_t count = 0;
  ComReadInto(1, 3, seg, 0x100, count, err);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(pc::PeekByte(seg, 0x100), 'b');
  EXPECT_EQ(pc::PeekByte(seg, 0x102), 'o');
  EXPECT_EQ(InputCount(), 2);
}

}  // namespace
