// The run's log: a line when the door has its caller and one for the way it ended, each with
// date, time, node and process id. The file is voxa.log in the door's directory, shared by all
// nodes (lines are appended); VOXA_LOG=path names another, VOXA_LOG=none keeps no log. A log
// that cannot be written is said once on standard error and never stops the door.
#pragma once
#include <string>

// The caller, the drop file and the line, once start-up is done.
void LogStart();
// The way the run ended ("menu", "carrier lost", an internal error with its detail, ...);
// only the first call of a run writes.
void LogEnd(const std::string& how);
// Something the sysop should know that does not end the run (a console socket elsewhere).
void LogNote(const std::string& text);
// What the door last told the sysop about a failure; a run that ends without LogEnd reports it.
void LogNoteFailure(const std::string& message);
// At the program's end: the end line of a run that ended before it served the caller.
void LogProgramEnd(int exitCode);
