#include "app/session.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "app/app_state.h"
#include "app/browse.h"
#include "door/core/door_state.h"
#include "drivers/screen/win.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "tests/app/main_fixture.h"
#include "tests/support/platform/wake_log.h"

namespace {

class SessionTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    MakeLocalCaller();
  }
  // A step that fails with error 53 the first `failures` times it runs.
  static auto FailingStep(int& runs, int failures) {
    return [&runs, failures] {
      ++runs;
      if (runs <= failures) throw pc::RuntimeError(pc::kErrFileNotFound, "VOXA4.ANS");
    };
  }
};

TEST_F(SessionTest, ValidKeyPosFindsTheKeyOrLeavesPosForAnEmptyKey) {
  app.validKeys = "\rHJMDN";
  struct Case {
    std::string key;
    float before, after;
  } cases[] = {{"\r", 9, 1}, {"J", 0, 3}, {"N", 0, 6}, {"X", 4, 0}, {"", 4, 4}, {"h", 2, 0}};
  for (const Case& c : cases) {
    float pos = c.before;
    ValidKeyPos(c.key, pos);
    EXPECT_EQ(pos, c.after) << c.key;
  }
}

TEST_F(SessionTest, PollKeyReadsTheLocalKeyboardForALocalCaller) {
  door.lastInput = "2";
  EXPECT_EQ(PollKey(), "");
  Type("n");
  EXPECT_EQ(PollKey(), "n") << "keys come back as typed";
  EXPECT_EQ(door.lastInput, "2") << "a poll leaves the last answer alone";

  // A BBS that writes a local caller into a drop file of its own type.
  app.localKeys = false;
  door.dropFileType = "DOORSYS";
  Type("d");
  EXPECT_EQ(PollKey(), "d");
}

TEST_F(SessionTest, FlushKeysDropsEverythingWaiting) {
  Type("NNNM");
  FlushKeys();
  EXPECT_EQ(PollKey(), "");
}

TEST_F(SessionTest, NewScreenForAPlainCallerDrawsADoubleLine) {
  app.ansiAtStart = 0;
  door.graphicsMode = 0;
  NewScreen();
  EXPECT_EQ(Screen(), "\n" + std::string(79, static_cast<char>(205)));
}

TEST_F(SessionTest, AStepThatFailsOnceIsRetriedWithoutAMessage) {
  int runs = 0;
  Trapped(kAppLocation, FailingStep(runs, 1));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(app.lastErrorLocation, 1070);
  EXPECT_EQ(Screen(), "");

  // Failures at two different locations are each retried.
  runs = 0;
  Trapped(200, FailingStep(runs, 1));
  EXPECT_EQ(runs, 2);
  runs = 0;
  Trapped(kAppLocation, FailingStep(runs, 1));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Screen(), "");
}

TEST_F(SessionTest, ASecondFailureAtTheSameLocationEndsTheDoor) {
  int runs = 0;
  bool shown = false;
  Watch("Internal Error 53 at 1070,  Closing Door", shown);
  int code = ExitCodeOf([&] { Trapped(kAppLocation, FailingStep(runs, 2)); });
  EXPECT_EQ(code, kExitInternalError);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(shown);
}

TEST_F(SessionTest, AfterASuccessfulRetryTheNextFailureThereIsFatalAtOnce) {
  int runs = 0;
  Trapped(kAppLocation, FailingStep(runs, 1));
  int later = 0;
  EXPECT_EQ(ExitCodeOf([&] { Trapped(kAppLocation, FailingStep(later, 1)); }), kExitInternalError);
  EXPECT_EQ(later, 1);
}

// A failure inside the key routine of the ad screen reports the routines' location, not the
// step that called it; its retry acts on the key as typed, once.
TEST_F(SessionTest, AFailureInsideTheAdKeyRoutineIsRetriedAtTheRoutinesLocation) {
  app.matchCount = 3;
  for (int k = 1; k <= 3; ++k) app.matchList[k] = 100 * k;
  app.currentPos = 2;
  auto failAtTheNextSafePoint = [this] {
    Script().ScriptPump::When([] { return true; }, [] { throw std::bad_alloc(); });
  };
  failAtTheNextSafePoint();
  std::string key = "M";
  Trapped(930, [&] { HandleAdKey(key); });
  EXPECT_EQ(app.lastErrorLocation, 1070);
  EXPECT_EQ(app.markedCount, 1);
  EXPECT_EQ(app.matchList[2], -200);
  EXPECT_EQ(app.currentPos, 2);

  app.lastErrorLocation = 0;
  failAtTheNextSafePoint();
  failAtTheNextSafePoint();
  bool shown = false;
  Watch("Internal Error 7 at 1070,  Closing Door", shown);
  EXPECT_EQ(ExitCodeOf([&] { Trapped(930, [&] { HandleAdKey(key); }); }), kExitInternalError);
  EXPECT_TRUE(shown);
}

TEST_F(SessionTest, RunTimeFailuresGetTheirClassicNumbers) {
  int runs = 0;
  auto outOfMemory = [&] {
    if (++runs < 3) throw std::bad_alloc();
  };
  bool shown = false;
  Watch("Internal Error 7 at 910,", shown);
  EXPECT_EQ(ExitCodeOf([&] { Trapped(910, outOfMemory); }), kExitInternalError);
  EXPECT_TRUE(shown);
}

TEST_F(SessionTest, TheFatalWaitEndsAfterTenSecondsOrAtAKey) {
  struct Case {
    int hour, minute;
    double second;
    const char* key;
    double waited;  // seconds the clock moved, at least
    double limit;   // and below
  } cases[] = {
      {12, 0, 0, "", 10, 11},
      // The deadline lies past midnight.
      {23, 59, 55, "", 10, 11},
      {12, 0, 0, "q", 0, 1},
  };
  for (const Case& c : cases) {
    SetTime(c.hour, c.minute, c.second);
    app.lastErrorLocation = 500;
    Type(c.key);
    bool shown = false;
    Watch("Internal Error 76 at 500,", shown);
    double start = Clock().MonotonicMs() / 1000.0;
    int code = ExitCodeOf([] { ErrorTrap(500, pc::kErrPathNotFound); });
    double waited = Clock().MonotonicMs() / 1000.0 - start;
    EXPECT_EQ(code, kExitInternalError);
    // The closing message of the door itself takes a few seconds of its own.
    EXPECT_GE(waited, c.waited) << c.hour << ":" << c.minute;
    EXPECT_LT(waited, c.limit + 5) << c.hour << ":" << c.minute;
    EXPECT_TRUE(shown);
  }
}

TEST_F(SessionTest, TheFatalWaitSleepsUntilItsTenSeconds) {
  SetTime(12, 0, 0);
  app.lastErrorLocation = 500;
  WakeLog log;
  int64_t start = int64_t(Clock().MonotonicMs());
  EXPECT_EQ(ExitCodeOf([] { ErrorTrap(500, pc::kErrPathNotFound); }), kExitInternalError);
  // Ten seconds for the message, then the seconds of the door's goodbye.
  EXPECT_EQ(log.WakesAfter(start), (std::vector<int64_t>{10000, 11000, 12000, 13000}));
}

}  // namespace
