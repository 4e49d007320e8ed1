// The floor of a key's echo for a program that, as a door must, watches more than its caller:
// its terminal and a listening socket in one epoll set kept across waits, each wait with a
// deadline. It reads what comes and writes it straight back, as `cat` does.
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

int main() {
  std::string buffer(4096, '\0');  // from the C++ library's allocator, as in the poll floor
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int set = epoll_create1(EPOLL_CLOEXEC);
  sockaddr unnamed{AF_UNIX, {}};  // the kernel gives it a name of its own
  if (listener < 0 || set < 0 || bind(listener, &unnamed, sizeof(sa_family_t)) != 0 ||
      listen(listener, 1) != 0)
    return 1;
  epoll_event caller{EPOLLIN, {.u64 = 0}}, console{EPOLLIN, {.u64 = 1}};
  if (epoll_ctl(set, EPOLL_CTL_ADD, 0, &caller) != 0 ||
      epoll_ctl(set, EPOLL_CTL_ADD, listener, &console) != 0)
    return 1;
  for (;;) {
    epoll_event ready[2];
    int n = epoll_wait(set, ready, 2, 60000);
    for (int i = 0; i < n; ++i) {
      if (ready[i].data.u64 != 0) continue;
      ssize_t got = read(0, buffer.data(), buffer.size());
      if (got <= 0 || write(1, buffer.data(), size_t(got)) != got) return 0;
    }
  }
}
