// Where the tests find what they run: the sample installation of the source tree, copied for
// each test, and the built programs, started through an emulator when they were cross-built.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Copies samples/ of the source tree into dir, leaving out what a run of the door leaves
// there (its log, sockets, screen saves, node files), so that a test sees the shipped
// installation whatever ran in the tree before.
void CopySampleInstallation(const std::filesystem::path& sourceTree,
                            const std::filesystem::path& dir);

// The absolute path of a built program (VOXA_BUILD_DIR, else build/).
std::string ProgramPath(const std::string& name);
// The words that start it: the emulator's (VOXA_TEST_EMULATOR, blank-separated) before the path.
std::vector<std::string> ProgramCommand(const std::string& name);
// The same, quoted for the shell.
std::string ProgramShellCommand(const std::string& name);
// Starts the program in this process with these arguments after its own; returns on failure.
void ExecProgram(const std::string& name, const std::vector<std::string>& args);
// The same for a copy of a program elsewhere (file: its path).
void ExecProgramFile(const std::string& file, const std::vector<std::string>& args);
// True when the programs run under an emulator: system-call filters and other process-level
// tricks then see the emulator's calls, not the program's.
bool ProgramsEmulated();
