#include "door/io/carrier.h"

#include "door/core/door_state.h"
#include "drivers/screen/win.h"
#include "tests/support/door_fixture.h"

namespace {

class CarrierTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    DefineWindows();
    MakeLocalCaller();
    SetTime(12, 34);
    door.endMinute = 12 * 60 + 50;
  }
  static void Home() {
    int16_t err = 0;
    WinClear(1, err);
  }
};

TEST_F(CarrierTest, CarrierLossExitShowsMessageAndEndsLocal) {
  door.baudRate = 2400;
  door.comPort = 1;
  door.dropFileType = "LOCAL";
  Home();
  int code = ExitCodeOf([] { CarrierLostExit(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(door.baudRate, 1);  // the goodbye went to the local screen only
  EXPECT_EQ(RowText(2, 1, 18), "Carrier Dropped...");
  EXPECT_EQ(AttrAt(2, 1), 0x0C);
}

}  // namespace
