#include "door/io/chat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "door/core/console_choice.h"
#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/core/time_keeping.h"
#include "door/io/door_exit.h"
#include "door/io/output.h"
#include "door/io/screen.h"
#include "drivers/serial/com.h"
#include "platform/console/console_keys.h"
#include "platform/devices/memory.h"
#include "platform/machine/clock.h"
#include "platform/machine/dos.h"
#include "platform/machine/fd_io.h"
#include "platform/machine/interrupts.h"

namespace {

constexpr float kSysopColour = 10;
constexpr float kNoticeColour = 15;
constexpr char kEsc = 27;

constexpr uint8_t kSaveMark = 0xFD;
constexpr uint16_t kImageBytes = pc::kScreenRows * pc::kScreenCols * 2;
constexpr size_t kHeaderBytes = 7;

void Toggle(float& flag) {
  flag = flag == -1 ? 0 : -1;
}

void PutWord(std::string& out, uint16_t value) {
  out += char(value & 0xFF);
  out += char(value >> 8);
}

uint16_t GetWord(const std::string& in, size_t at) {
  return uint16_t(uint8_t(in[at]) | uint8_t(in[at + 1]) << 8);
}

[[noreturn]] void FailSave(const std::string& path, int err) {
  throw pc::RuntimeError(pc::ErrorNumberFromErrno(err), path + ": " + std::strerror(err));
}

// The shell may leave anything under the name; only a plain file of ours is ours to replace.
void RemoveStaleSave(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    FailSave(path, errno);
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) FailSave(path, EEXIST);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) FailSave(path, errno);
}

std::string ReadSave(const std::string& path) {
  std::string bytes;
  // Only a plain file is read: a pipe left under the name must not hang the door.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return bytes;
  }
  char buf[4096];
  ssize_t n;
  while (bytes.size() <= kHeaderBytes + kImageBytes &&
         ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))) {
    if (n > 0) bytes.append(buf, size_t(n));
  }
  ::close(fd);
  return bytes;
}

void ShellKey(float& deadline) {
  // Nobody could have pressed the key without a terminal, and no shell can run without one:
  // the caller is not told the sysop left.
  if (!SysopShellAvailable()) return;
  DoorNewLines(2);
  DoorPrint("Sysop has exited to DOS, please wait...", 0, 1, 11);
  bool saved = true;
  try {
    SaveScreen();
  } catch (const pc::RuntimeError& failure) {
    // Without the saved screen the shell would leave the sysop a wrecked one; the caller is
    // only kept waiting a moment.
    saved = false;
    LocalColor(12, 0);
    LocalPrint(std::string("Shell not started: ") + failure.what(), 1);
  }
  if (saved) {
    // The caller is to read the whole notice while waiting, not what the ring held of it.
    WaitOutputDrained();
    int16_t port = DoorInt(door.comPort), err = 0;
    ComSuspend(port, err);
    RunSysopShell();
    ComResume(port, err);
    RestoreScreen();
  }
  DoorNewLines(2);
  DoorPrint("Thank you for waiting!", 0, 1, 11);
  deadline = float(pc::ClockWholeSeconds()) + door.inputTimeoutSeconds;
}

}  // namespace

void ChatStart(ChatSession& chat, float& maxLength) {
  DoorNewLines(3);
  DoorPrint("Sysop started chat at " + pc::ClockHourMinute(), 0, 1, kNoticeColour);
  DoorNewLines(1);
  std::string greeting = "Hello, " + door.userName + ". This is " + door.sysopName + ". ";
  DoorPrint(std::string(greeting), 0, 0, kSysopColour);
  chat.savedInput = door.lastInput;
  // The greeting opens the first chat line, so the word wrap counts it.
  door.lastInput = greeting;
  chat.savedMaxLength = maxLength;
  maxLength = 0;
  chat.savedCharSet = door.inputCharSet;
  door.inputCharSet = door.chatCharSet;
  chat.savedEchoMask = door.echoMask;
  door.echoMask.clear();
  chat.running = true;
  chat.startSeconds = float(pc::ClockWholeSeconds());
}

void ChatEnd(ChatSession& chat, float& maxLength) {
  chat.running = false;
  DoorNewLines(3);
  DoorPrint("Sysop ended chat at " + pc::ClockHourMinute(), 0, 1, kNoticeColour);
  door.lastInput.clear();
  DoorNewLines(2);
  door.inputCharSet = chat.savedCharSet;
  door.echoMask = chat.savedEchoMask;
  maxLength = chat.savedMaxLength;
  CreditElapsedTime(chat.startSeconds);
  door.lastInput = chat.savedInput;
}

void ChatWordWrap() {
  size_t blank = door.lastInput.rfind(' ');
  if (blank == std::string::npos) {
    door.lastInput.clear();
    return;
  }
  // Positions count from 1, as the local window's columns do.
  EraseToColumn(float(blank + 1));
  DoorNewLines(1);
  door.lastInput.erase(0, blank + 1);
  // The word goes out again as it was typed and echoed: what a caller typed is not read for
  // colour codes and macros (a typed "@CLS@" would clear both screens).
  std::string word = door.lastInput;
  LocalPrint(word, 0);
  SendToCaller(word);
}

SysopKeyEffect SysopKey(const std::string& key, float& deadline, ChatSession& chat,
                        float& maxLength) {
  if (key.size() == 1 && key[0] == kEsc && chat.running) {
    ChatEnd(chat, maxLength);
    return SysopKeyEffect::kChatEnded;
  }
  if (key.size() < 2 || key[0] != '\0') return SysopKeyEffect::kNotSysopKey;
  switch (uint8_t(key[1])) {
    case pc::kScanF10:
      if (!chat.running) ChatStart(chat, maxLength);
      break;
    case pc::kScanF3:
      Toggle(door.printerOn);
      DrawStatusLine();
      break;
    case pc::kScanF4:
      Toggle(door.pageBell);
      DrawStatusLine();
      break;
    case pc::kScanF7:
      Toggle(door.callerAlarm);
      DrawStatusLine();
      break;
    case pc::kScanAltN:
      Toggle(door.sysopNextFlag);
      door.dosExitFlag = 0;
      DrawStatusLine();
      break;
    case pc::kScanAltX:
      Toggle(door.dosExitFlag);
      door.sysopNextFlag = 0;
      DrawStatusLine();
      break;
    case pc::kScanF8:
      DoorNewLines(3);
      DoorPrint("Sysop requested you return to " + door.boardName + "...", 1, 1, 12);
      door.carrierLost = 1;
      LogEnd("sysop return");
      DoorExit();
    case pc::kScanF5:
      ShellKey(deadline);
      break;
    default:
      break;
  }
  return SysopKeyEffect::kHandled;
}

void SysopKey(const std::string& key, float& deadline) {
  if (key.size() == 2 && key[0] == '\0' && uint8_t(key[1]) == pc::kScanF10) return;
  ChatSession none;
  float noLimit = 0;
  SysopKey(key, deadline, none, noLimit);
}

std::string ScreenSaveFile() {
  return NodeFilePath("LW40-" + std::to_string(DoorInt(door.nodeNumber)) + ".BSV");
}

void SaveScreen() {
  std::string bytes;
  bytes += char(kSaveMark);
  PutWord(bytes, door.videoSegment);
  PutWord(bytes, 0);
  PutWord(bytes, kImageBytes);
  const uint8_t* image = pc::MemoryView(door.videoSegment, 0, kImageBytes);
  bytes.append(reinterpret_cast<const char*>(image), kImageBytes);

  const std::string path = ScreenSaveFile();
  RemoveStaleSave(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) FailSave(path, errno);
  if (!pc::WriteFully(fd, bytes.data(), bytes.size())) {
    int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    FailSave(path, err);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    FailSave(path, err);
  }
}

void RestoreScreen() {
  const std::string path = ScreenSaveFile();
  std::string bytes = ReadSave(path);
  // Anything could have been left under the name while the shell ran: only an image of the
  // text screen goes back, and only to a text screen.
  bool valid = bytes.size() == kHeaderBytes + kImageBytes && uint8_t(bytes[0]) == kSaveMark &&
               GetWord(bytes, 5) == kImageBytes && GetWord(bytes, 3) == 0;
  uint16_t segment = valid ? GetWord(bytes, 1) : 0;
  if (valid && (segment == pc::kVideoSegColour || segment == pc::kVideoSegMono)) {
    std::memcpy(pc::MemoryAt(segment, 0, kImageBytes), bytes.data() + kHeaderBytes, kImageBytes);
    pc::NoteActivity();
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
}
