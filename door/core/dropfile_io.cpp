#include "door/core/dropfile_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "door/core/console_choice.h"
#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/machine/dos.h"
#include "platform/machine/world.h"

namespace {

struct DropType {
  DropTypeReason reason = DropTypeReason::kDefault;
  std::string switchWord;
};

DropType& TheDropType() {
  return pc::The<DropType, pc::ResetOrder::Door>();
}

struct ReplaceHookSetting {
  ReplaceHook hook = nullptr;
};

ReplaceHook& TheReplaceHook() {
  return pc::The<ReplaceHookSetting, pc::ResetOrder::Door>().hook;
}

[[noreturn]] void ThrowErrno(int err, const std::string& path, const char* what) {
  throw pc::RuntimeError(pc::ErrorNumberFromErrno(err),
                         path + ": " + what + ": " + std::strerror(err));
}

std::string ResolveOrThrow(const std::string& path) {
  std::string resolved = pc::DosResolvePath(path);
  if (resolved.empty()) throw pc::RuntimeError(pc::kErrPathNotFound, path + ": path not found");
  return resolved;
}

// Writes everything or reports the errno of the failure.
int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += size_t(n);
  }
  return 0;
}

uint32_t RecordUint(const std::string& rec, size_t offset, size_t size) {
  assert(offset + size <= rec.size());
  uint32_t v = 0;
  for (size_t i = 0; i < size; ++i) v |= uint32_t(uint8_t(rec[offset + i])) << (8 * i);
  return v;
}

void PutRecordUint(std::string& rec, size_t offset, size_t size, uint32_t v) {
  assert(offset + size <= rec.size());
  for (size_t i = 0; i < size; ++i) rec[offset + i] = char(uint8_t(v >> (8 * i)));
}

}  // namespace

std::string ReadDropBytes(const std::string& path) {
  std::string resolved = ResolveOrThrow(path);
  int fd = pc::OpenRegularFile(resolved, O_RDONLY);
  if (fd < 0) ThrowErrno(errno, path, "cannot open");
  std::string bytes;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      ThrowErrno(err, path, "cannot read");
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
    if (bytes.size() > kMaxDropFileBytes) {
      close(fd);
      throw pc::RuntimeError(pc::kErrDeviceIo, "Drop file " + path + " is larger than " +
                                                   std::to_string(kMaxDropFileBytes) +
                                                   " bytes: no BBS writes such a drop file");
    }
  }
  close(fd);
  return bytes;
}

DropLines::DropLines(const std::string& file) {
  std::string bytes = file;
  byteOrderMark_ = StripByteOrderMark(bytes);
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines_.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A last line without its line end still counts.
  if (!line.empty()) lines_.push_back(line);
}

const std::string& DropLines::Line(size_t n) const {
  static const std::string kNone;
  if (n < 1 || n > lines_.size()) return kNone;
  return lines_[n - 1];
}

std::string DropLines::Item(size_t n) const {
  const std::string& line = Line(n);
  size_t from = line.find_first_not_of(' ');
  if (from == std::string::npos) return {};
  size_t comma = line.find(',', from);
  return line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
}

double DropLines::Number(size_t n) const {
  return TextValue(Item(n));
}

std::string ShortLinesText(const std::string& path, size_t count, size_t needed) {
  return "Drop file " + path + " is too short: line " + std::to_string(count + 1) +
         " is missing (the file has " + std::to_string(count) + " lines, " +
         std::to_string(needed) + " are needed)";
}

std::string ShortRecordText(const std::string& path, size_t length, size_t needed) {
  return "Drop file " + path + " is too short: bytes from offset " + std::to_string(length) +
         " are missing (the file has " + std::to_string(length) + " bytes, " +
         std::to_string(needed) + " are needed)";
}

void TellSysop(const std::string& message) {
  LocalColor(12, 0);
  ReportToSysop(message);
}

void ReportToSysop(const std::string& message) {
  LocalPrint(std::string(message), 1);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  LogNoteFailure(message);
}

void NoteDropFileType(DropTypeReason reason, const std::string& switchWord) {
  TheDropType() = DropType{reason, switchWord};
}

std::string DropFileTypeExplained() {
  const std::string& type = door.dropFileType;
  std::string format = type == "DOORSYS"                  ? "DOOR.SYS"
                       : type == "DOOR32"                 ? "DOOR32.SYS"
                       : type == "RBBS"                   ? "DORINFOn.DEF"
                       : type == "WILDCAT"                ? "CALLINFO.BBS"
                       : type.compare(0, 5, "PCB12") == 0 ? "PCBOARD.SYS of PCBoard 12"
                                                          : "PCBOARD.SYS of PCBoard 14";
  std::string why;
  switch (TheDropType().reason) {
    case DropTypeReason::kName:
      why = "by its name";
      break;
    case DropTypeReason::kSwitch:
      why = "by the switch " + TheDropType().switchWord;
      break;
    case DropTypeReason::kDefault:
      why = "by default: its name is none the door knows and no switch names a format";
      break;
  }
  return "Read as " + format + ", " + why +
         "; the switch DOORSYS, DOOR32, PCB121, PCB122, RBBS or WILDCAT picks another.";
}

void DropFileFault(const std::string& message) {
  TellSysop(message);
  // Which format the door took the file for, and why: a file of another format reads as
  // missing lines or nonsense.
  std::string why = DropFileTypeExplained();
  LocalPrint(std::string(why), 1);
  std::fprintf(stderr, "%s\n", why.c_str());
  std::fflush(stderr);
  LogNoteFailure(message + " " + why);
  EndStartup(kExitStartupFailed);
}

int32_t DropInt32(double value) {
  return WholeValue<int32_t>(value);
}

std::string RecordText(const std::string& rec, size_t offset, size_t size) {
  assert(offset + size <= rec.size());
  return rec.substr(offset, size);
}

int16_t RecordInt16(const std::string& rec, size_t offset) {
  return int16_t(uint16_t(RecordUint(rec, offset, 2)));
}

int32_t RecordInt32(const std::string& rec, size_t offset) {
  return int32_t(RecordUint(rec, offset, 4));
}

float RecordReal4(const std::string& rec, size_t offset) {
  uint32_t bits = RecordUint(rec, offset, 4);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

uint8_t RecordByte(const std::string& rec, size_t offset) {
  return uint8_t(RecordUint(rec, offset, 1));
}

void PutRecordText(std::string& rec, size_t offset, const std::string& text) {
  assert(offset + text.size() <= rec.size());
  rec.replace(offset, text.size(), text);
}

void PutRecordInt16(std::string& rec, size_t offset, int16_t value) {
  PutRecordUint(rec, offset, 2, uint16_t(value));
}

void PutRecordInt32(std::string& rec, size_t offset, int32_t value) {
  PutRecordUint(rec, offset, 4, uint32_t(value));
}

void PutRecordReal4(std::string& rec, size_t offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutRecordUint(rec, offset, 4, bits);
}

void DropTextBack::Text(size_t line, const std::string& text, bool unchanged) {
  assert(line == written_ + 1 && "drop-file lines are written in order, each once");
  bytes_ += (unchanged && line <= old_.Count() ? old_.Line(line) : text) + "\r\n";
  ++written_;
}

void DropTextBack::Number(size_t line, float value) {
  Text(line, NumberTextTrim(value), float(old_.Number(line)) == value);
}

void DropTextBack::Number(size_t line, double value) {
  Text(line, NumberTextTrim(value), old_.Number(line) == value);
}

std::string DropTextBack::Bytes() const {
  // The host's mark goes back with its file.
  std::string bytes = (old_.HadByteOrderMark() ? kByteOrderMark : "") + bytes_;
  for (size_t n = written_ + 1; n <= old_.Count(); ++n) bytes += old_.Line(n) + "\r\n";
  return bytes;
}

namespace {

// This door's own name for a temporary copy beside the drop file: hidden, and recognisable so
// that one left by a killed door is cleared at the next start.
constexpr char kTempMark[] = ".voxa-";

struct DropTarget {
  std::string path;  // the file itself, symbolic links followed
  std::string dir;   // its directory, with a trailing separator
  std::string base;  // its name within dir
};

DropTarget TargetOf(const std::string& path) {
  DropTarget t;
  t.path = ResolveOrThrow(path);
  // Through a symbolic link the link stays and the file it names is replaced.
  if (char* real = realpath(t.path.c_str(), nullptr)) {
    t.path = real;
    std::free(real);
  }
  size_t slash = t.path.rfind('/');
  t.dir = slash == std::string::npos ? "./" : t.path.substr(0, slash + 1);
  t.base = slash == std::string::npos ? t.path : t.path.substr(slash + 1);
  return t;
}

std::string TempPrefix(const DropTarget& t) {
  return t.dir + "." + t.base + kTempMark;
}

// Gives the new file the old one's owner and permissions (the BBS may run as another user of
// the same group), or the usual ones for a new file. Returns the errno of a failure.
int TakeOwnership(int fd, const struct stat* old) {
  if (old) {
    if (old->st_uid != geteuid() || old->st_gid != getegid())
      (void)!fchown(fd, old->st_uid, old->st_gid);
    return fchmod(fd, old->st_mode & 07777) == 0 ? 0 : errno;
  }
  mode_t mask = umask(0);
  umask(mask);
  return fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
}

// Links an unnamed file into the directory under a fresh temporary name; empty when the
// system does not allow it.
std::string LinkUnnamed(int fd, const DropTarget& t) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  // Seeded once, rather than the random device set up again for every name; a small engine,
  // as a name only needs to differ from a leftover's (a clash tries the next): the larger one's
  // 5 KB of state, untouched until the exit, pushed the statics every run writes onto a page of
  // their own.
  static std::minstd_rand names{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x", unsigned(names()) & 0xFFFFFFu);
    std::string name = TempPrefix(t) + suffix;
    // Linking a descriptor needs a capability; its name under /proc does not.
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
        linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

void ReplaceDropFile(const std::string& path, const std::string& bytes) {
  DropTarget t = TargetOf(path);
  struct stat old {};
  const struct stat* oldStat = stat(t.path.c_str(), &old) == 0 ? &old : nullptr;

  // First choice: the copy has no name while it is written, so a door killed meanwhile leaves
  // nothing behind; it gets one only for the moment between the link and the rename.
  bool unnamed = true;
  int fd = open(t.dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  std::string temp;
  if (fd < 0) {
    unnamed = false;
    temp = TempPrefix(t) + "XXXXXX";
    fd = mkstemp(temp.data());
    if (fd < 0) ThrowErrno(errno, path, "cannot create a temporary file beside it");
  }
  auto fail = [&](int err, const char* what) {
    close(fd);
    if (!temp.empty()) unlink(temp.c_str());
    ThrowErrno(err, path, what);
  };
  if (int err = TakeOwnership(fd, oldStat)) fail(err, "cannot set permissions");
  if (int err = WriteAll(fd, bytes)) fail(err, "cannot write");
  if (fsync(fd) != 0) fail(errno, "cannot flush to disk");
  if (unnamed) {
    temp = LinkUnnamed(fd, t);
    if (temp.empty()) {
      // No way to name it here: write a named copy instead.
      close(fd);
      temp = TempPrefix(t) + "XXXXXX";
      fd = mkstemp(temp.data());
      if (fd < 0) ThrowErrno(errno, path, "cannot create a temporary file beside it");
      if (int err = TakeOwnership(fd, oldStat)) fail(err, "cannot set permissions");
      if (int err = WriteAll(fd, bytes)) fail(err, "cannot write");
      if (fsync(fd) != 0) fail(errno, "cannot flush to disk");
    }
  }
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    ThrowErrno(err, path, "cannot write");
  }
  if (ReplaceHook hook = TheReplaceHook()) hook(temp);
  if (rename(temp.c_str(), t.path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    ThrowErrno(err, path, "cannot replace");
  }
  // The rename itself reaches the disk with the directory.
  int dfd = open(t.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)fsync(dfd);
    close(dfd);
  }
}

void RemoveStaleDropCopies(const std::string& path) {
  if (pc::DosResolvePath(path).empty()) return;
  DropTarget t = TargetOf(path);
  std::string prefix = "." + t.base + kTempMark;
  DIR* d = opendir(t.dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
      (void)unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

void SetReplaceHook(ReplaceHook hook) {
  TheReplaceHook() = hook;
}
