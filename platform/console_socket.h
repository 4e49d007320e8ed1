// The sysop's console offered on a Unix-domain socket, for a door without a terminal of its
// own (a BBS runs it with the caller's line on standard input/output), and the sysop's shell
// on whichever terminal the console is.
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

#include <cstddef>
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

// The sysop's shell: `shell` runs interactively with its DOS load and terminate events, the
// console suspended (the terminal given back) while it runs and painted afresh afterwards.
// SIGINT and SIGQUIT of the terminal are the shell's, not the door's, while it runs.
// On a terminal (the door's own, or one named by configuration):
int TerminalShell(int fd, const std::string& shell);
// For the attached socket client: the shell gets a pseudo-terminal of the client's size,
// relayed through the socket until it ends (or the client goes away, which hangs it up).
// -1 when nobody is attached or the shell could not be started; else its exit code.
int ConsoleSocketShell(const std::string& shell);

// The other end of a connected Unix-domain socket runs as this user or as root; uid is the
// user it runs as (unchanged when the system cannot tell, which is refused). The door asks it
// of its client and the sysop's client of the door.
bool SocketPeerTrusted(int fd, uid_t& uid);

// Writes all of data to fd, retrying interrupted writes and waiting up to a second for a full
// non-blocking descriptor; false (errno set) when it fails.
bool WriteFully(int fd, const char* data, size_t n);

}  // namespace pc
