#include "door/core/door_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "door/core/door_state.h"
#include "platform/clock.h"
#include "platform/log_file.h"
#include "platform/world.h"

namespace {

struct LogState {
  bool ended = false;
  bool warned = false;
  std::string lastFailure;
};

LogState& TheLog() {
  static LogState state;
  return state;
}

// Tests and fuzz targets put this state back with the rest of the world.
[[maybe_unused]] const bool kResetRegistered =
    pc::RegisterReset(pc::ResetLayer::Door, [] { TheLog() = LogState(); });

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
  if (TheLog().ended) return;
  TheLog().ended = true;
  Write("end: " + how);
}

void LogNote(const std::string& text) {
  Write("note: " + text);
}

void LogNoteFailure(const std::string& message) {
  TheLog().lastFailure = message;
}

void LogProgramEnd(int exitCode) {
  if (TheLog().ended) return;
  std::string how = "start-up failure, exit code " + std::to_string(exitCode);
  if (!TheLog().lastFailure.empty()) how += ": " + TheLog().lastFailure;
  LogEnd(how);
}
