// voxaidx: builds the door's ad index "voxaidx.idx" from the ad text "voxatxt.srt" and the
// categories of "Voxa.cfg", in the installation directory the way the door finds them (the
// index and text directories of the configuration's *FILES section).
//
//   voxaidx [--check] [DIRECTORY]
//
// Lines whose category code is not in the configuration, or whose area code (columns 6-8) is
// not a number, are reported with their line numbers and left out of the index. Lines that
// are indexed but will not show as meant (a phone key not in the key map, blanks or a tab in
// the area code, control bytes or UTF-8 text) are reported as warnings. --check reports
// without writing. Exit code: 0 all lines indexed, 1 lines were left out, 2 nothing could be
// built (or no arguments: the usage).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/config.h"
#include "app/index_file.h"
#include "app/version.h"
#include "platform/machine/dos.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitLinesSkipped = 1;
constexpr int kExitFailed = 2;

const char* self = "voxaidx";

int Usage(std::FILE* to = stderr) {
  std::fprintf(to, "usage: %s [--check] [DIRECTORY]\n       %s --help | --version\n", self, self);
  return to == stderr ? kExitFailed : kExitClean;
}

// The old index stays in place until the new one is complete on disk.
bool WriteIndex(const std::string& name, const std::string& bytes) {
  std::string path = pc::DosResolvePath(name);
  if (path.empty()) {
    std::fprintf(stderr, "voxaidx: cannot write %s: path not found\n", name.c_str());
    return false;
  }
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::fprintf(stderr, "voxaidx: cannot write %s: %s\n", temporary.c_str(),
                   std::strerror(errno));
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "voxaidx: cannot replace %s: %s\n", path.c_str(), std::strerror(errno));
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

int Run(bool checkOnly) {
  // ReadConfig belongs to the door and ends it on a failure; the tool checks the file first.
  try {
    pc::DosFile probe("Voxa.cfg", pc::DosFile::Mode::Input);
  } catch (const pc::RuntimeError& e) {
    std::fprintf(stderr, "voxaidx: cannot read Voxa.cfg: %s (error %d)\n", e.what(), e.number());
    return kExitFailed;
  }
  ReadConfig();
  if (app.categoryCount == 0)
    std::fprintf(stderr, "voxaidx: Voxa.cfg lists no categories (*MENU section)\n");

  std::string textName = app.textDir + kAdTextFileName;
  std::string adText;
  try {
    adText = ReadWholeFile(textName);
  } catch (const pc::RuntimeError& e) {
    std::fprintf(stderr, "voxaidx: cannot read %s: %s (error %d)\n", textName.c_str(), e.what(),
                 e.number());
    return kExitFailed;
  }

  std::vector<AdTextProblem> problems;
  int emptyLines = 0;
  std::string index = BuildIndexBytes(adText, problems, emptyLines);
  size_t leftOut = 0;
  for (const AdTextProblem& p : problems) {
    std::fprintf(stderr, "%s line %d: %s%s\n", textName.c_str(), p.line,
                 p.leftOut ? "" : "warning: ", p.message.c_str());
    if (p.leftOut) ++leftOut;
  }

  size_t records = index.size() / kIndexRecordSize;
  std::string indexName = app.indexDir + kIndexFileName;
  if (!checkOnly && !WriteIndex(indexName, IndexFileBytes(index, adText))) return kExitFailed;
  std::string where;
  if (!checkOnly)
    where = ", written to " +
            std::filesystem::absolute(pc::DosResolvePath(indexName)).lexically_normal().string();
  std::printf("voxaidx: %zu ads indexed, %zu lines left out, %zu warnings, %d empty lines%s\n",
              records, leftOut, problems.size() - leftOut, emptyLines, where.c_str());
  return leftOut == 0 ? kExitClean : kExitLinesSkipped;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0 && argv[0][0]) self = argv[0];
  // Without a directory it would build wherever it was started: a sysop names it.
  if (argc < 2) return Usage();
  bool checkOnly = false;
  std::string directory;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--check") {
      checkOnly = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      std::printf(
          "Builds the ad index voxaidx.idx from voxatxt.srt and the categories of Voxa.cfg\n"
          "in DIRECTORY (default: here). --check reports the lines that would be left out\n"
          "and writes nothing. Exit status: 0 all ads indexed, 1 lines left out, 2 failed.\n");
      return kExitClean;
    } else if (arg == "--version") {
      std::fputs(VersionLine("voxaidx").c_str(), stdout);
      return kExitClean;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (directory.empty()) {
      directory = arg;
    } else {
      return Usage();
    }
  }
  if (!directory.empty() && chdir(directory.c_str()) != 0) {
    std::fprintf(stderr, "voxaidx: cannot enter %s: %s\n", directory.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  try {
    return Run(checkOnly);
  } catch (const pc::RuntimeError& e) {
    std::fprintf(stderr, "voxaidx: %s (error %d)\n", e.what(), e.number());
    return kExitFailed;
  } catch (const pc::ProgramExit&) {
    std::fprintf(stderr, "voxaidx: Voxa.cfg could not be read\n");
    return kExitFailed;
  }
}
