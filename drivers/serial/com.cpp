// Placeholder bodies until the driver lands: enough for a local run, nothing remote.
#include "drivers/serial/com.h"

void ComSetPortConfig(int16_t, uint16_t, int16_t, int16_t& err) { err = 0; }
void ComOpen(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t& err) { err = 0; }
void ComCtsFlowOn(int16_t, int16_t& err) { err = 0; }
void ComCtsFlowOff(int16_t, int16_t& err) { err = 0; }
void ComDtrOn(int16_t, int16_t& err) { err = 0; }
void ComDtrOff(int16_t, int16_t& err) { err = 0; }
void ComRtsOn(int16_t, int16_t& err) { err = 0; }
void ComRtsOff(int16_t, int16_t& err) { err = 0; }
void ComModemBits(int16_t, int16_t& dcd, int16_t& ri, int16_t& dsr, int16_t& cts,
                  int16_t& deltaDcd, int16_t& trailingRi, int16_t& deltaDsr, int16_t& deltaCts,
                  int16_t& err) {
  dcd = 1;
  ri = dsr = cts = deltaDcd = trailingRi = deltaDsr = deltaCts = 0;
  err = 0;
}
void ComInputCount(int16_t, int16_t& count, int16_t& err) { count = 0, err = 0; }
void ComOutputStatus(int16_t, uint16_t& sent, uint16_t& pending, int16_t& err) {
  sent = 0, pending = 0, err = 0;
}
std::string ComRead(int16_t, int16_t, int16_t& err) {
  err = 0;
  return {};
}
void ComSend(int16_t, const std::string&, int16_t& err) { err = 0; }
void ComFlushInput(int16_t, int16_t& err) { err = 0; }
void ComFlushOutput(int16_t, int16_t& err) { err = 0; }
void ComSuspend(int16_t, int16_t& err) { err = 0; }
void ComResume(int16_t, int16_t& err) { err = 0; }
void ComClose(int16_t, int16_t& err) { err = 0; }
void ComUsePs2Table() {}
