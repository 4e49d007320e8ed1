// The sysop's console offered on a Unix-domain socket, for a door without a terminal of its
// own (a BBS runs it with the caller's line on standard input/output).
//
// A client (tools/voxasysop) connects and sends one hello line:
//   "VOXA-SYSOP 1 <utf8|cp437> <rows> <cols>\n"
// after which the stream carries terminal bytes both ways: the client's keys in, exactly as
// its terminal sends them, and the local screen out, painted as on a terminal. A connection
// is turned away with one line "Refused: <reason>\r\n" when its peer is neither the socket's
// owner nor root (checked on the peer's credentials, not only the file mode), when another
// client is attached, or when no hello arrives in time. A client that goes away leaves the
// door headless until the next one attaches.
#pragma once
#include <sys/types.h>

#include <string>

namespace pc {

constexpr const char* kConsoleHello = "VOXA-SYSOP 1";
constexpr const char* kConsoleRefused = "Refused: ";
constexpr int kConsoleHelloTimeoutMs = 5000;

// Creates the socket (mode 0600) and listens on it from the next safe point on. An existing
// name is taken over only when it is a socket of ours that nobody listens on; anything else
// is refused with a message in `error`. The socket is removed at exit (DosRunAtExit).
// Opening the path already open does nothing. `whose` names the console in the refusal a
// second client gets ("another sysop is attached to <whose>").
bool ConsoleSocketOpen(const std::string& path, std::string& error,
                       const std::string& whose = "this door");
// True when a live listener (another door) holds the name.
bool ConsoleSocketHeld(const std::string& path);
// Detaches a client, stops listening and removes the socket.
void ConsoleSocketClose();
bool ConsoleSocketListening();
bool ConsoleSocketAttached();
const std::string& ConsoleSocketPath();

// The other end of a connected Unix-domain socket runs as this user or as root; uid is the
// user it runs as (unchanged when the system cannot tell, which is refused). The door asks it
// of its client and the sysop's client of the door.
bool SocketPeerTrusted(int fd, uid_t& uid);

// The attached client's descriptor and its terminal's size, for the sysop's shell relayed
// through it; -1 when nobody is attached.
int ConsoleSocketClient(int& rows, int& cols);
// The client went away while the shell ran: the console is left headless.
void ConsoleSocketClientGone();

}  // namespace pc
