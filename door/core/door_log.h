// The run's log: a line when the door has its caller and one at its end, each with
// date, time, node and process id. The file is voxa.log in the door's directory, shared by all
// nodes (lines are appended); VOXA_LOG=path names another, VOXA_LOG=none keeps no log. A log
// that cannot be written is said once on standard error and never stops the door.
#pragma once
#include <string>

// The caller, the drop file and the line, once start-up is done.
void LogStart();
// The way the run ended ("menu", "carrier lost", ...); the first call of a run counts.
void LogEnd(const std::string& how);
// A fatal internal error with its detail: the way the run ended, whatever was said before.
void LogInternalError(const std::string& how);
// What failed while the door was closing (the drop file not written back).
void LogCloseFailure(const std::string& what);
// Something the sysop should know that does not end the run (a console socket elsewhere).
void LogNote(const std::string& text);
// What the door last told the sysop about a failure; a run that ends without LogEnd reports it.
void LogNoteFailure(const std::string& message);
// At the program's end, with its exit status: the end line, which says how the run ended (a
// start-up failure when it never served the caller), what failed while closing, and the
// status when it is not 0.
void LogProgramEnd(int exitCode);
