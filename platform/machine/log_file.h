// Appending a line to a log file that several processes share.
#pragma once
#include <string>

namespace pc {

// Opens path for appending (created 0644 when missing), writes line in one write so that
// lines of processes sharing the file never interleave, and closes it. False with a reason
// in error when the file cannot be opened, is not a regular file of the process's own user
// (a symbolic link is never followed), or the line is not written whole.
bool AppendLogLine(const std::string& path, const std::string& line, std::string& error);

}  // namespace pc
