// A line over Linux descriptors: standard input/output, or a socket or pipe the BBS handed
// over. Carrier is high while the far end is there; CTS follows whether the output can take
// more, so a caller who stops reading holds the door's output instead of losing it.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/lines/line.h"
#include "platform/machine/interrupts.h"

namespace pc {

class FdLine : public Line, public Pump {
 public:
  // inFd and outFd may be one descriptor (a socket, a terminal). Nothing is done to them
  // until the UART first uses the line.
  FdLine(int inFd, int outFd);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  void Activate() override;
  bool HasInput() override;
  uint8_t TakeInput(uint8_t& errors) override;
  bool CanAccept() override;
  void Put(uint8_t byte) override;
  bool Carrier() override;
  bool ClearToSend() override { return CanAccept(); }
  ModemInputs Inputs() override;
  uint64_t* Stamp() override { return &stamp_; }

  bool Service() override;
  int PollFds(struct pollfd* fds, int max) override;
  void PollResult(const struct pollfd* fds, int count) override;
  void BeforeBlock() override;
  // Its bytes come in through the idle rule's wait or its own looks; every byte the UART
  // hands it is news.
  bool WaitsForNews() const override { return true; }

  // Puts a terminal back the way it was found and stops using the descriptors. Safe to call
  // more than once; runs on every way out of the program.
  void Release();
  bool Active() const { return active_; }
  size_t PendingOutput() const { return outEnd_ - outAt_; }

  // Bytes kept toward the far end before CTS drops, and read ahead from it.
  static constexpr size_t kOutLimit = 16384;
  static constexpr size_t kInLimit = 4096;

 protected:
  // A device line has modem lines of its own; an fd line derives them.
  virtual void RefreshSignals() {}
  bool Moved(bool force);
  // What a look at the descriptors found: input read, output written (at once with flush).
  bool Take(short inEvents, short outEvents, bool flush);
  // now: the clock as WriteDue read it, which Flush takes for the time of its write (0: it
  // reads the clock itself).
  bool WriteDue(uint64_t& now);
  void Flush(uint64_t now = 0);
  void Fill();
  void NoteGone() {
    gone_ = true;
    Touch();
  }
  // Every change of what the line answers the UART moves the stamp.
  void Touch() { ++stamp_; }
  bool Gone() const { return gone_; }
  int ReadFd() const { return readFd_; }

  int inFd_, outFd_;

 private:
  [[gnu::noinline]] void MakeRoom();
  [[gnu::noinline]] void PutGrowing(uint8_t byte);  // Put past the buffer's room
  ssize_t WriteSome(const char* data, size_t len);
  ssize_t ReadSome(char* data, size_t len);
  void CheckHangup(short revents);

  int readFd_ = -1, writeFd_ = -1;  // non-blocking views of the descriptors
  bool ownReadFd_ = false, ownWriteFd_ = false;
  bool socket_ = false;
  bool active_ = false;
  bool gone_ = false;
  bool rawTerminal_ = false;
  struct termios savedTermios_ {};
  std::string in_;
  size_t inAt_ = 0;
  // Bytes toward the far end: written from outAt_ to outEnd_. Every byte sent is stored here,
  // so the room for it is made ahead, out of line (MakeRoom).
  std::vector<char> out_;
  size_t outAt_ = 0, outEnd_ = 0;
  uint64_t lastIoNs_ = 0;
  uint64_t lastWriteNs_ = 0;
  bool writeBlocked_ = false;
  uint32_t quietCalls_ = 0;
  uint64_t stamp_ = 1;
};

}  // namespace pc
