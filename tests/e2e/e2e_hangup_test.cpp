// A BBS hanging up on a door: SIGHUP or SIGTERM to the running door, which must leave the
// orderly way within five seconds (goodbye pauses included), write its drop file back and
// end with exit code 0.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/platform/door_runner.h"

namespace {

// The door runner's child: the one process whose parent is this test.
pid_t DoorPid() {
  pid_t found = -1;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  while (dirent* e = readdir(proc)) {
    pid_t pid = pid_t(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid())
      found = pid;
  }
  closedir(proc);
  return found;
}

struct timespec ModTime(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

class HangupTest : public ::testing::TestWithParam<int> {};

TEST_P(HangupTest, DoorLeavesInOrderWithinFiveSeconds) {
  DoorRunner door;
  door.WriteFile("DOOR.SYS", DoorRunner::DoorSys("JANE CALLER", true, 45));
  door.UseDropFile("DOOR.SYS");
  door.Start({"DOOR.CFG"});
  ASSERT_TRUE(door.WaitForSent("Welcome, Jane!", 1)) << door.ScreenText() << door.ErrorOutput();
  pid_t pid = DoorPid();
  ASSERT_GT(pid, 0);
  std::string drop = door.Dir() + "/DOOR.SYS";
  struct timespec before = ModTime(drop);

  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(pid, GetParam()), 0);
  int code = door.WaitForExit(10);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(code, 0) << door.ErrorOutput();
  EXPECT_LT(seconds, 5.0);
  struct timespec after = ModTime(drop);
  EXPECT_TRUE(after.tv_sec != before.tv_sec || after.tv_nsec != before.tv_nsec)
      << "the drop file was not written back";
  EXPECT_EQ(door.ReadFile("DOOR.SYS").substr(0, 5), "COM1:");
}

INSTANTIATE_TEST_SUITE_P(Signals, HangupTest, ::testing::Values(SIGHUP, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGHUP ? "Hup" : "Term");
                         });

}  // namespace
