// The UART model at port level, written and read the way a program does.
#include "platform/devices/uart.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>

#include "platform/devices/pic.h"
#include "platform/devices/ports.h"
#include "platform/lines/line_config.h"
#include "platform/lines/line_crlf.h"
#include "platform/lines/line_fd.h"
#include "platform/lines/line_sim.h"
#include "platform/lines/line_telnet.h"
#include "tests/platform/platform_fixture.h"

namespace {

constexpr uint16_t kBase = 0x3F8;
constexpr uint16_t kIer = kBase + 1, kIir = kBase + 2, kLcr = kBase + 3, kMcr = kBase + 4;
constexpr uint16_t kLsr = kBase + 5, kMsr = kBase + 6;

class UartTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    pc::RemoveSerialHardware();
    pc::FitBareSerialHardware();
    pc::FitUart(kBase, 4, &line_);
  }
  void TearDown() override {
    pc::RemoveSerialHardware();
    PlatformTest::TearDown();
  }
  static bool Irq4Requested() { return pc::MachinePic().Master().irr & 0x10; }
  // A handler at the vector that counts its calls and ends the interrupt at the master.
  static void CountAt(uint8_t vector, int& count) {
    pc::SetVector(vector, {[](void* ctx, pc::Regs&) {
                             ++*static_cast<int*>(ctx);
                             pc::outb(pc::kPortPicMasterCommand, pc::kPicEoi);
                           },
                           &count});
  }
  pc::SimLine line_;
};

TEST_F(UartTest, EmptyBusReadsFFAndAFittedUartAnswers) {
  EXPECT_EQ(pc::inb(0x2E8 + 5), 0xFF);
  EXPECT_EQ(pc::inb(kLsr), pc::kLsrThre | pc::kLsrTemt);
  EXPECT_FALSE(line_.activated);  // looking for a UART does not use the line
}

TEST_F(UartTest, DivisorLatchAndLineControlSetTheLineFormat) {
  pc::outb(kLcr, 0x80 | 0x1A);
  pc::outb(kBase, 3);
  pc::outb(kIer, 0);
  EXPECT_EQ(line_.formatChanges, 0);  // nothing while the latch is open
  pc::outb(kLcr, 0x1A);
  EXPECT_EQ(line_.format, (pc::LineFormat{38400, 7, pc::Parity::Even, 1}));
  pc::outb(kLcr, 0x80);
  EXPECT_EQ(pc::inb(kBase), 3);
  EXPECT_EQ(pc::inb(kIer), 0);
}

TEST_F(UartTest, InterruptIdentificationFollowsPriorityAndAcknowledgement) {
  pc::outb(kLcr, 0x03);
  pc::outb(kMcr, pc::kMcrDtr | pc::kMcrRts | pc::kMcrOut2);
  pc::inb(kMsr);
  pc::outb(kIer, 0x0F);
  EXPECT_EQ(pc::inb(kIir), pc::kIirTransmitEmpty);  // enabling THRE raises it at once
  EXPECT_EQ(pc::inb(kIir), pc::kIirNonePending);    // and reading IIR acknowledged it
  line_.FeedWithErrors('x', pc::kLineErrFraming);
  line_.Feed("y");
  EXPECT_EQ(pc::inb(kIir), pc::kIirLineStatus);
  EXPECT_EQ(pc::inb(kLsr) & (pc::kLsrFraming | pc::kLsrDataReady),
            pc::kLsrFraming | pc::kLsrDataReady);
  EXPECT_EQ(pc::inb(kLsr) & pc::kLsrFraming, 0);  // reading LSR cleared it
  EXPECT_EQ(pc::inb(kIir), pc::kIirReceived);
  EXPECT_EQ(pc::inb(kBase), 'x');
  EXPECT_EQ(pc::inb(kBase), 'y');
  EXPECT_EQ(pc::inb(kIir), pc::kIirNonePending);
  line_.carrier = false;
  EXPECT_EQ(pc::inb(kIir), pc::kIirModemStatus);
  EXPECT_EQ(pc::inb(kMsr) & (pc::kMsrDcd | pc::kMsrDeltaDcd), pc::kMsrDeltaDcd);
  EXPECT_EQ(pc::inb(kMsr) & pc::kMsrDeltas, 0);
  EXPECT_EQ(pc::inb(kIir), pc::kIirNonePending);
}

TEST_F(UartTest, Out2GatesTheInterruptLine) {
  pc::outb(kMcr, pc::kMcrDtr);  // OUT2 off
  pc::outb(kIer, pc::kIerReceived);
  line_.Feed("a");
  pc::inb(kLsr);
  EXPECT_FALSE(Irq4Requested());
  pc::outb(kMcr, pc::kMcrDtr | pc::kMcrOut2);
  EXPECT_TRUE(Irq4Requested());
}

// Reading LSR or MSR clears its cause and drops the UART's interrupt output, so a second UART
// on the same IRQ raises a new edge of the shared line, which is delivered.
TEST_F(UartTest, StatusReadThatClearsTheCauseDropsTheSharedLine) {
  constexpr uint16_t kOther = 0x3E8;
  pc::SimLine other;
  pc::FitUart(kOther, 4, &other);
  struct Case {
    const char* name;
    uint8_t ier;
    uint16_t statusPort;
    std::function<void(pc::SimLine&)> cause;
  };
  const Case cases[] = {
      {"line status", pc::kIerLineStatus, kLsr,
       [](pc::SimLine& line) { line.FeedWithErrors('a', pc::kLineErrParity); }},
      {"modem status", pc::kIerModemStatus, kMsr, [](pc::SimLine& line) { line.carrier = false; }},
  };
  int delivered = 0;
  CountAt(0x0C, delivered);
  pc::inb(kMsr);
  pc::inb(kOther + 6);
  pc::outb(kOther + 1, pc::kIerReceived);
  pc::outb(pc::kPortPicMasterMask, uint8_t(pc::inb(pc::kPortPicMasterMask) & ~0x10));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::outb(kIer, c.ier);
    delivered = 0;
    c.cause(line_);
    pc::SafePoint();
    EXPECT_EQ(delivered, 1);
    pc::inb(c.statusPort);
    other.Feed("b");
    pc::SafePoint();
    EXPECT_EQ(delivered, 2);
    pc::inb(kOther);
  }
}

// Between register accesses the safe points pass over a UART whose line has not moved since
// its last service: whatever moves the line, or a hang-up signal, is still seen at the next one.
TEST_F(UartTest, ASafePointAfterQuietOnesSeesWhatMovedTheLine) {
  int delivered = 0;
  CountAt(0x0C, delivered);
  pc::outb(kIer, pc::kIerReceived | pc::kIerModemStatus);
  pc::outb(pc::kPortPicMasterMask, uint8_t(pc::inb(pc::kPortPicMasterMask) & ~0x10));
  pc::inb(kMsr);
  const struct {
    const char* what;
    std::function<void(pc::SimLine&)> cause;
    uint16_t clear;  // the register read that ends the request
  } cases[] = {
      {"carrier dropped", [](pc::SimLine& line) { line.carrier = false; }, kMsr},
      {"carrier back", [](pc::SimLine& line) { line.carrier = true; }, kMsr},
      {"a byte came", [](pc::SimLine& line) { line.Feed("x"); }, kBase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 4; ++i) {
      pc::NoteMainLineNews();  // busy: no idle wait
      pc::SafePoint();
    }
    delivered = 0;
    c.cause(line_);
    pc::NoteMainLineNews();
    pc::SafePoint();
    EXPECT_EQ(delivered, 1);
    pc::inb(c.clear);
  }
}

TEST_F(UartTest, AHangupSignalIsSeenAtTheSafePointAfterQuietOnes) {
  pc::InstallSignalHandlers();
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  constexpr uint16_t kOther = 0x2F8;
  {
    pc::FdLine line(s[0], s[0]);
    pc::FitUart(kOther, 3, &line);
    int delivered = 0;
    CountAt(0x0B, delivered);
    EXPECT_TRUE(pc::inb(kOther + 6) & pc::kMsrDcd);  // the carrier's rise at the first use
    pc::outb(kOther + 1, pc::kIerModemStatus);
    pc::outb(pc::kPortPicMasterMask, uint8_t(pc::inb(pc::kPortPicMasterMask) & ~0x08));
    for (int i = 0; i < 4; ++i) {
      pc::NoteMainLineNews();
      pc::SafePoint();
    }
    EXPECT_EQ(delivered, 0);
    raise(SIGHUP);
    pc::NoteMainLineNews();
    pc::SafePoint();
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(pc::inb(kOther + 6) & pc::kMsrDcd);
    pc::RemoveSerialHardware();
  }
  pc::ResetSignals();
  close(s[0]);
  close(s[1]);
}

TEST_F(UartTest, HeldByteStaysInTheHoldingRegisterUntilTheLineTakesIt) {
  line_.accepting = false;
  pc::outb(kBase, 'h');
  EXPECT_EQ(pc::inb(kLsr) & pc::kLsrThre, 0);
  EXPECT_EQ(line_.Output(), "");
  line_.accepting = true;
  EXPECT_EQ(pc::inb(kLsr) & pc::kLsrThre, pc::kLsrThre);
  EXPECT_EQ(line_.Output(), "h");
}

TEST_F(UartTest, LoopbackAndFifoControl) {
  pc::outb(kMcr, pc::kMcrLoop | pc::kMcrRts);
  EXPECT_EQ(pc::inb(kMsr) & (pc::kMsrCts | pc::kMsrDcd), pc::kMsrCts);
  pc::outb(kBase, 'L');
  EXPECT_EQ(pc::inb(kBase), 'L');
  EXPECT_EQ(line_.Output(), "");
  pc::outb(kIir, 0xC1);
  EXPECT_EQ(pc::inb(kIir) & 0xC0, 0xC0);
  pc::outb(kIir, 0);
  EXPECT_EQ(pc::inb(kIir) & 0xC0, 0);
}

// A line that takes a few bytes and then stops, as a descriptor line does when its buffer
// fills: it moves its count then (line.h), so a UART that sends without asking sees it.
class FillingLine : public pc::SimLine {
 public:
  explicit FillingLine(size_t room) : room_(room) {}
  void Put(uint8_t byte) override {
    SimLine::Put(byte);
    if (Output().size() >= room_) accepting = false;
  }

 private:
  size_t room_;
};

// The driver's pass for each byte, as the service makes it: MSR, LSR, THR, IIR. Every byte
// raises the request again, the status reads between bytes see the holding register empty,
// and the byte the line has no room for stays in the UART until the line takes it.
TEST_F(UartTest, BytesInARowEachRaiseTheRequestAndStopWhereTheLineFills) {
  pc::RemoveSerialHardware();
  pc::FitBareSerialHardware();
  FillingLine line(3);
  pc::FitUart(kBase, 4, &line);
  int delivered = 0;
  CountAt(0x0C, delivered);
  pc::outb(kMcr, pc::kMcrDtr | pc::kMcrRts | pc::kMcrOut2);
  pc::inb(kMsr);  // the inputs' first changes
  pc::outb(kIer, pc::kIerTransmitEmpty);
  EXPECT_EQ(pc::inb(kIir), pc::kIirTransmitEmpty);
  pc::outb(pc::kPortPicMasterMask, uint8_t(pc::inb(pc::kPortPicMasterMask) & ~0x10));
  pc::SafePoint();  // the request that enabling THRE raised
  delivered = 0;
  const std::string bytes = "abcde";
  for (size_t i = 0; i < bytes.size(); ++i) {
    SCOPED_TRACE(i);
    uint8_t msr = pc::inb(kMsr);
    EXPECT_EQ(msr & pc::kMsrDeltas, 0);
    bool room = i < 3;
    EXPECT_EQ(pc::inb(kLsr) & pc::kLsrThre, i <= 3 ? pc::kLsrThre : 0);
    if (i > 3) break;
    pc::outb(kBase, uint8_t(bytes[i]));
    EXPECT_EQ(line.Output(), bytes.substr(0, std::min<size_t>(i + 1, 3)));
    EXPECT_EQ(pc::inb(kLsr) & pc::kLsrThre, room ? pc::kLsrThre : 0);
    EXPECT_EQ(pc::inb(kIir), room ? pc::kIirTransmitEmpty : pc::kIirNonePending);
    EXPECT_EQ(pc::inb(kIir), pc::kIirNonePending);
    pc::SafePoint();
    EXPECT_EQ(delivered, int(std::min<size_t>(i + 1, 3)));
  }
  line.accepting = true;
  EXPECT_EQ(pc::inb(kLsr) & pc::kLsrThre, pc::kLsrThre);
  EXPECT_EQ(line.Output(), "abcd");
  EXPECT_EQ(pc::inb(kIir), pc::kIirTransmitEmpty);
  pc::SafePoint();
  EXPECT_EQ(delivered, 4);
}

// Bytes in a row with the THRE interrupt off, or with OUT2 off, raise no request; the line
// still gets them, and with OUT2 off IIR still names THRE.
TEST_F(UartTest, BytesInARowRaiseNoRequestWhileTheirInterruptIsOffOrGated) {
  struct Case {
    const char* name;
    uint8_t ier, mcr, iir;
  };
  const Case cases[] = {
      {"THRE interrupt off", pc::kIerReceived, pc::kMcrDtr | pc::kMcrRts | pc::kMcrOut2,
       pc::kIirNonePending},
      {"OUT2 off", pc::kIerTransmitEmpty, pc::kMcrDtr | pc::kMcrRts, pc::kIirTransmitEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    line_.TakeOutput();
    pc::outb(kMcr, c.mcr);
    pc::outb(kIer, c.ier);
    pc::inb(kIir);
    pc::inb(kMsr);
    ASSERT_FALSE(Irq4Requested());
    for (char ch : std::string("xyz")) {
      pc::inb(kMsr);
      pc::inb(kLsr);
      pc::outb(kBase, uint8_t(ch));
      EXPECT_FALSE(Irq4Requested());
      EXPECT_EQ(pc::inb(kIir), c.iir);
    }
    EXPECT_EQ(line_.Output(), "xyz");
  }
}

// Bytes going out one after another, then loopback: the next byte comes back in the receive
// register and never reaches the line, and after loopback the line gets bytes again.
TEST_F(UartTest, LoopbackBetweenBytesSentKeepsTheByteFromTheLine) {
  pc::outb(kMcr, pc::kMcrDtr | pc::kMcrRts | pc::kMcrOut2);
  pc::outb(kBase, '1');
  pc::outb(kBase, '2');
  pc::outb(kMcr, pc::kMcrLoop | pc::kMcrRts);
  pc::outb(kBase, 'L');
  EXPECT_EQ(pc::inb(kLsr) & (pc::kLsrDataReady | pc::kLsrThre), pc::kLsrDataReady | pc::kLsrThre);
  EXPECT_EQ(pc::inb(kBase), 'L');
  pc::outb(kMcr, pc::kMcrDtr | pc::kMcrRts | pc::kMcrOut2);
  pc::outb(kBase, '3');
  EXPECT_EQ(pc::inb(kLsr) & pc::kLsrDataReady, 0);
  EXPECT_EQ(line_.Output(), "123");
}

// Bytes in a row through layers: the CR LF layer leaves output alone, so the UART hands them
// to the line below it; the telnet layer still doubles every 255.
TEST_F(UartTest, BytesInARowThroughLayersAreTranslatedOnlyWhereTheLayerDoes) {
  const std::string sent = "ab\xff\xff\r\n";
  struct Case {
    const char* name;
    bool telnet;
    std::string out;
  };
  const Case cases[] = {{"cr lf", false, sent}, {"telnet", true, "ab\xff\xff\xff\xff\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::RemoveSerialHardware();
    pc::FitBareSerialHardware();
    pc::SimLine below;
    pc::CrLfLine crlf(below);
    pc::TelnetLine telnet(below);
    pc::FitUart(kBase, 4, c.telnet ? static_cast<pc::Line*>(&telnet) : &crlf);
    pc::outb(kMcr, pc::kMcrDtr | pc::kMcrRts | pc::kMcrOut2);
    below.TakeOutput();  // the telnet offers
    for (char ch : sent) {
      pc::inb(kMsr);
      EXPECT_EQ(pc::inb(kLsr) & pc::kLsrThre, pc::kLsrThre);
      pc::outb(kBase, uint8_t(ch));
      pc::inb(kIir);
    }
    EXPECT_EQ(below.Output(), c.out);
    pc::RemoveSerialHardware();
  }
}

TEST_F(UartTest, ModemControlReachesTheLine) {
  pc::outb(kMcr, pc::kMcrRts);
  EXPECT_FALSE(line_.dtr);
  EXPECT_TRUE(line_.rts);
}

}  // namespace
