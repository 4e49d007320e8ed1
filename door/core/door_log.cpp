#include "door/core/door_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "door/core/door_state.h"
#include "platform/machine/clock.h"
#include "platform/machine/log_file.h"
#include "platform/machine/world.h"

namespace {

struct LogState {
  bool ended = false;
  bool warned = false;
  std::string how;  // the way the run ended, once known
  bool internalError = false;
  std::string closeFailure;  // what failed while the door was closing
  std::string lastFailure;
};

LogState& TheLog() {
  return pc::The<LogState, pc::ResetOrder::Door>();
}

std::string LogPath() {
  const char* setting = std::getenv("VOXA_LOG");
  if (setting && *setting) return setting;
  return "voxa.log";  // the door runs in its own directory
}

void Write(const std::string& text) {
  std::string path = LogPath();
  if (path == "none") return;
  pc::DateTime now = pc::CurrentClock().Now();
  int node = DoorInt(door.nodeNumber);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, int(now.second));
  std::string line = std::string(stamp) + " node " + (node > 0 ? std::to_string(node) : "-") +
                     " pid " + std::to_string(::getpid()) + " " + text + "\n";
  std::string error;
  if (!pc::AppendLogLine(path, line, error) && !TheLog().warned) {
    TheLog().warned = true;
    std::fprintf(stderr, "The log cannot be written (%s); the door runs on without it\n",
                 error.c_str());
    std::fflush(stderr);
  }
}

std::string LineText() {
  if (!CallerIsRemote()) return "local";
  return "COM" + std::to_string(DoorInt(door.comPort));
}

}  // namespace

void LogStart() {
  Write("start: " + door.userName + ", drop file " + door.dropFileType + " " + door.dropFilePath +
        ", line " + LineText());
}

void LogEnd(const std::string& how) {
  if (TheLog().how.empty()) TheLog().how = how;
}

void LogInternalError(const std::string& how) {
  LogState& log = TheLog();
  if (log.internalError) return;
  log.internalError = true;
  log.how = how;
}

void LogCloseFailure(const std::string& what) {
  if (TheLog().closeFailure.empty()) TheLog().closeFailure = what;
}

void LogNote(const std::string& text) {
  Write("note: " + text);
}

void LogNoteFailure(const std::string& message) {
  TheLog().lastFailure = message;
}

void LogProgramEnd(int exitCode) {
  LogState& log = TheLog();
  if (log.ended) return;
  log.ended = true;
  // Written when the exit status is known, so that the line says what the status says.
  bool served = !log.how.empty();
  std::string how = served ? log.how : "start-up failure";
  // The trap names a failed write-back already when the closing fails the same way again.
  if (!log.closeFailure.empty() && how.find(log.closeFailure) == std::string::npos)
    how += "; " + log.closeFailure;
  if (exitCode != 0) how += ", exit code " + std::to_string(exitCode);
  if (!served && !log.lastFailure.empty()) how += ": " + log.lastFailure;
  Write("end: " + how);
}
