// Opening the caller's serial line from the drop file's speed and the command-line switches.
#include "door/core/open_line.h"

#include <memory>

#include "door/core/door_state.h"
#include "drivers/serial/com.h"
#include "platform/lines/line_config.h"
#include "tests/support/door/door_fixture.h"
#include "tests/support/platform/sim_serial.h"

namespace {

class OpenLineTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    ComReset();
    serial_ = std::make_unique<test::SimSerial>();
    DefineWindows();
    MakeLocalCaller();
    door.comPort = 1;
    door.baudRate = 2400;
    door.dataBits = 8;
    door.clearMode = 1;
  }
  void TearDown() override {
    ComReset();
    serial_.reset();
    DoorFixture::TearDown();
  }
  // The exit code when the open ended the program, -1 when it returned.
  int Open(const std::string& irq = "", const std::string& addr = "") {
    return ExitCodeOf([&] { OpenCommPort(irq, addr); });
  }
  static bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (RowText(row).find(text) != std::string::npos) return true;
    return false;
  }
  static int16_t OpenedBaud(int16_t port = 1) {
    int16_t baud = 0, parity = 0, stop = 0, data = 0, err = 0;
    ComGetSettings(port, baud, parity, stop, data, err);
    return err == 0 ? baud : err;
  }
  pc::SimLine line4_;
  std::unique_ptr<test::SimSerial> serial_;
};

TEST_F(OpenLineTest, DropFileSpeedsBecomeDriverCodes) {
  struct Case {
    int32_t baud;
    int16_t code;
  };
  for (Case c : {Case{2400, 2400}, Case{19200, 19200}, Case{38400, -384}, Case{57600, -576},
                 Case{115200, -1152}}) {
    door.baudRate = c.baud;
    EXPECT_EQ(Open(), -1) << c.baud;
    EXPECT_EQ(OpenedBaud(), c.code) << c.baud;
    int16_t err = 0;
    ComClose(1, err);
  }
  EXPECT_EQ(serial_->uart1->Peek().dll, 12);  // closed again: the 9600 found at the open
  int16_t err = 0;
  ComOpen(1, 2400, 0, 1, 8, err);
  EXPECT_TRUE(WaitsForCts(serial_->com1)) << "the open turns CTS flow control on";
}

// An ANSI caller's screen is cleared with the ANSI sequences (terminals that take a form feed
// for a line feed clear too); a plain-text caller keeps the form feed.
TEST_F(OpenLineTest, ClearModeFollowsTheCallersGraphics) {
  for (float graphics : {0.0f, 1.0f, 2.0f}) {
    door.graphicsMode = graphics;
    door.clearMode = 5;
    EXPECT_EQ(Open(), -1);
    EXPECT_EQ(door.clearMode, graphics == 0 ? 0 : 1) << graphics;
    int16_t err = 0;
    ComClose(1, err);
  }
}

TEST_F(OpenLineTest, SpeedWithoutADivisorEndsWithTheDriversError) {
  door.baudRate = 76800;
  EXPECT_EQ(Open(), kExitStartupFailed);
  EXPECT_TRUE(ScreenShows("Error -2 opening comm port"));
  EXPECT_EQ(OpenedBaud(), -7);
}

TEST_F(OpenLineTest, LockedSpeedReplacesTheCallersSpeed) {
  door.lockedBaud = 19200;
  door.baudRate = 2400;
  EXPECT_EQ(Open(), -1);
  EXPECT_EQ(OpenedBaud(), 19200);
  EXPECT_EQ(door.baudRate, 19200);
}

TEST_F(OpenLineTest, IrqAndAddressTogetherConfigureThePortFirst) {
  pc::FitUart(0x2E8, 5, &line4_);
  door.comPort = 4;
  EXPECT_EQ(Open("IRQ=5", "ADDR=&H2E8"), -1);
  uint16_t base = 0;
  int16_t irq = 0, err = 0;
  ComGetPortConfig(4, base, irq, err);
  EXPECT_EQ(base, 744);
  EXPECT_EQ(irq, 5);
  EXPECT_EQ(OpenedBaud(4), 2400);
  line4_.Feed("k");
  test::SimSerial::Settle();
  int16_t count = 0;
  ComInputCount(4, count, err);
  EXPECT_EQ(count, 1);  // IRQ 5 was hooked
}

TEST_F(OpenLineTest, OneOverrideAloneIsIgnored) {
  EXPECT_EQ(Open("IRQ=5", ""), -1);
  uint16_t base = 0;
  int16_t irq = 0, err = 0;
  ComGetPortConfig(1, base, irq, err);
  EXPECT_EQ(base, 0x3F8);
  EXPECT_EQ(irq, 4);
}

TEST_F(OpenLineTest, RefusedOverrideEndsTheProgram) {
  EXPECT_EQ(Open("IRQ=16", "ADDR=&H2E8"), kExitStartupFailed);
  EXPECT_TRUE(ScreenShows("Not able to set new IRQ and Address"));
  EXPECT_EQ(OpenedBaud(), -7);
}

TEST_F(OpenLineTest, DataBitsChooseTheCharacterFormat) {
  door.dataBits = 7;
  EXPECT_EQ(Open(), -1);
  int16_t baud = 0, parity = 0, stop = 0, data = 0, err = 0;
  ComGetSettings(1, baud, parity, stop, data, err);
  EXPECT_EQ(parity, 2);
  EXPECT_EQ(data, 7);
  EXPECT_EQ(stop, 1);
  ComClose(1, err);
  door.dataBits = 9;
  EXPECT_EQ(Open(), kExitStartupFailed);
  EXPECT_TRUE(ScreenShows("Error -4 opening comm port"));
}

TEST_F(OpenLineTest, LineControlWrappersActOnlyForARemoteCaller) {
  EXPECT_EQ(Open(), -1);
  SetDtr(0);
  EXPECT_FALSE(serial_->com1.dtr);
  SetRts(0);
  EXPECT_FALSE(serial_->com1.rts);
  SetDtr(1);
  SetRts(1);
  EXPECT_TRUE(serial_->com1.dtr && serial_->com1.rts);
  SetCtsFlow(0);
  EXPECT_FALSE(WaitsForCts(serial_->com1));
  serial_->com1.Feed("junk");
  test::SimSerial::Settle();
  PurgePortBuffers();
  int16_t count = -1, err = 0;
  ComInputCount(1, count, err);
  EXPECT_EQ(count, 0);
  door.baudRate = 1;
  SetCtsFlow(1);
  SetDtr(0);
  EXPECT_FALSE(WaitsForCts(serial_->com1)) << "a local caller's wrappers leave the port alone";
  EXPECT_TRUE(serial_->com1.dtr);
}

}  // namespace
