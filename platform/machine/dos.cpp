#include "platform/machine/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/world.h"

namespace pc {
namespace {

constexpr uint8_t kDosGetDate = 0x2A;
constexpr uint8_t kDosSetDate = 0x2B;
constexpr uint8_t kDosGetTime = 0x2C;
constexpr uint8_t kDosVersion = 0x30;
constexpr uint8_t kDosTerminate = 0x4C;
constexpr uint16_t kMultiplexShareCheck = 0x1000;
constexpr uint16_t kDosVersionValue = 0x0616;  // 6.22
constexpr uint8_t kCtrlZ = 0x1A;

struct AtExitEntry {
  void (*fn)(void*);
  void* ctx;
};

struct DosState {
  std::vector<std::string> arguments;
  std::vector<AtExitEntry> atExit;
  int shareRetries = 3;
  int sharePause = 1;
  // A fresh DOS with its services back in their vectors.
  void Reset();
};

DosState& TheDos() {
  return The<DosState, ResetOrder::Dos>();
}

void DosFunction(void*, Regs& r) {
  r.carry = false;
  switch (r.ah()) {
    case kDosGetDate: {
      DateTime d = CurrentClock().Now();
      r.cx = uint16_t(d.year);
      r.dx = uint16_t(d.month << 8 | d.day);
      r.ax = uint16_t((r.ax & 0xFF00) | d.weekday);
      break;
    }
    case kDosSetDate:
      // The date is the host's; this also makes DESQview's check ("DESQ" in CX:DX) fail.
      r.ax = uint16_t((r.ax & 0xFF00) | 0xFF);
      break;
    case kDosGetTime: {
      DateTime d = CurrentClock().Now();
      int whole = int(d.second);
      r.cx = uint16_t(d.hour << 8 | d.minute);
      r.dx = uint16_t(whole << 8 | int((d.second - whole) * 100));
      break;
    }
    case kDosVersion:
      r.ax = uint16_t((kDosVersionValue & 0xFF) << 8 | kDosVersionValue >> 8);
      r.bx = 0;
      break;
    case kDosTerminate:
      DosExit(r.al());
    default:
      r.ax = 1;  // invalid function
      r.carry = true;
      break;
  }
}

void Multiplex(void*, Regs& r) {
  // No TSR answers: SHARE and everything else report "not installed".
  if (r.ax == kMultiplexShareCheck) r.ax = 0x1000;
}

std::string Slashes(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// The entry of dir whose name equals comp ignoring case; the first in byte order when
// several do, so the choice does not depend on the directory's order.
std::string MatchInDirectory(const std::string& dir, const std::string& comp) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (SameIgnoringCase(n, comp) && (best.empty() || n < best)) best = n;
  }
  ::closedir(d);
  return best;
}

}  // namespace

int ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrPermissionDenied;
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return kErrPathFileAccess;
    case ENAMETOOLONG:
    case EINVAL:
      return kErrBadFileName;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EEXIST:
      return kErrFileAlreadyExists;
    case ENXIO:
    case ENODEV:
      return kErrDeviceUnavailable;
    case ENOMEDIUM:
      return kErrDiskNotReady;
    default:
      return kErrDeviceIo;
  }
}

void DosExit(int code) {
  throw ProgramExit{code};
}

namespace {

int CountFreeHandles(rlim_t below, int wanted) {
  int free = 0;
  for (rlim_t fd = 0; fd < below && free < wanted; ++fd)
    if (::fcntl(int(fd), F_GETFD) < 0 && errno == EBADF) ++free;
  return free;
}

}  // namespace

int DosFreeHandles(int wanted, long& limit) {
  rlimit nofile{};
  if (::getrlimit(RLIMIT_NOFILE, &nofile) != 0) {
    limit = -1;
    return wanted;
  }
  int free = CountFreeHandles(nofile.rlim_cur, wanted);
  // Descriptors inherited above the old limit may take some of the new numbers: raised again
  // until enough are free or the hard limit is reached.
  while (free < wanted && nofile.rlim_cur != RLIM_INFINITY && nofile.rlim_cur < nofile.rlim_max) {
    rlimit raised = nofile;
    raised.rlim_cur = nofile.rlim_cur + rlim_t(wanted - free);
    if (nofile.rlim_max != RLIM_INFINITY && raised.rlim_cur > nofile.rlim_max)
      raised.rlim_cur = nofile.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) break;
    nofile = raised;
    free = CountFreeHandles(nofile.rlim_cur, wanted);
  }
  limit = nofile.rlim_cur == RLIM_INFINITY ? -1 : long(nofile.rlim_cur);
  return free;
}

void DosAtExit(void (*fn)(void*), void* ctx) {
  TheDos().atExit.push_back({fn, ctx});
}

void DosRemoveAtExit(void (*fn)(void*), void* ctx) {
  auto& list = TheDos().atExit;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const AtExitEntry& e) { return e.fn == fn && e.ctx == ctx; }),
             list.end());
}

void DosRunAtExit() {
  // Each routine is taken off before it runs, so one that fails or exits again is not rerun.
  auto& list = TheDos().atExit;
  while (!list.empty()) {
    AtExitEntry e = list.back();
    list.pop_back();
    try {
      e.fn(e.ctx);
    } catch (...) {
      // Clean-up continues: the remaining routines restore other hardware.
    }
  }
}

std::string DosCommandLine() {
  SafePoint();
  std::string line;
  for (size_t i = 0; i < TheDos().arguments.size(); ++i)
    line += (i ? " " : "") + TheDos().arguments[i];
  return line;
}

std::vector<std::string> DosArguments() {
  SafePoint();
  return TheDos().arguments;
}

void DosSetArguments(const std::vector<std::string>& arguments) {
  TheDos().arguments = arguments;
}

void DosSetCommandLine(const std::string& tail) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = tail.find_first_not_of(' ', at)) != std::string::npos) {
    size_t end = tail.find(' ', at);
    words.push_back(tail.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  TheDos().arguments = words;
}

uint16_t DosVersion() {
  SafePoint();
  return kDosVersionValue;
}

std::string DosResolvePath(const std::string& name) {
  std::string path = Slashes(name);
  while (!path.empty() && path.back() == ' ') path.pop_back();
  if (path.empty()) return {};
  if (Exists(path)) return path;

  std::string out = path[0] == '/' ? "/" : "";
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    bool last = slash == std::string::npos;
    std::string comp = path.substr(pos, last ? std::string::npos : slash - pos);
    pos = last ? path.size() + 1 : slash + 1;
    if (comp.empty()) continue;
    std::string dir = out;
    std::string candidate = dir + comp;
    if (!Exists(candidate) && comp != "." && comp != "..") {
      std::string match = MatchInDirectory(dir, comp);
      if (!match.empty()) {
        candidate = dir + match;
      } else if (!last) {
        return {};  // a directory on the way is missing
      }
    }
    if (!last) {
      if (!IsDirectory(candidate)) return {};
      out = candidate + "/";
    } else {
      out = candidate;
    }
  }
  // A name that ends in a separator names a directory.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool DosFileExists(const std::string& name) {
  SafePoint();
  std::string path = DosResolvePath(name);
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int OpenRegularFile(const std::string& path, int flags, unsigned mode) {
  // Looked at before the open, so a device is never opened at all, and again after it, in
  // case the name was changed in between.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = ENOENT;
    return -1;
  }
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode_t(mode));
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENOENT;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

DosFile::~DosFile() {
  if (fp_) std::fclose(fp_);
}

DosFile::DosFile(DosFile&& other) noexcept
    : fp_(std::exchange(other.fp_, nullptr)),
      path_(std::move(other.path_)),
      mode_(other.mode_),
      last_(other.last_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fp_) std::fclose(fp_);
    fp_ = std::exchange(other.fp_, nullptr);
    path_ = std::move(other.path_);
    mode_ = other.mode_;
    last_ = other.last_;
  }
  return *this;
}

void DosFile::Open(const std::string& name, Mode mode) {
  SafePoint();
  if (fp_) throw RuntimeError(kErrFileAlreadyOpen, "File already open");
  std::string trimmed = name;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  if (trimmed.empty()) throw RuntimeError(kErrBadFileName, "Bad file name");
  std::string path = DosResolvePath(trimmed);
  if (path.empty()) throw RuntimeError(kErrPathNotFound, "Path not found: " + name);
  auto openAs = [&](int flags, const char* how) -> std::FILE* {
    int fd = OpenRegularFile(path, flags);
    if (fd < 0) return nullptr;
    std::FILE* fp = ::fdopen(fd, how);
    if (!fp) ::close(fd);
    return fp;
  };
  std::FILE* fp = nullptr;
  switch (mode) {
    case Mode::Input:
      fp = openAs(O_RDONLY, "rb");
      break;
    case Mode::Output:
      fp = openAs(O_WRONLY | O_CREAT | O_TRUNC, "wb");
      break;
    case Mode::Append:
      fp = openAs(O_WRONLY | O_CREAT | O_APPEND, "ab");
      break;
    case Mode::Binary:
      fp = openAs(O_RDWR, "r+b");
      if (!fp && errno == ENOENT && !Exists(path)) fp = openAs(O_RDWR | O_CREAT, "w+b");
      // A read-only file is still readable; a write to it fails with 70 then.
      if (!fp && (errno == EACCES || errno == EROFS)) fp = openAs(O_RDONLY, "rb");
      break;
  }
  if (!fp) {
    int err = errno;
    throw RuntimeError(ErrorNumberFromErrno(err), std::strerror(err) + (": " + name));
  }
  fp_ = fp;
  path_ = path;
  mode_ = mode;
  last_ = LastOp::None;
}

void DosFile::Close() {
  if (!fp_) return;
  std::FILE* fp = std::exchange(fp_, nullptr);
  if (std::fclose(fp) != 0) {
    int err = errno;
    throw RuntimeError(ErrorNumberFromErrno(err), std::strerror(err) + (": " + path_));
  }
}

void DosFile::Require(bool reading) const {
  if (!fp_) throw RuntimeError(kErrBadFileNumber, "Bad file name or number");
  bool ok = reading ? (mode_ == Mode::Input || mode_ == Mode::Binary) : (mode_ != Mode::Input);
  if (!ok) throw RuntimeError(kErrBadFileMode, "Bad file mode");
}

void DosFile::Switch(LastOp next) {
  // File work is not polling: a long search through the index must not be put to sleep.
  NoteActivity();
  if (last_ != LastOp::None && last_ != next) std::fseek(fp_, 0, SEEK_CUR);
  last_ = next;
}

bool DosFile::Eof() {
  SafePoint();
  Require(true);
  Switch(LastOp::Read);
  int c = std::fgetc(fp_);
  if (c == EOF) return true;
  std::ungetc(c, fp_);
  // DOS text files may end in Ctrl-Z; sequential input stops there.
  return mode_ == Mode::Input && c == kCtrlZ;
}

std::string DosFile::ReadLine() {
  if (Eof()) throw RuntimeError(kErrInputPastEnd, "Input past end of file");
  std::string line;
  // A screen of art is one long line: it is read in pieces up to a line feed, and a CR or a
  // Ctrl-Z inside a piece ends the line there, what follows it given back to the stream.
  // The first piece is small, as most lines of a text file are, and each next one twice as long.
  char piece[4096];
  for (size_t size = 128;; size = std::min(2 * size, sizeof piece)) {
    // fgets tells no length: the bytes after its terminating NUL keep the LF they were filled
    // with, so the last NUL ends what was read, even in a line that holds NULs.
    std::memset(piece, '\n', size);
    if (!std::fgets(piece, int(size), fp_)) break;
    size_t got = size_t(static_cast<const char*>(::memrchr(piece, '\0', size)) - piece);
    size_t end = 0;
    while (end < got && piece[end] != '\n' && piece[end] != '\r' &&
           !(piece[end] == kCtrlZ && mode_ == Mode::Input))
      ++end;
    line.append(piece, end);
    if (line.size() > kMaxLineBytes)
      throw RuntimeError(kErrOutOfStringSpace,
                         "Line longer than " + std::to_string(kMaxLineBytes) + " bytes: " + path_);
    if (end == got) continue;
    size_t used = end;  // sequential input stops at a Ctrl-Z, left unread
    if (piece[end] == '\n') {
      used = end + 1;
    } else if (piece[end] == '\r') {
      used = end + 1;
      if (used < got) {
        if (piece[used] == '\n') ++used;
      } else {
        int next = getc_unlocked(fp_);
        if (next != '\n' && next != EOF) std::ungetc(next, fp_);
      }
    }
    if (used < got) std::fseek(fp_, -long(got - used), SEEK_CUR);
    break;
  }
  if (std::ferror(fp_)) throw RuntimeError(kErrDeviceIo, "Device I/O error: " + path_);
  return line;
}

void DosFile::Write(const std::string& bytes) {
  SafePoint();
  Require(false);
  if (bytes.empty()) return;
  Switch(LastOp::Write);
  if (std::fwrite(bytes.data(), 1, bytes.size(), fp_) != bytes.size()) {
    int err = errno;
    std::clearerr(fp_);
    throw RuntimeError(ErrorNumberFromErrno(err), std::strerror(err) + (": " + path_));
  }
}

std::string DosFile::ReadBytes(size_t count) {
  SafePoint();
  Require(true);
  Switch(LastOp::Read);
  std::string out(count, '\0');
  size_t got = std::fread(out.data(), 1, count, fp_);
  out.resize(got);
  if (std::ferror(fp_)) throw RuntimeError(kErrDeviceIo, "Device I/O error: " + path_);
  return out;
}

void DosFile::Seek(int64_t position1) {
  SafePoint();
  if (!fp_) throw RuntimeError(kErrBadFileNumber, "Bad file name or number");
  if (position1 < 1) throw RuntimeError(kErrBadRecordNumber, "Bad record number");
  if (std::fseek(fp_, long(position1 - 1), SEEK_SET) != 0) {
    throw RuntimeError(kErrBadRecordNumber, "Bad record number");
  }
}

int64_t DosFile::Position1() {
  if (!fp_) throw RuntimeError(kErrBadFileNumber, "Bad file name or number");
  return int64_t(std::ftell(fp_)) + 1;
}

int64_t DosFile::Length() {
  if (!fp_) throw RuntimeError(kErrBadFileNumber, "Bad file name or number");
  std::fflush(fp_);
  struct stat st;
  if (::fstat(::fileno(fp_), &st) != 0) return 0;
  return int64_t(st.st_size);
}

void DosFile::Flush() {
  if (!fp_) return;
  if (std::fflush(fp_) != 0) {
    int err = errno;
    std::clearerr(fp_);
    throw RuntimeError(ErrorNumberFromErrno(err), std::strerror(err) + (": " + path_));
  }
}

bool DosShareInstalled() {
  SafePoint();
  Regs r;
  r.ax = kMultiplexShareCheck;
  CallVector(kVecMultiplex, r);
  return r.al() == 0xFF;
}

void DosSetShareRetry(int retries, int pause) {
  SafePoint();
  TheDos().shareRetries = retries;
  TheDos().sharePause = pause;
}

int DosShareRetries() {
  return TheDos().shareRetries;
}
int DosSharePause() {
  return TheDos().sharePause;
}

uint16_t DosDesqviewVersion() {
  SafePoint();
  Regs r;
  r.ax = uint16_t(kDosSetDate << 8 | 0x01);
  r.cx = 0x4445;  // "DE"
  r.dx = 0x5351;  // "SQ"
  CallVector(kVecDosFunction, r);
  if (r.al() == 0xFF) return 0;
  return r.bx;
}

Vector DosFunctionVector() {
  return Vector{&DosFunction, nullptr};
}
Vector DosMultiplexVector() {
  return Vector{&Multiplex, nullptr};
}

void DosState::Reset() {
  *this = DosState();
  SetVector(kVecDosFunction, DosFunctionVector());
  SetVector(kVecMultiplex, DosMultiplexVector());
}

void ResetDos() {
  TheDos().Reset();
}

namespace {
// The program starts with DOS loaded, its services in their vectors.
struct PowerOn {
  PowerOn() { ResetDos(); }
} powerOn;
}  // namespace

}  // namespace pc
