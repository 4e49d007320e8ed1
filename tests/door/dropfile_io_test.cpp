// Lines and items of text drop files, and the replacement that never leaves a broken file.
#include "door/core/dropfile_io.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "door/core/door_state.h"
#include "door/core/dropfiles.h"
#include "platform/machine/dos.h"
#include "tests/door/dropfile_support.h"

namespace {

TEST(DropLines, LineEndsOfEveryKind) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  for (const Case& c : std::vector<Case>{
           {"CR LF", "a\r\nb\r\n", {"a", "b"}},
           {"LF alone", "a\nb\n", {"a", "b"}},
           {"CR alone", "a\rb\r", {"a", "b"}},
           {"mixed, last line without its end", "a\r\nb\nc", {"a", "b", "c"}},
           {"empty lines count", "a\r\n\r\n\nb\r\n", {"a", "", "", "b"}},
           {"empty file", "", {}},
       }) {
    SCOPED_TRACE(c.what);
    DropLines f(c.bytes);
    ASSERT_EQ(f.Count(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(f.Line(i + 1), c.lines[i]);
    EXPECT_EQ(f.Line(c.lines.size() + 1), "") << "past the end reads nothing";
    EXPECT_EQ(f.Line(0), "");
  }
}

TEST(DropLines, ItemsEndAtACommaAfterLeadingBlanks) {
  DropLines f("  COM1:\r\nDOE, JANE\r\n 2400 BAUD\r\n\r\n   \r\n");
  EXPECT_EQ(f.Item(1), "COM1:");
  EXPECT_EQ(f.Item(2), "DOE");
  EXPECT_EQ(f.Line(2), "DOE, JANE");
  EXPECT_EQ(f.Item(4), "");
  EXPECT_EQ(f.Item(5), "");
  EXPECT_EQ(f.Item(9), "");
}

TEST(DropInt32, RoundsAndHoldsAtTheLimits) {
  EXPECT_EQ(DropInt32(2400), 2400);
  EXPECT_EQ(DropInt32(2.5), 2);
  EXPECT_EQ(DropInt32(3.5), 4);
  EXPECT_EQ(DropInt32(1e12), INT32_MAX);
  EXPECT_EQ(DropInt32(-1e12), INT32_MIN);
  EXPECT_EQ(DropInt32(std::nan("")), 0);
}

class DropFileReplace : public DropFileTest {
 protected:
  std::vector<std::string> DirEntries() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir()))
      names.push_back(e.path().filename().string());
    return names;
  }

  // Runs body in a child process and returns its exit status.
  static int InChild(void (*body)()) {
    pid_t pid = fork();
    if (pid == 0) {
      body();
      _exit(100);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  void ReadFixtureDoorSys() {
    Install("DOOR.SYS", Fixture("DOOR.SYS"), "DOORSYS");
    ASSERT_EQ(ExitCodeOf([] { ReadDoorSys("", ""); }), -1);
  }
};

TEST_F(DropFileReplace, WriterKilledBeforeTheRenameLeavesTheOldFile) {
  ReadFixtureDoorSys();
  std::string old = Installed();
  int status = InChild([] {
    SetReplaceHook([](const std::string& temp) {
      // The new contents are complete on the disk; the crash comes before the rename.
      _exit(pc::DosFileExists(temp) ? 7 : 8);
    });
    try {
      WriteDoorSys();
    } catch (...) {
      _exit(9);
    }
  });
  EXPECT_EQ(status, 7);
  EXPECT_EQ(Installed(), old);
}

TEST_F(DropFileReplace, FullDiskLeavesTheOldFileAndNoTemporary) {
  ReadFixtureDoorSys();
  std::string old = Installed();
  int status = InChild([] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {40, 40};
    setrlimit(RLIMIT_FSIZE, &small);
    try {
      WriteDoorSys();
    } catch (const pc::RuntimeError& e) {
      _exit(e.number() == pc::kErrDiskFull ? 0 : 2);
    }
    _exit(1);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Installed(), old);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"DOOR.SYS"});
}

TEST_F(DropFileReplace, PermissionsAndSymbolicLinkAreKept) {
  ReadFixtureDoorSys();
  std::string real = Dir() + "/real.sys";
  ASSERT_EQ(rename(door.dropFilePath.c_str(), real.c_str()), 0);
  ASSERT_EQ(symlink("real.sys", door.dropFilePath.c_str()), 0);
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);

  WriteDoorSys();

  struct stat link {
  }, target{};
  ASSERT_EQ(lstat(door.dropFilePath.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(stat(real.c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 07777, 0640u);
  EXPECT_EQ(DropLines(Installed()).Count(), 52u);
  EXPECT_EQ(DirEntries().size(), 2u) << "no temporary file is left behind";
}

}  // namespace
