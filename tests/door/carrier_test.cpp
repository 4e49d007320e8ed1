#include "door/io/carrier.h"

#include "door/core/door_state.h"
#include "tests/support/door/door_fixture.h"

namespace {

using CarrierTest = DoorFixture;

TEST_F(CarrierTest, CarrierLossExitShowsMessageAndEndsLocal) {
  DefineWindows();
  MakeLocalCaller();
  SetTime(12, 34);
  door.endMinute = 12 * 60 + 50;
  door.baudRate = 2400;
  door.comPort = 1;
  door.dropFileType = "LOCAL";
  int code = ExitCodeOf([] { CarrierLostExit(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(door.baudRate, 1);  // the goodbye went to the local screen only
  EXPECT_EQ(RowText(2, 1, 18), "Carrier Dropped...");
  EXPECT_EQ(AttrAt(2, 1), 0x0C);
}

}  // namespace
