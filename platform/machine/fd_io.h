// Descriptor I/O that the console, the chat's screen save and the sysop's client share, and
// the owner of a descriptor that a record holds for the run.
#pragma once
#include <cstddef>
#include <utility>

namespace pc {

// Writes all of data to fd, retrying interrupted writes and waiting up to a second for a full
// non-blocking descriptor; false (errno set) when it fails.
bool WriteFully(int fd, const char* data, size_t n);

// One open descriptor, closed when its owner lets go of it: a record holding one is reset by
// assigning a fresh record.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes the one held, if any, and holds fd (-1: none).
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace pc
