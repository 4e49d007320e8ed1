#include "tests/support/platform/installation.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// The same leftovers the install step leaves out of the sample.
bool LeftByARun(const fs::path& file) {
  std::string name = file.filename().string();
  auto ends = [&name](const std::string& tail) {
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends(".log") || ends(".sock") || ends(".BSV") || ends(".new") ||
         (name.rfind("node", 0) == 0 && ends(".cfg"));
}

}  // namespace

void CopySampleInstallation(const fs::path& sourceTree, const fs::path& dir) {
  fs::path samples = sourceTree / "samples";
  fs::create_directories(dir);
  for (auto it = fs::recursive_directory_iterator(samples);
       it != fs::recursive_directory_iterator(); ++it) {
    fs::path to = dir / fs::relative(it->path(), samples);
    if (it->is_directory()) {
      fs::create_directories(to);
    } else if (it->is_regular_file() && !LeftByARun(it->path())) {
      fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing);
    }
  }
}

std::string ProgramPath(const std::string& name) {
  return fs::absolute(fs::path(Env("VOXA_BUILD_DIR", "build")) / name).string();
}

namespace {

std::vector<std::string> CommandFor(const std::string& file) {
  std::vector<std::string> words;
  std::istringstream emulator(Env("VOXA_TEST_EMULATOR", ""));
  for (std::string word; emulator >> word;) words.push_back(word);
  words.push_back(file);
  return words;
}

}  // namespace

std::vector<std::string> ProgramCommand(const std::string& name) {
  return CommandFor(ProgramPath(name));
}

std::string ProgramShellCommand(const std::string& name) {
  std::string command;
  for (const std::string& word : ProgramCommand(name)) {
    if (!command.empty()) command += ' ';
    command += "'" + word + "'";
  }
  return command;
}

void ExecProgramFile(const std::string& file, const std::vector<std::string>& args) {
  std::vector<std::string> words = CommandFor(file);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
}

void ExecProgram(const std::string& name, const std::vector<std::string>& args) {
  ExecProgramFile(ProgramPath(name), args);
}

bool ProgramsEmulated() {
  return !Env("VOXA_TEST_EMULATOR", "").empty();
}
