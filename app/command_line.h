// The program's own questions, --help and --version, answered before the door starts.
#pragma once

// True when the first argument asks one of them: the answer is printed on standard output
// and code is the exit status. Everything else is left to the start-up's rules.
bool AnswerProgramQuery(int argc, char** argv, int& code);
