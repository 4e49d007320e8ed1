// Runs a fuzz target without libFuzzer, as CI does: every file of its corpus, then a fixed
// number of mutations of them drawn from a seeded generator, so each run tries the same inputs.
// Usage: fuzz_NAME [-runs=N] [-dict=FILE] [FILE or DIRECTORY ...]
// Without files it takes the corpus and dictionary the build names. An input that ends the
// process (an assert, a sanitizer report) is saved first as crash-NAME-<index> in the
// directory the program started in, to replay it by name.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

constexpr int kDefaultRuns = 2000;
constexpr size_t kMaxInput = 8192;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Dictionary lines as libFuzzer reads them: name="value" with \\, \" and \xNN escapes.
std::vector<std::string> ReadDictionary(const std::filesystem::path& path) {
  std::vector<std::string> tokens;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t open = line.find('"');
    size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    std::string token;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\' || i + 1 >= close) {
        token += line[i];
      } else if (line[i + 1] == 'x' && i + 3 < close) {
        token += char(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        token += line[++i];
      }
    }
    tokens.push_back(token);
  }
  return tokens;
}

class Mutator {
 public:
  Mutator(const std::vector<std::string>& corpus, const std::vector<std::string>& dict)
      : corpus_(corpus), dict_(dict) {}

  std::string Next() {
    std::string s = corpus_.empty() ? std::string() : corpus_[Below(corpus_.size())];
    int steps = 1 + int(Below(4));
    for (int i = 0; i < steps; ++i) Step(s);
    if (s.size() > kMaxInput) s.resize(kMaxInput);
    return s;
  }

 private:
  size_t Below(size_t n) { return n == 0 ? 0 : size_t(rng_() % n); }

  void Step(std::string& s) {
    size_t at = Below(s.size() + 1);
    switch (Below(8)) {
      case 0:
        if (!s.empty()) s[Below(s.size())] ^= char(1u << Below(8));
        break;
      case 1:
        if (!s.empty()) s[Below(s.size())] = char(Interesting());
        break;
      case 2:
        s.insert(at, 1 + Below(4), char(Interesting()));
        break;
      case 3:
        if (!s.empty()) s.erase(Below(s.size()), 1 + Below(16));
        break;
      case 4:
        if (!s.empty()) {
          size_t from = Below(s.size());
          s.insert(at, s.substr(from, 1 + Below(32)));
        }
        break;
      case 5:
      case 6:
        if (!dict_.empty()) s.insert(at, dict_[Below(dict_.size())]);
        break;
      default:
        if (!corpus_.empty()) {
          const std::string& other = corpus_[Below(corpus_.size())];
          s = s.substr(0, at) + other.substr(Below(other.size() + 1));
        }
        break;
    }
  }

  uint8_t Interesting() {
    static constexpr uint8_t kBytes[] = {0,   1,   '\r', '\n', 0x1A, 0x1B, '[',  ';',  '@', '~',
                                         ' ', '0', '9',  ',',  0x7F, 0x80, 0xFF, 0xFE, 0xC3};
    return Below(3) == 0 ? uint8_t(rng_()) : kBytes[Below(sizeof kBytes)];
  }

  const std::vector<std::string>& corpus_;
  const std::vector<std::string>& dict_;
  std::mt19937 rng_{0x566F7861};
};

// The input being run, for the crash handlers.
std::string current;
std::string crashBase;
std::string crashPath;

void SaveCurrent() {
  int fd = open(crashPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, current.data(), current.size());
  (void)ignored;
  close(fd);
  const char note[] = "replay: the input that ended the run was saved as ";
  ignored = write(2, note, sizeof note - 1);
  ignored = write(2, crashPath.data(), crashPath.size());
  ignored = write(2, "\n", 1);
}

void OnFatalSignal(int sig) {
  SaveCurrent();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Run(const std::string& input, size_t index) {
  current = input;
  crashPath = crashBase + std::to_string(index);
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kDefaultRuns;
  std::filesystem::path dictPath = VOXA_FUZZ_DICT;
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("-runs=", 0) == 0) {
      runs = std::atoi(arg.c_str() + 6);
    } else if (arg.rfind("-dict=", 0) == 0) {
      dictPath = arg.substr(6);
    } else {
      paths.emplace_back(arg);
    }
  }
  bool ownCorpus = paths.empty();
  if (ownCorpus) paths.emplace_back(VOXA_FUZZ_CORPUS);

  std::vector<std::string> corpus;
  for (const auto& p : paths) {
    if (std::filesystem::is_directory(p)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) corpus.push_back(ReadFile(f));
    } else if (std::filesystem::is_regular_file(p)) {
      corpus.push_back(ReadFile(p));
    } else {
      std::fprintf(stderr, "replay: no such file or directory: %s\n", p.c_str());
      return 2;
    }
  }
  // Files named on the command line are replayed as they are, nothing more.
  if (!ownCorpus) runs = 0;
  std::vector<std::string> dict;
  if (std::filesystem::is_regular_file(dictPath)) dict = ReadDictionary(dictPath);

  crashBase = (std::filesystem::current_path() / "crash-").string() + VOXA_FUZZ_NAME + "-";
  signal(SIGABRT, OnFatalSignal);
  signal(SIGSEGV, OnFatalSignal);
  signal(SIGFPE, OnFatalSignal);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(SaveCurrent);

  size_t index = 0;
  for (const std::string& input : corpus) Run(input, index++);
  Mutator mutator(corpus, dict);
  for (int i = 0; i < runs; ++i) Run(mutator.Next(), index++);
  std::printf("%s: %zu inputs (%zu corpus files, %d mutations), no crash\n", VOXA_FUZZ_NAME, index,
              corpus.size(), runs);
  return 0;
}
