// What a caller on the serial line receives from the output routines, and how carrier loss and
// a stalled line end them.
#include <string>

#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/io/output.h"
#include "door/io/screen.h"
#include "tests/door/input_fixture.h"

namespace {

class RemoteOutputTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    MakeRemoteCaller();
    door.boardName = "GOLDEN BBS";
    Received();
  }
};

TEST_F(RemoteOutputTest, CodesBecomeSequencesForAnsiCallersOnly) {
  struct {
    float graphics;
    const char* text;
    const char* sent;
  } cases[] = {
      {1, "@X1FHi", "\x1b[1;37;44mHi"},
      {1, "@X0E@XbB@XiI@XnN", "\x1b[1;33;40m\x1b[5mB\x1b[7mI\x1b[0mN"},
      {1, "A@@B@NOSUCH@C", "ABC"},
      {1, "To @BOARDNAME@!", "To GOLDEN BBS!"},
      {0, "@X1FHi", "Hi"},
      {0, "@X0E@XbB@XiI@XnN", "BIN"},
      {2, "@X07x", "\x1b[0;37;40mx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    door.graphicsMode = c.graphics;
    ClearScreenForTest();
    EmitText(c.text);
    EXPECT_EQ(Received(), c.sent);
    // The local window shows what the caller sees.
    EXPECT_EQ(Screen(), StripCodes(c.text));
  }
}

TEST_F(RemoteOutputTest, DoorPrintSendsColourTextBellAndLineEnds) {
  door.currentBack = 1;
  DoorPrint("Hello", 1, 2, 14);
  EXPECT_EQ(Received(), "\x1b[1;33;44mHello\a\r\n\r\n");
  DoorPrint("again", 0, 0, -5);
  EXPECT_EQ(Received(), "again");
}

TEST_F(RemoteOutputTest, ClearScreenByClearMode) {
  door.currentFore = 7;
  door.currentBack = 0;
  door.clearMode = 1;
  ClearScreen();
  EXPECT_EQ(Received(), "\x1b[0;37;40m\x1b[H\x1b[2J");
  door.clearMode = 0;
  ClearScreen();
  EXPECT_EQ(Received(), "\f");
}

TEST_F(RemoteOutputTest, CursorToSendsTheRowAsGivenAndEraseRubsOut) {
  float row = 25, col = 1;
  CursorTo(row, col);
  EXPECT_EQ(Received(), "\x1b[25;1f");
  EXPECT_EQ(row, 23);
  LocalLocate(1, 4);
  EraseToColumn(2);
  EXPECT_EQ(Received(), "\b \b\b \b");
}

TEST_F(RemoteOutputTest, TextLongerThanTheTransmitWindowArrivesWhole) {
  std::string big(10000, 'x');
  SendToCaller(big);
  EXPECT_EQ(Received(), big);
}

TEST_F(RemoteOutputTest, CarrierLostDuringTextFinishesLocallyThenExits) {
  ClearScreenForTest();
  Line().carrier = false;
  EXPECT_EQ(ExitCodeOf([] { EmitText("THE WHOLE TEXT"); }), 0);
  std::string screen = Screen();
  EXPECT_EQ(screen.find("THE WHOLE TEXT\nCarrier Dropped..."), 0u) << screen;
  EXPECT_EQ(door.baudRate, 1);
}

// A far end that stops reading fills the transmit ring; the wait for room must still end when
// the carrier goes.
TEST_F(RemoteOutputTest, WaitForRoomEndsOnCarrierLoss) {
  Line().accepting = false;
  SendToCaller(std::string(8000, 'x'));
  AfterSeconds(2, [this] { Line().carrier = false; });
  EXPECT_EQ(ExitCodeOf([] { SendToCaller(std::string(500, 'y')); }), 0);
  EXPECT_NE(Screen().find("Carrier Dropped..."), std::string::npos) << Screen();
  EXPECT_EQ(door.baudRate, 1);
}

TEST_F(RemoteOutputTest, WaitOutputDrainedEndsOnCarrierLoss) {
  Line().accepting = false;
  SendToCaller("stuck");
  AfterSeconds(2, [this] { Line().carrier = false; });
  EXPECT_EQ(ExitCodeOf([] { WaitOutputDrained(); }), 0);
  EXPECT_NE(Screen().find("Carrier Dropped..."), std::string::npos) << Screen();
}

}  // namespace
