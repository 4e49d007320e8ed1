#include "app/startup_checks.h"

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/index_file.h"
#include "app/screens.h"
#include "door/core/console_choice.h"
#include "door/core/door_log.h"
#include "door/core/door_state.h"
#include "door/core/dropfile_io.h"
#include "platform/machine/dos.h"

namespace {

const char* const kScreens[] = {"VOXA1", "VOXA2", "VOXA3", "VOXA4", "VOXA5", "VOXA6", "VOXAHELP"};

[[noreturn]] void Refuse(const std::string& message) {
  TellSysop(message);
  EndStartup(kExitStartupFailed);
}

template <typename Work>
auto OrRefuse(const std::string& what, const std::string& path, Work work) {
  try {
    return work();
  } catch (const pc::RuntimeError& failure) {
    Refuse("Cannot open the " + what + " " + path + ": " + failure.what());
  }
}

std::string ReadOrRefuse(const std::string& what, const std::string& path) {
  return OrRefuse(what, path, [&] { return ReadWholeFile(path); });
}

// The index goes back with the same records the index builder would write; it replaces the old
// one only once it is whole on disk.
void RebuildIndex(const std::string& indexPath, const std::string& adText,
                  const std::string& adPath, const std::string& why) {
  std::vector<AdTextProblem> problems;
  std::string records = BuildIndexBytes(adText, problems);
  try {
    ReplaceDropFile(indexPath, IndexFileBytes(records, adText));
  } catch (const pc::RuntimeError& failure) {
    Refuse("The index " + indexPath + " does not fit " + adPath + " (" + why +
           ") and cannot be rebuilt: " + failure.what() + "; run voxaidx");
  }
  size_t leftOut = 0;
  for (const AdTextProblem& p : problems) leftOut += p.leftOut ? 1 : 0;
  LogNote("index " + indexPath + " did not fit " + adPath + " (" + why + "): rebuilt with " +
          std::to_string(records.size() / kIndexRecordSize) + " ads, " + std::to_string(leftOut) +
          " lines left out");
}

}  // namespace

void CheckInstallation() {
  for (const char* name : kScreens) {
    std::string path = ScreenFileName(name);
    try {
      pc::DosFile(path, pc::DosFile::Mode::Input).Close();
    } catch (const pc::RuntimeError& failure) {
      Refuse("Cannot open the screen file " + path + ": " + failure.what());
    }
  }
  const std::string adPath = app.textDir + kAdTextFileName;
  const std::string indexPath = app.indexDir + kIndexFileName;
  // The ad text is looked at in pieces: held whole, a large one would stay with the door as
  // freed heap. Only a rebuild reads it whole.
  OrRefuse("ad text file", adPath, [&] { pc::DosFile(adPath, pc::DosFile::Mode::Input).Close(); });
  std::string index = ReadOrRefuse("index", indexPath);
  std::string why =
      OrRefuse("ad text file", adPath, [&] { return IndexMismatchOfFile(index, adPath); });
  if (!why.empty()) RebuildIndex(indexPath, ReadOrRefuse("ad text file", adPath), adPath, why);
}
