// What every fuzz target shares: the input split into pieces, and an in-process door reset for
// each input (empty DoorState and AppState, power-on memory, both windows, a local caller, a
// manual clock at noon) in one temporary working directory for the whole run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Reads the input front to back; every Take is safe past the end (zeros, empty texts).
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}
  uint8_t Byte();
  // Up to the next LF (not included) or the end.
  std::string Line();
  std::string Rest();
  bool Empty() const { return at_ >= bytes_.size(); }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// Resets the door for one input; graphics 1 = ANSI caller, 0 = plain text. Every wait for a
// key gets the next of keys, round and round, a few dozen times per input; after that the
// caller's time runs out on the manual clock. A remote caller is on COM1 at 2400 on a simulated
// line that takes everything and types the keys.
void FuzzResetDoor(float graphics = 1, const std::string& keys = "\rN Q", bool remote = false);
// Writes bytes into the working directory; returns the full path.
std::string FuzzWriteFile(const std::string& name, const std::string& bytes);
// A sample installation's file, as bytes, and the same copied into the working directory.
const std::string& FuzzSampleFile(const std::string& name);
void FuzzInstallSample(const std::string& name);
// The sample Voxa.cfg installed and read, as ReadConfig leaves the application's state: read
// for real the first time, the same state copied back after that.
void FuzzReadSampleConfig();
// Runs body; leaving the program (pc::ProgramExit) and a failing file operation
// (pc::RuntimeError, which the application's trap handles) are ordinary ends of an input.
void FuzzRun(const std::function<void()>& body);
