#include "platform/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

bool AppendLogLine(const std::string& path, const std::string& line, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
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
