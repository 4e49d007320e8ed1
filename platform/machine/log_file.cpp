#include "platform/machine/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

bool AppendLogLine(const std::string& path, const std::string& line, std::string& error) {
  // The directory may be writable by others: a name they planted (a link to some file of ours,
  // a FIFO, a file of theirs) must not receive the lines, part of which a caller chooses.
  int fd =
      ::open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    error = path + ": " + (errno == ELOOP ? "a symbolic link" : std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    error = path + (S_ISREG(st.st_mode) ? ": owned by another user" : ": not a regular file");
    ::close(fd);
    return false;
  }
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  bool whole = n == ssize_t(line.size());
  if (!whole) error = path + ": " + (n < 0 ? std::strerror(errno) : "short write");
  if (::close(fd) != 0 && whole) {
    error = path + ": " + std::strerror(errno);
    whole = false;
  }
  return whole;
}

}  // namespace pc
