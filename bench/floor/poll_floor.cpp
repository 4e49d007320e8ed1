// The memory floor of a door: a C++ program linked as the door is (the system's C library
// bound at load, the C++ runtime as the door has it) that only waits for its caller in poll(),
// reading what comes.
#include <poll.h>
#include <unistd.h>

#include <string>

int main() {
  std::string buffer(256, '\0');  // from the C++ library's allocator, so it is linked as needed
  for (;;) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, -1) > 0 && read(0, buffer.data(), buffer.size()) <= 0) return 0;
  }
}
