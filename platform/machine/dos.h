// DOS services: command line, files with the classic run-time error numbers, version,
// sharing and DESQview checks, program exit.
#pragma once
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine/interrupts.h"

namespace pc {

// Classic run-time error numbers.
constexpr int kErrIllegalFunctionCall = 5;
constexpr int kErrOutOfStringSpace = 14;
constexpr int kErrBadFileNumber = 52;
constexpr int kErrBadFileMode = 54;
constexpr int kErrFileAlreadyOpen = 55;
constexpr int kErrDeviceIo = 57;
constexpr int kErrFileAlreadyExists = 58;
constexpr int kErrDiskFull = 61;
constexpr int kErrInputPastEnd = 62;
constexpr int kErrBadRecordNumber = 63;
constexpr int kErrBadFileName = 64;
constexpr int kErrTooManyFiles = 67;
constexpr int kErrDeviceUnavailable = 68;
constexpr int kErrPermissionDenied = 70;
constexpr int kErrDiskNotReady = 71;
constexpr int kErrPathFileAccess = 75;
constexpr int kErrPathNotFound = 76;
constexpr int kErrFileNotFound = 53;

// A failing environment operation, carrying its classic error number.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, const std::string& what) : std::runtime_error(what), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};
// Maps an errno value to the classic number (ENOENT -> 53, ENOTDIR -> 76, EACCES -> 70, ...).
int ErrorNumberFromErrno(int err);

// Leaving the program: thrown by DosExit, caught in main after the drivers' clean-up ran.
struct ProgramExit {
  int code;
};
[[noreturn]] void DosExit(int code);
// Routines the drivers register to run on every way out (normal end, error, signal).
// DosRunAtExit runs them once each, the last registered first; main calls it after it has
// caught ProgramExit or an error. DosRemoveAtExit drops an entry that is no longer needed.
void DosAtExit(void (*fn)(void*), void* ctx);
void DosRemoveAtExit(void (*fn)(void*), void* ctx);
void DosRunAtExit();

// File handles the process can still open (DOS's FILES=), counted up to wanted; when there are
// fewer, the soft limit on open files is first raised as far as the hard one allows. limit is
// the limit in force afterwards.
int DosFreeHandles(int wanted, long& limit);

std::string DosCommandLine();  // the program's arguments joined by blanks
// The arguments as the program was given them, each kept whole (a name may hold blanks).
std::vector<std::string> DosArguments();
void DosSetArguments(const std::vector<std::string>& arguments);
// A DOS command tail: its words, split at blanks, are the arguments.
void DosSetCommandLine(const std::string& tail);
uint16_t DosVersion();  // major << 8 | minor

// File names as DOS sees them on a case-sensitive file system: "\" separates, an exact
// name is used when it exists, otherwise each component is matched ignoring case.
// Trailing blanks are not significant. A name that cannot exist gives an empty result only
// when a directory on the way is missing (the caller reports 76).
std::string DosResolvePath(const std::string& name);
// True for a regular file (a symbolic link to one counts); a FIFO, a device or a directory
// under the name is no file the door can read.
bool DosFileExists(const std::string& name);

// Opens path (already resolved) with open(2) flags, without ever blocking: a FIFO would wait
// for a writer and a device may never end. Only a regular file is accepted, through symbolic
// links; anything else fails as a missing file does (errno ENOENT). The descriptor is
// close-on-exec and blocks again as usual. -1 with errno on failure.
int OpenRegularFile(const std::string& path, int flags, unsigned mode = 0666);

// An open file in the modes the door uses. Opening throws RuntimeError (53, 76, 70, 64, ...).
class DosFile {
 public:
  enum class Mode { Input, Output, Append, Binary };
  DosFile() = default;
  DosFile(const std::string& name, Mode mode) { Open(name, mode); }
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;

  void Open(const std::string& name, Mode mode);
  void Close();
  bool IsOpen() const { return fp_ != nullptr; }
  const std::string& Path() const { return path_; }

  // A line without its end; lines end in CR LF, LF or CR. Throws 62 past the end, and 14
  // for a line longer than kMaxLineBytes (no text file of the door has one; a huge file
  // without line ends must not take all memory).
  std::string ReadLine();
  static constexpr size_t kMaxLineBytes = 1 << 20;
  bool Eof();
  void Write(const std::string& bytes);
  // Byte I/O at 1-based positions, as the door's record reads use them.
  std::string ReadBytes(size_t count);  // fewer at the end
  void Seek(int64_t position1);
  int64_t Position1();
  int64_t Length();
  void Flush();  // throws 61 on a full disk

 private:
  void Require(bool reading) const;  // throws 52 when closed, 54 for the wrong direction
  std::FILE* fp_ = nullptr;
  std::string path_;
  Mode mode_ = Mode::Input;
  enum class LastOp { None, Read, Write } last_ = LastOp::None;
  void Switch(LastOp next);  // C streams need a seek between reading and writing
};

// Multiplex 2Fh function 1000h and DESQview's check: both answer "not installed" here.
bool DosShareInstalled();
void DosSetShareRetry(int retries, int pause);
uint16_t DosDesqviewVersion();  // 0 = not running
int DosShareRetries();
int DosSharePause();

// The DOS function (21h) and multiplex (2Fh) handlers the vector table starts with: date and
// time, version, get/set vector; DESQview's check (2Bh with CX:DX = "DESQ") answers AL = FFh;
// 2Fh AX = 1000h (SHARE) answers AL = 0. Other functions return carry set, AX = 1.
Vector DosFunctionVector();
Vector DosMultiplexVector();

// Power-on state: empty command line, no at-exit routines, default share retry, the DOS
// services in vectors 21h and 2Fh.
void ResetDos();

}  // namespace pc
