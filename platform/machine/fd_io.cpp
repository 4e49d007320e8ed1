#include "platform/machine/fd_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

bool WriteFully(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w > 0) {
      data += w;
      n -= size_t(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) {
        errno = ETIMEDOUT;
        return false;
      }
    } else {
      if (w == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

void OwnedFd::Reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

}  // namespace pc
