// The state that lives for the program's run, reached one way and put back by one ResetWorld:
// tests and fuzz targets run the door many times in one process.
//
// Each kind of run-wide state is a record reached with pc::The<Record, Order>(). Its first use
// makes it and registers its reset there, beside the state (as an emulator registers a device's
// reset when the device is realised). The reset assigns a fresh record: a record owns what it
// holds (descriptors, lines, buffers), so that is the whole reset. A record whose reset must do
// one thing first (give a terminal back before its descriptor closes, clear pages in place
// rather than map a new megabyte) says so with a member `void Reset()`. Only what a signal
// handler or a last resort at abnormal end must reach stays in plain statics (the hang-up
// flags, the emergency terminal restore).
#pragma once
#include <cstdint>

namespace pc {

// The order of the resets, and of the records' end at process exit: the layers above the PC
// first (they still use those below), then the PC's parts, each before what it is wired to.
// Records of one order do not depend on each other; they go in the order they were made.
enum class ResetOrder : uint8_t {
  Application,
  Door,
  Drivers,
  SerialHardware,  // UARTs, PIC, timer and lines: on the bus, among the pumps, the IRQ source
  Console,         // the sysop's terminal given back
  ConsoleSocket,   // its listener closed
  Interrupts,      // vectors, IF, pumps, the idle rule
  Ports,
  Memory,
  Bios,
  Dos,   // after the vectors: it puts its services back in
  Kept,  // never reset (the clock: tests choose one); ends last
};

// The resets and ends, registered once per record at its first use. Not for direct use.
void RegisterState(ResetOrder order, void (*reset)(), void (*end)());

// Every record made so far, in ResetOrder, then the hang-up signals noted so far. The clock is
// left as it is.
void ResetWorld();

template <class T, ResetOrder kOrder>
class WorldState {
 public:
  // Reached at every safe point by some: after the first call a plain load, without the guard
  // of a function-local static.
  static T& Get() { return record_ ? *record_ : Make(); }

 private:
  [[gnu::noinline]] static T& Make() {
    record_ = new T();
    RegisterState(kOrder, &Reset, &End);
    return *record_;
  }
  static void Reset() {
    if (!record_) return;
    if constexpr (requires(T & t) { t.Reset(); })
      record_->Reset();
    else
      *record_ = T();
  }
  // At process exit, in ResetOrder: a record wired to others ends while they still exist.
  static void End() {
    T* record = record_;
    record_ = nullptr;
    delete record;
  }
  static inline T* record_ = nullptr;
};

template <class T, ResetOrder kOrder>
inline T& The() {
  return WorldState<T, kOrder>::Get();
}

}  // namespace pc
