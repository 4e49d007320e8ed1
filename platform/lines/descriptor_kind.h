// What an inherited descriptor is: the checks of a caller's line that a drop file names, and
// whether a socket is the caller's own connection or a host's relay.
#pragma once
#include <string>

namespace pc {

// "not open", "a regular file", "a terminal", "a pipe", "a directory", "a device",
// "a listening socket", "a socket that is not connected", "a datagram socket",
// "a connected socket".
std::string DescriptorKindText(int fd);
bool IsConnectedStreamSocket(int fd);
bool IsTerminal(int fd);
bool IsSocket(int fd);
bool OpenForReading(int fd);
bool OpenForWriting(int fd);

// A TCP connection whose end here was accepted by a listener on this machine (a host that
// hands over the caller's own connection keeps its server listening on that port), as
// opposed to one this end opened to a listener (a host's relay on the loopback, whose far
// end speaks the protocol to the caller).
bool AcceptedTcpConnection(int fd);

}  // namespace pc
