#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/app_state.h"
#include "app/config.h"
#include "door/core/door_state.h"
#include "door/core/open_line.h"
#include "drivers/screen/win.h"
#include "drivers/serial/com.h"
#include "platform/devices/memory.h"
#include "platform/lines/line_config.h"
#include "platform/lines/line_sim.h"
#include "platform/machine/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/signals.h"
#include "platform/machine/world.h"
#include "tests/support/door/door_world.h"

namespace {

// Answers every wait for a key, a bounded number of times per input so that a loop asking
// for one key in particular ends through the caller's time instead of spinning.
class KeyPump : public pc::Pump {
 public:
  void Reset(const std::string& keys, pc::SimLine* line) {
    line_ = line;
    keys_ = keys.empty() ? std::string(1, '\r') : keys;
    given_ = 0;
    due_ = false;
  }
  // A key comes only once the door is about to block, waiting: keys typed while it draws
  // would be thrown away by the flush before its wait. It comes at that moment, so no time
  // passes on the manual clock (and no tick is owed) for a caller who types at once.
  bool Service() override {
    if (!due_) return false;
    due_ = false;
    if (given_ >= kMaxKeys || Waiting()) return false;
    uint8_t key = uint8_t(keys_[size_t(given_++) % keys_.size()]);
    if (line_)
      line_->Feed(std::string(1, char(key)));
    else
      pc::BiosPushKey(key);
    pc::NoteActivity();
    return true;
  }
  void BeforeBlock() override { due_ = given_ < kMaxKeys && !Waiting(); }
  int NextDeadlineMs() override { return due_ ? 0 : -1; }
  int PollFds(struct pollfd*, int) override { return 0; }

 private:
  bool Waiting() { return pc::BiosKeyAvailable() || (line_ && line_->Waiting() > 0); }

  static constexpr int kMaxKeys = 40;
  std::string keys_;
  pc::SimLine* line_ = nullptr;
  int given_ = 0;
  bool due_ = false;
};

KeyPump keyPump;
pc::SimLine callerLine;
std::string workDir;
const std::filesystem::path sourceDir = VOXA_SOURCE_TREE;

void RemoveWorkDir() {
  if (workDir.empty()) return;
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
  std::filesystem::remove_all(workDir, ec);
}

void EnterWorkDir() {
  if (!workDir.empty()) return;
  // In memory where the system has it: the drop-file writers flush to the disk, and a disk's
  // flush costs more than the rest of an input.
  std::error_code ec;
  std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
          ? std::filesystem::path("/dev/shm")
          : std::filesystem::temp_directory_path();
  std::string templ = (base / "voxa_fuzz_XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr || chdir(templ.c_str()) != 0) std::abort();
  workDir = templ;
  std::atexit(RemoveWorkDir);
  // Nothing here may take over the terminal the fuzzer runs in.
  setenv("VOXA_CONSOLE_TTY", "none", 1);
  // The door's hang-up handlers are installed once and for all here, and the fuzzer's own
  // put back: its SIGINT and SIGTERM end the run, they are no caller hanging up.
  struct sigaction fuzzer[3];
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &fuzzer[i]);
  pc::InstallSignalHandlers();
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &fuzzer[i], nullptr);
  // A log line per input would only fill the disk.
  setenv("VOXA_LOG", "none", 1);
}

}  // namespace

uint8_t FuzzInput::Byte() {
  return at_ < bytes_.size() ? uint8_t(bytes_[at_++]) : 0;
}

std::string FuzzInput::Line() {
  if (at_ >= bytes_.size()) return {};
  size_t end = bytes_.find('\n', at_);
  if (end == std::string::npos) end = bytes_.size();
  std::string line = bytes_.substr(at_, end - at_);
  at_ = end + 1;
  return line;
}

std::string FuzzInput::Rest() {
  if (at_ >= bytes_.size()) return {};
  std::string rest = bytes_.substr(at_);
  at_ = bytes_.size();
  return rest;
}

void FuzzResetDoor(float graphics, const std::string& keys, bool remote) {
  EnterWorkDir();
  pc::ResetWorld();
  pc::RemovePump(&keyPump);
  pc::AddPump(&keyPump);
  keyPump.Reset(keys, remote ? &callerLine : nullptr);

  UseNoonClock();
  DefineDoorWindows();

  MakeLocalDoorCaller();
  door.graphicsMode = graphics;
  door.sysopFirstName = "SAM";
  door.sysopLastName = "SYSOP";
  door.boardName = "TEST BBS";
  door.endMinute = 13 * 60;

  if (remote) {
    callerLine = pc::SimLine();
    pc::FitBareSerialHardware();
    pc::FitUart(0x3F8, 4, &callerLine);
    door.dropFileType = "DOORSYS";
    door.baudRate = 2400;
    door.connectBaud = 2400;
    door.comPort = 1;
    door.dataBits = 8;
    OpenCommPort("", "");
  }
}

// Written over in place and cut to length: a file in memory emptied first hands its pages
// back, and the write takes them again, which costs more than the write itself.
std::string FuzzWriteFile(const std::string& name, const std::string& bytes) {
  std::string path = workDir + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno != EINTR) std::abort();
    if (n > 0) at += size_t(n);
  }
  if (ftruncate(fd, off_t(bytes.size())) != 0 || close(fd) != 0) std::abort();
  return path;
}

// The door only reads the sample files: each is written once, and again only when an input
// left it changed in size or gone.
void FuzzInstallSample(const std::string& name) {
  const std::string& bytes = FuzzSampleFile(name);
  struct stat st {};
  if (stat((workDir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      size_t(st.st_size) == bytes.size())
    return;
  FuzzWriteFile(name, bytes);
}

const std::string& FuzzSampleFile(const std::string& name) {
  static std::map<std::string, std::string> read;
  auto found = read.find(name);
  if (found != read.end()) return found->second;
  std::ifstream in(sourceDir / "samples" / name, std::ios::binary);
  if (!in) std::abort();
  std::ostringstream s;
  s << in.rdbuf();
  return read[name] = s.str();
}

void FuzzReadSampleConfig() {
  static bool read = false;
  static AppState configured;
  FuzzInstallSample("Voxa.cfg");
  if (read) {
    app = configured;
    return;
  }
  ReadConfig();
  configured = app;
  read = true;
}

void FuzzRun(const std::function<void()>& body) {
  try {
    body();
  } catch (const pc::ProgramExit&) {
  } catch (const pc::RuntimeError&) {
  }
}
