#include "app/command_line.h"

#include <cstdio>
#include <string>

#include "app/version.h"

bool AnswerProgramQuery(int argc, char** argv, int& code) {
  if (argc < 2) return false;
  std::string ask = argv[1];
  const char* self = argv[0] && *argv[0] ? argv[0] : "voxa";
  if (ask == "--version" || ask == "-V") {
    std::fputs(VersionLine("voxa").c_str(), stdout);
  } else if (ask == "--help" || ask == "-h") {
    std::printf(
        "usage: %s DOORCONF [SWITCH...]\n"
        "       %s -d DROPFILE [-n NODE] [DOORCONF] [SWITCH...]\n"
        "       %s -h | --help | -V | --version\n"
        "Runs the %s door for one caller. DOORCONF has four lines: the drop file's\n"
        "path, the BBS name, the sysop's first name and last name. The door reads Voxa.cfg,\n"
        "the screens and the ads from the directory it starts in.\n"
        "\n"
        "  -d, --dropfile=PATH   the drop file; DOORCONF's first line is then not used, and\n"
        "                        without DOORCONF the names come from VOXA_BBS_NAME and\n"
        "                        VOXA_SYSOP_NAME\n"
        "  -n, --node=NODE       the node number, whatever the drop file says\n"
        "\n"
        "Switches (any letter case):\n"
        "  LOCAL                 the sysop logs in at the console, no BBS\n"
        "  DOORSYS DOOR32 PCB121 PCB122 RBBS WILDCAT\n"
        "                        the drop file's format (default: from its name)\n"
        "  LOCKED:SPEED          a serial device runs at SPEED bit/s\n"
        "  IRQ=N ADDR=&HXXX      the port's interrupt line and UART address\n"
        "  PS2                   the PS/2 port table for ports 3-8\n"
        "  NETWORK               open shared files as on a network\n"
        "\n"
        "Environment: VOXA_COM1..VOXA_COM16 (stdio, fd:N, telnet:N, /dev/ttyS0),\n"
        "VOXA_CALLER_CHARSET (cp437, utf8), VOXA_CONSOLE_TTY, VOXA_CONSOLE_SOCKET,\n"
        "VOXA_CONSOLE_CHARSET, VOXA_LOG (a path, or none), VOXA_BBS_NAME, VOXA_SYSOP_NAME.\n"
        "See voxa(1).\n",
        self, self, self, kDoorTitle);
  } else {
    return false;
  }
  code = std::fflush(stdout) == 0 ? 0 : 1;
  return true;
}
