// The real door against the faults of a sysop's machine: a drop file that cannot be written
// back after the caller hung up, hang-up signals at the first moment and in local mode, and a
// door killed while it replaces its drop file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/platform/door_runner.h"
#include "tests/support/platform/installation.h"

namespace {

const char kDropDir[] = "drop";

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  return bool(out);
}

void WriteIdMap(const char* file, const std::string& text) {
  int fd = open(file, O_WRONLY);
  if (fd < 0) return;
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

// Mounts of this test's own, which the door inherits: as root directly, otherwise inside a
// user namespace that maps the same user. False where the machine allows neither.
bool OwnMounts() {
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteIdMap("/proc/self/setgroups", "deny");
    WriteIdMap("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    WriteIdMap("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  }
  return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// arm64 has only the *at forms of link and rename.
#if defined(SYS_link) && defined(SYS_rename)
const std::vector<long> kLinkCalls{SYS_link, SYS_linkat};
const std::vector<long> kRenameCalls{SYS_rename, SYS_renameat, SYS_renameat2};
#else
const std::vector<long> kLinkCalls{SYS_linkat};
const std::vector<long> kRenameCalls{SYS_renameat, SYS_renameat2};
#endif

// Kills the process at the first of these system calls, before it runs.
void KillAt(std::vector<long> calls) {
  std::vector<sock_filter> prog;
  prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)));
  for (long nr : calls) {
    prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(nr), 0, 1));
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog fprog{static_cast<unsigned short>(prog.size()), prog.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog) != 0)
    _exit(125);
}

// A remote caller on COM1 whose DOOR.SYS lies in drop/.
class FaultDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    drop_ = door_.Dir() + "/" + kDropDir;
    ASSERT_EQ(mkdir(drop_.c_str(), 0755), 0);
    old_ = DoorRunner::DoorSys("JANE CALLER", true, 45);
    door_.UseDropFile(std::string(kDropDir) + "/DOOR.SYS");
  }
  void TearDown() override {
    if (mounted_) umount2(drop_.c_str(), MNT_DETACH);
  }
  std::string DropPath() const { return drop_ + "/DOOR.SYS"; }
  void WriteDrop() { ASSERT_TRUE(WriteText(DropPath(), old_)); }
  // A small file system in drop/ holding the drop file.
  bool MountSmallDisk() {
    if (!OwnMounts()) return false;
    if (mount("tmpfs", drop_.c_str(), "tmpfs", 0, "size=16k,mode=755") != 0) return false;
    mounted_ = true;
    return WriteText(DropPath(), old_);
  }
  void FillDisk() {
    int fd = open((drop_ + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
  }
  void StartAndWelcome() {
    door_.Start({"DOOR.CFG"});
    ASSERT_TRUE(door_.WaitForSent("Welcome, Jane!", 1))
        << door_.ScreenText() << door_.ErrorOutput();
  }
  // Copies of the drop file beside it (the console socket lives there too).
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const std::string& n : Entries(drop_))
      if (n.rfind(".DOOR.SYS", 0) == 0) found.push_back(n);
    return found;
  }
  // The BBS started the door with the signal blocked: it waits from the first moment.
  void StartWithSignalWaiting(const std::vector<std::string>& args, int sig) {
    sigset_t set, before;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &before);
    door_.Start(args);
    kill(door_.Pid(), sig);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }

  DoorRunner door_;
  std::string drop_;
  std::string old_;
  bool mounted_ = false;
};

enum class Fault { FullDisk, ReadOnly, SizeLimit };

class WriteBackAfterHangup : public FaultDoor, public ::testing::WithParamInterface<Fault> {};

TEST_P(WriteBackAfterHangup, IsReportedAndTheDoorEndsWithTheOldFileAndNoTemporary) {
  const char* reason = nullptr;
  switch (GetParam()) {
    case Fault::FullDisk:
      if (!MountSmallDisk()) GTEST_SKIP() << "no mounts of its own on this machine";
      FillDisk();
      reason = "No space left on device";
      break;
    case Fault::ReadOnly:
      if (!MountSmallDisk()) GTEST_SKIP() << "no mounts of its own on this machine";
      ASSERT_EQ(mount(nullptr, drop_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=16k"), 0);
      reason = "Read-only file system";
      break;
    case Fault::SizeLimit:
      // Standard error is a file too: the message is cut off at the limit, so only the
      // outcome is checked.
      WriteDrop();
      door_.SetChildSetup([] {
        struct rlimit small = {16, 16};
        setrlimit(RLIMIT_FSIZE, &small);
      });
      break;
  }
  StartAndWelcome();
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(door_.Pid(), SIGHUP), 0);
  int code = door_.WaitForExit(10);
  EXPECT_LT(Since(start), 5.0);
  EXPECT_EQ(code, 2) << door_.ErrorOutput();  // the door failed while closing
  std::ifstream in(DropPath(), std::ios::binary);
  std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, old_);
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  if (reason) {
    std::string err = door_.ErrorOutput();
    EXPECT_NE(err.find("The drop file was not written back"), std::string::npos) << err;
    std::string log = door_.ReadFile("voxa.log");
    EXPECT_NE(log.find(" end: carrier lost; The drop file was not written back: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string(reason) + ", exit code 2\n"), std::string::npos) << log;
    EXPECT_NE(err.find("DOOR.SYS"), std::string::npos) << err;
    EXPECT_NE(err.find(reason), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteBackAfterHangup,
                         ::testing::Values(Fault::FullDisk, Fault::ReadOnly, Fault::SizeLimit),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           switch (info.param) {
                             case Fault::FullDisk:
                               return "FullDisk";
                             case Fault::ReadOnly:
                               return "ReadOnly";
                             default:
                               return "SizeLimit";
                           }
                         });

// With the caller still there the failure is the application's: it tells the caller.
TEST_F(FaultDoor, WriteBackFailingWhileTheCallerIsThereIsAnInternalError) {
  WriteDrop();
  door_.SetChildSetup([] {
    struct rlimit small = {16, 16};
    setrlimit(RLIMIT_FSIZE, &small);
  });
  StartAndWelcome();
  ASSERT_TRUE(door_.WaitForText("Press [ANY KEY] to continue:")) << door_.ScreenText();
  door_.Type(" ");
  ASSERT_TRUE(door_.WaitForText("Choose an Option")) << door_.ScreenText();
  door_.Type("3\r");
  ASSERT_TRUE(door_.WaitForText("Internal Error 61 at")) << door_.ScreenText();
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(door_.Pid(), SIGHUP), 0);
  EXPECT_EQ(door_.WaitForExit(10), 2);
  EXPECT_LT(Since(start), 5.0);
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// The trap's own closing fails (Voxa.cfg missing, the drop file cannot be written back): the
// door ends by itself with the internal error's status instead of trapping its closing again,
// and the log's end line says both.
TEST_F(FaultDoor, AFailureWhileTheTrapClosesEndsTheDoor) {
  if (!MountSmallDisk()) GTEST_SKIP() << "no mounts of its own on this machine";
  ASSERT_EQ(mount(nullptr, drop_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=16k"), 0);
  door_.RemoveFile("Voxa.cfg");
  door_.Start({"DOOR.CFG"});
  ASSERT_TRUE(door_.WaitForText("Internal Error 53 at 1070,  Closing Door"))
      << door_.ScreenText() << door_.ErrorOutput();
  door_.Type(" ");
  EXPECT_EQ(door_.WaitForExit(15), 2) << door_.ScreenText() << door_.ErrorOutput();
  EXPECT_EQ(door_.CountSent("Internal Error"), 1);
  std::string err = door_.ErrorOutput();
  EXPECT_NE(err.find("The drop file was not written back"), std::string::npos) << err;
  std::string log = door_.ReadFile("voxa.log");
  size_t end = log.find(" end: internal error 53 at 1070: ");
  ASSERT_NE(end, std::string::npos) << log;
  EXPECT_NE(log.find("; The drop file was not written back: ", end), std::string::npos) << log;
  EXPECT_NE(log.find("Read-only file system, exit code 2\n", end), std::string::npos) << log;
  std::ifstream in(DropPath(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            old_);
}

// Too few file handles for the door: the soft limit is raised when the hard one allows, and
// otherwise the door says so at start, before it touches the drop file.
TEST_F(FaultDoor, TooFewFileHandlesRaiseTheLimitOrAreSaidAtStart) {
  struct {
    rlim_t soft, hard;
    int code;
  } cases[] = {{8, 8, 1}, {8, 4096, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hard);
    WriteDrop();
    door_.RemoveFile("voxa.log");
    door_.SetChildSetup([c] {
      // Only the three standard descriptors, as a BBS hands them over: what the limit leaves
      // does not depend on what the test runner holds open.
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      struct rlimit few = {c.soft, c.hard};
      setrlimit(RLIMIT_NOFILE, &few);
    });
    door_.Start({"DOOR.CFG"});
    if (c.code == 0) {
      ASSERT_TRUE(door_.WaitForText("Press [ANY KEY] to continue:"))
          << door_.ScreenText() << door_.ErrorOutput();
      ASSERT_EQ(kill(door_.Pid(), SIGHUP), 0);
      EXPECT_EQ(door_.WaitForExit(10), 0) << door_.ErrorOutput();
      EXPECT_EQ(door_.ErrorOutput(), "");
      continue;
    }
    EXPECT_EQ(door_.WaitForExit(10), 1);
    std::string err = door_.ErrorOutput();
    EXPECT_NE(err.find("Too few file handles: the door needs 10 free, the limit of 8 leaves "),
              std::string::npos)
        << err;
    EXPECT_NE(door_.ReadFile("voxa.log").find("end: start-up failure, exit code 1: Too few file"),
              std::string::npos)
        << door_.ReadFile("voxa.log");
    std::ifstream in(DropPath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              old_);
  }
}

// Killed in the middle of replacing the drop file: the old file stays; a named temporary that
// the kill left is gone after the next start.
struct KillPoint {
  const char* name;
  std::vector<long> calls;
  bool leavesTemporary;
};

void PrintTo(const KillPoint& point, std::ostream* os) {
  *os << point.name;
}

class KilledWhileReplacing : public FaultDoor, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledWhileReplacing, OldFileStaysAndTheNextStartClearsWhatWasLeft) {
  WriteDrop();
  std::vector<long> calls = GetParam().calls;
  // The filter would see the emulator's system calls, numbered for this machine.
  if (ProgramsEmulated()) GTEST_SKIP() << "the door runs under an emulator";
  door_.SetChildSetup([calls] { KillAt(calls); });
  StartAndWelcome();
  ASSERT_EQ(kill(door_.Pid(), SIGHUP), 0);
  EXPECT_EQ(door_.WaitForExit(10), 128 + SIGSYS) << door_.ErrorOutput();
  std::ifstream in(DropPath(), std::ios::binary);
  std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, old_);
  EXPECT_EQ(Temporaries().size(), GetParam().leavesTemporary ? 1u : 0u);

  door_.SetChildSetup(nullptr);
  StartAndWelcome();
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  ASSERT_EQ(kill(door_.Pid(), SIGHUP), 0);
  EXPECT_EQ(door_.WaitForExit(10), 0) << door_.ErrorOutput();
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  std::ifstream again(DropPath(), std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written.substr(0, 5), "COM1:");
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledWhileReplacing,
    ::testing::Values(KillPoint{"AtTheFlush", {SYS_fsync, SYS_fdatasync}, false},
                      KillPoint{"AtTheLink", kLinkCalls, false},
                      KillPoint{"AtTheRename", kRenameCalls, true}),
    [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// A hang-up signal that is already waiting when the program starts: the BBS started the door
// with it blocked, so it arrives the moment the door can take it, before anything else ran.
class SignalAtStart : public FaultDoor, public ::testing::WithParamInterface<int> {};

TEST_P(SignalAtStart, RemoteDoorLeavesInOrder) {
  WriteDrop();
  auto start = std::chrono::steady_clock::now();
  StartWithSignalWaiting({"DOOR.CFG"}, GetParam());
  EXPECT_EQ(door_.WaitForExit(10), 0) << door_.ErrorOutput();
  EXPECT_LT(Since(start), 5.0);
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// The sysop's terminal in local mode gets its modes back whenever the signal comes.
TEST_P(SignalAtStart, LocalModeGivesTheTerminalBack) {
  for (bool atPrompt : {false, true}) {
    SCOPED_TRACE(atPrompt ? "at the prompt" : "at start-up");
    int sig = GetParam();
    door_.SetEnv("VOXA_CONSOLE_CHARSET", "utf8");
    door_.SetTerminalUtf8(true);
    door_.SetChildSetup([] {
      // A sysop's terminal as the shell leaves it.
      termios cooked{};
      tcgetattr(0, &cooked);
      cooked.c_lflag |= ICANON | ECHO | ISIG;
      cooked.c_iflag |= ICRNL;
      cooked.c_oflag |= OPOST;
      tcsetattr(0, TCSANOW, &cooked);
    });
    if (atPrompt) {
      door_.Start({"DOOR.CFG", "LOCAL"});
      ASSERT_TRUE(door_.WaitForText("Please enter your full complete name"))
          << door_.ScreenText() << door_.ErrorOutput();
      termios raw = door_.TerminalModes();
      EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << "the door runs the terminal raw";
      ASSERT_EQ(kill(door_.Pid(), sig), 0);
    } else {
      StartWithSignalWaiting({"DOOR.CFG", "LOCAL"}, sig);
    }
    EXPECT_EQ(door_.WaitForExit(10), 0) << door_.ErrorOutput();
    termios after = door_.TerminalModes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(ICANON | ECHO | ISIG));
    EXPECT_EQ(after.c_oflag & OPOST, tcflag_t(OPOST));
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtStart,
                         ::testing::Values(SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = sigabbrev_np(info.param);
                           for (size_t i = 1; i < name.size(); ++i)
                             name[i] = char(std::tolower(name[i]));
                           return name;
                         });

}  // namespace

// Something other than a regular file under a name the door reads: it is the same error as a
// missing file there, at once, and a caller's hang-up still ends the door.
struct NotAFile {
  const char* name;
  const char* file;   // in the installation
  bool deviceLink;    // a symbolic link to /dev/zero instead of a FIFO
  const char* keys;   // typed on the way to where the file is read, one step per key
  const char* shown;  // the error on the caller's screen; nullptr: the start-up error below
  const char* told;   // the error on standard error when the door ends by itself
};

void PrintTo(const NotAFile& c, std::ostream* os) {
  *os << c.name;
}

class NotARegularFile : public FaultDoor, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(NotARegularFile, IsTheErrorOfAMissingFile) {
  const NotAFile& c = GetParam();
  WriteDrop();
  std::string path = door_.Dir() + "/" + c.file;
  ASSERT_EQ(unlink(path.c_str()), 0);
  if (c.deviceLink) {
    ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
  } else {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  }
  door_.Start({"DOOR.CFG"});
  if (!c.shown) {
    EXPECT_EQ(door_.WaitForExit(10), 1);  // a start-up failure: the caller was not served
    EXPECT_NE(door_.ErrorOutput().find(c.told), std::string::npos) << door_.ErrorOutput();
    return;
  }
  static const char* const kSteps[] = {"Press [ANY KEY] to continue:", "Choose an Option",
                                       "Choose a Category", "Choose an Area Code"};
  for (size_t k = 0; c.keys[k]; ++k) {
    ASSERT_TRUE(door_.WaitForText(kSteps[k])) << door_.ScreenText() << door_.ErrorOutput();
    door_.WaitForQuiet();
    door_.Type(std::string(1, c.keys[k]));
  }
  ASSERT_TRUE(door_.WaitForText(c.shown)) << door_.ScreenText() << door_.ErrorOutput();
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(door_.Pid(), SIGHUP), 0);
  EXPECT_EQ(door_.WaitForExit(10), 2) << door_.ErrorOutput();  // the internal error's status
  EXPECT_LT(Since(start), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Files, NotARegularFile,
                         ::testing::Values(NotAFile{"DoorConfig", "DOOR.CFG", false, "", nullptr,
                                                    "Configuration file ( DOOR.CFG ) not found!"},
                                           NotAFile{"DropFile", "drop/DOOR.SYS", false, "", nullptr,
                                                    "Could not find ( drop/DOOR.SYS )!"},
                                           NotAFile{"DropFileOnADevice", "drop/DOOR.SYS", true, "",
                                                    nullptr, "Could not find ( drop/DOOR.SYS )!"},
                                           NotAFile{"VoxaCfg", "Voxa.cfg", false, "",
                                                    "Internal Error 53 at 1070", nullptr},
                                           NotAFile{"Screen", "VOXA1.ANS", false, "", nullptr,
                                                    "Cannot open the screen file VOXA1.ANS"},
                                           NotAFile{"Index", "voxaidx.idx", false, "", nullptr,
                                                    "Cannot open the index voxaidx.idx"},
                                           NotAFile{"AdText", "voxatxt.srt", false, "", nullptr,
                                                    "Cannot open the ad text file voxatxt.srt"}),
                         [](const ::testing::TestParamInfo<NotAFile>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(FaultDoor, DropFileOfMoreThanAMebibyteIsRefused) {
  ASSERT_TRUE(WriteText(DropPath(), old_ + std::string(2 << 20, ' ')));
  door_.Start({"DOOR.CFG"});
  EXPECT_EQ(door_.WaitForExit(10), 1);
  EXPECT_NE(door_.ErrorOutput().find("drop/DOOR.SYS is larger than 1048576 bytes"),
            std::string::npos)
      << door_.ErrorOutput();
}
