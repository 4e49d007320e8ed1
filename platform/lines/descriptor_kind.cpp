/*
 * Classifies a descriptor by asking the kernel about it, without reading from it or writing to it.
 * The socket checks build on one another: a stream socket that does not listen and has a peer
 * counts as connected, and only then is its local port looked up among the listening sockets in
 * /proc/net.
 */
#include "platform/lines/descriptor_kind.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace pc {

namespace {

constexpr const char kTcpListen[] = "0A";  // TCP_LISTEN in /proc/net/tcp

// On failure the -1 equals none of the O_ modes, so a closed descriptor is open for neither
// reading nor writing. O_RDONLY is 0, so callers compare the whole mode instead of testing bits.
int AccessMode(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : (flags & O_ACCMODE);
}

int SocketType(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 ? type : -1;
}

bool Listening(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on != 0;
}

bool HasPeer(int fd) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

// A listening TCP socket on this port, any address, in the kernel's table of one family.
bool ListenerOnPort(const char* table, unsigned port) {
  // A table that cannot be opened yields no lines, and the answer is false.
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    // "  sl  local_address rem_address   st ...": the local port follows the first colon
    // after the slot number, in hexadecimal.
    char local[80] = {}, remote[80] = {}, state[8] = {};
    if (std::sscanf(line.c_str(), " %*[^:]: %79s %79s %7s", local, remote, state) != 3) continue;
    std::string address(local);
    // The port follows the last colon: 0100007F:0017 gives hexadecimal 17, port 23.
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || std::string(state) != kTcpListen) continue;
    if (std::strtoul(address.c_str() + colon + 1, nullptr, 16) == port) return true;
  }
  return false;
}

}  // namespace

bool IsSocket(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

bool IsConnectedStreamSocket(int fd) {
  return IsSocket(fd) && SocketType(fd) == SOCK_STREAM && !Listening(fd) && HasPeer(fd);
}

bool OpenForReading(int fd) {
  int mode = AccessMode(fd);
  return mode == O_RDONLY || mode == O_RDWR;
}

bool OpenForWriting(int fd) {
  int mode = AccessMode(fd);
  return mode == O_WRONLY || mode == O_RDWR;
}

std::string DescriptorKindText(int fd) {
  struct stat st {};
  if (::fcntl(fd, F_GETFD) < 0 || ::fstat(fd, &st) != 0) return "not open";
  if (S_ISSOCK(st.st_mode)) {
    if (SocketType(fd) != SOCK_STREAM) return "a datagram socket";
    if (Listening(fd)) return "a listening socket";
    return HasPeer(fd) ? "a connected socket" : "a socket that is not connected";
  }
  // Asked before the device test below, since a terminal is a character device too.
  if (IsTerminal(fd)) return "a terminal";
  if (S_ISREG(st.st_mode)) return "a regular file";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return "neither a file nor a socket";
}

// An accepted socket keeps its listener's local port, while one opened from here normally gets a
// temporary port that nobody listens on. With a server on port 23, the accepted end also has local
// port 23 and matches.
bool AcceptedTcpConnection(int fd) {
  if (!IsConnectedStreamSocket(fd)) return false;
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return false;
  unsigned port = 0;
  if (local.ss_family == AF_INET)
    port = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  else if (local.ss_family == AF_INET6)
    port = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
  else
    return false;
  // Both tables are searched whatever the socket's family, because an IPv6 listener can also
  // accept IPv4 connections.
  return ListenerOnPort("/proc/net/tcp", port) || ListenerOnPort("/proc/net/tcp6", port);
}

}  // namespace pc
