// The 8259 pair: masks, priorities, end of interrupt and the cascade.
#include "platform/devices/pic.h"

#include <memory>

#include "platform/devices/ports.h"
#include "tests/platform/platform_fixture.h"

namespace {

class PicTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    pic_ = std::make_unique<pc::Pic>();  // after the reset, which empties the bus
  }
  void TearDown() override {
    pic_.reset();
    PlatformTest::TearDown();
  }
  std::unique_ptr<pc::Pic> pic_;
};

TEST_F(PicTest, MasksAreReadAndWrittenAtTheirPorts) {
  EXPECT_EQ(pc::inb(0x21), pc::kPicMasterPowerOnMask);
  EXPECT_EQ(pc::inb(0xA1), pc::kPicSlavePowerOnMask);
  pc::outb(0x21, 0xEF);
  EXPECT_EQ(pc::inb(0x21), 0xEF);
}

TEST_F(PicTest, MaskedRequestWaitsAndHigherPriorityGoesFirst) {
  pc::outb(0x21, 0xFF & ~0x18);  // IRQ 3 and 4 enabled
  pic_->Pulse(4);
  pic_->Pulse(3);
  pic_->Pulse(5);  // masked
  EXPECT_EQ(pic_->Acknowledge(), 0x0B);
  EXPECT_EQ(pic_->Acknowledge(), -1);  // IRQ 4 waits for the end of IRQ 3
  pc::outb(0x20, pc::kPicEoi);
  EXPECT_EQ(pic_->Acknowledge(), 0x0C);
  pc::outb(0x20, pc::kPicEoi);
  EXPECT_EQ(pic_->Acknowledge(), -1);
  pc::outb(0x21, 0xFF & ~0x20);
  EXPECT_EQ(pic_->Acknowledge(), 0x0D);
}

TEST_F(PicTest, SlaveRequestsComeThroughTheCascade) {
  pc::outb(0xA1, 0xFB);  // IRQ 10
  pic_->Pulse(10);
  pc::outb(0x21, 0xFF);
  EXPECT_EQ(pic_->Acknowledge(), -1);  // cascade masked
  pc::outb(0x21, 0xFB);
  EXPECT_EQ(pic_->Acknowledge(), 0x72);
  EXPECT_EQ(pic_->Master().isr, 0x04);
  EXPECT_EQ(pic_->Slave().isr, 0x04);
  pc::outb(0xA0, pc::kPicEoi);
  pc::outb(0x20, pc::kPicEoi);
  EXPECT_EQ(pic_->Master().isr, 0);
  EXPECT_EQ(pic_->Slave().isr, 0);
}

TEST_F(PicTest, SharedLineLatchesOnlyOnTheRisingEdge) {
  int a = 0, b = 0;
  pc::outb(0x21, 0xEF);
  pic_->SetRequest(4, &a, true);
  pic_->SetRequest(4, &b, true);
  EXPECT_EQ(pic_->Acknowledge(), 0x0C);
  pc::outb(0x20, pc::kPicEoi);
  EXPECT_EQ(pic_->Acknowledge(), -1);  // still high, no new edge
  pic_->SetRequest(4, &a, false);
  pic_->SetRequest(4, &b, false);
  pic_->SetRequest(4, &b, true);
  EXPECT_EQ(pic_->Acknowledge(), 0x0C);
}

// A UART alone on its line raises and drops it for every byte; another line meanwhile keeps
// edges of its own.
TEST_F(PicTest, LineOfOneDeviceLatchesOnceWhileHeldAndAgainAfterItFell) {
  int uart = 0, other = 0;
  pc::outb(0x21, 0xE7);  // IRQ 3 and 4 unmasked
  pic_->SetRequest(4, &uart, true);
  pic_->SetRequest(4, &uart, true);  // already high: no edge
  EXPECT_EQ(pic_->Acknowledge(), 0x0C);
  pc::outb(0x20, pc::kPicEoi);
  EXPECT_EQ(pic_->Acknowledge(), -1);
  pic_->SetRequest(3, &other, true);
  EXPECT_EQ(pic_->Acknowledge(), 0x0B);
  pc::outb(0x20, pc::kPicEoi);
  pic_->SetRequest(4, &uart, false);
  pic_->SetRequest(4, &uart, true);
  EXPECT_EQ(pic_->Acknowledge(), 0x0C);
  pc::outb(0x20, pc::kPicEoi);
  pic_->SetRequest(3, &other, false);
  pic_->SetRequest(4, &uart, false);
  pic_->SetRequest(4, &uart, true);
  EXPECT_EQ(pic_->Acknowledge(), 0x0C);
}

TEST_F(PicTest, InitialisationSetsTheVectorBase) {
  pc::outb(0x20, 0x11);
  pc::outb(0x21, 0x50);
  pc::outb(0x21, 0x04);
  pc::outb(0x21, 0x01);
  pc::outb(0x21, 0xFE);
  pic_->Pulse(0);
  EXPECT_EQ(pic_->Acknowledge(), 0x50);
}

// The safe points ask the controller only while its output is high: it must rise with every
// request that can be taken and stay up while one waits behind an interrupt in service; a
// masked one may raise it until the next acknowledgement finds nothing to take.
TEST_F(PicTest, OutputToTheProcessorFollowsRequestsMasksAndInitialisation) {
  EXPECT_FALSE(pic_->Requesting());
  pc::outb(0x21, 0xFF);
  pic_->Pulse(4);  // masked
  EXPECT_EQ(pic_->Acknowledge(), -1);
  EXPECT_FALSE(pic_->Requesting());
  pc::outb(0x21, 0xEF);
  EXPECT_TRUE(pic_->Requesting());
  pic_->Pulse(3);  // masked, behind IRQ 4
  EXPECT_EQ(pic_->Acknowledge(), 0x0C);
  EXPECT_FALSE(pic_->Requesting());
  pc::outb(0x21, 0xE7);
  EXPECT_TRUE(pic_->Requesting());
  EXPECT_EQ(pic_->Acknowledge(), 0x0B);  // higher than the one in service
  pic_->Pulse(4);
  EXPECT_EQ(pic_->Acknowledge(), -1);  // waits for the end of IRQ 3 and 4
  EXPECT_TRUE(pic_->Requesting());
  pc::outb(0x20, pc::kPicEoi);
  pc::outb(0x20, pc::kPicEoi);
  EXPECT_EQ(pic_->Acknowledge(), 0x0C);
  pc::outb(0x20, pc::kPicEoi);
  // The slave's request goes up through the cascade, whichever mask is opened last.
  pc::outb(0xA1, 0xFB);
  pc::outb(0x21, 0xFF);
  pic_->Pulse(10);
  EXPECT_TRUE(pic_->Requesting());
  EXPECT_EQ(pic_->Acknowledge(), -1);
  pc::outb(0x21, 0xFB);
  EXPECT_EQ(pic_->Acknowledge(), 0x72);
  EXPECT_FALSE(pic_->Requesting());
  // Initialisation clears the requests.
  pic_->Pulse(10);
  EXPECT_TRUE(pic_->Requesting());
  pc::outb(0xA0, 0x11);
  EXPECT_FALSE(pic_->Requesting());
}

// A request that waited behind a mask or an interrupt in service is delivered at the first
// safe point after the mask opens or the end of interrupt, never skipped.
TEST_F(PicTest, ARequestHeldBackIsDeliveredAtTheSafePointAfterItMayGo) {
  struct Counter {
    static void Count(void* ctx, pc::Regs&) { ++*static_cast<int*>(ctx); }
  };
  int irq3 = 0, irq4 = 0;
  pc::SetVector(0x0B, {&Counter::Count, &irq3});
  pc::SetVector(0x0C, {&Counter::Count, &irq4});
  pc::SetInterruptSource(pic_.get());
  pc::outb(0x21, 0xFF);
  pic_->Pulse(4);
  pc::SafePoint();
  EXPECT_EQ(irq4, 0);
  pc::outb(0x21, 0xEF);  // the port access is a safe point before the write
  EXPECT_EQ(irq4, 0);
  pc::SafePoint();
  EXPECT_EQ(irq4, 1);  // no end of interrupt yet: IRQ 4 stays in service
  pic_->Pulse(4);
  pc::SafePoint();
  EXPECT_EQ(irq4, 1);
  pc::outb(0x21, 0xE7);
  pic_->Pulse(3);
  pc::SafePoint();
  EXPECT_EQ(irq3, 1);
  pc::outb(0x20, pc::kPicEoi);  // ends IRQ 3: IRQ 4's second request still waits
  pc::SafePoint();
  EXPECT_EQ(irq4, 1);
  pc::outb(0x20, pc::kPicEoi);
  pc::SafePoint();
  EXPECT_EQ(irq4, 2);
  pc::SetInterruptSource(nullptr);
}

}  // namespace
