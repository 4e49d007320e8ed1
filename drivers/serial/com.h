// The serial port driver: ports 1-16, two slots, 8,192-byte receive and transmit rings.
// Every routine takes the port number first and an error result last (0 = success).
#pragma once
#include <cstdint>
#include <string>

void ComSetPortConfig(int16_t port, uint16_t base, int16_t irq, int16_t& err);
void ComOpen(int16_t port, int16_t baud, int16_t parity, int16_t stopBits, int16_t dataBits,
             int16_t& err);
void ComCtsFlowOn(int16_t port, int16_t& err);
void ComCtsFlowOff(int16_t port, int16_t& err);
void ComDtrOn(int16_t port, int16_t& err);
void ComDtrOff(int16_t port, int16_t& err);
void ComRtsOn(int16_t port, int16_t& err);
void ComRtsOff(int16_t port, int16_t& err);
void ComModemBits(int16_t port, int16_t& dcd, int16_t& ri, int16_t& dsr, int16_t& cts,
                  int16_t& deltaDcd, int16_t& trailingRi, int16_t& deltaDsr, int16_t& deltaCts,
                  int16_t& err);
void ComInputCount(int16_t port, int16_t& count, int16_t& err);
void ComOutputStatus(int16_t port, uint16_t& sent, uint16_t& pending, int16_t& err);
std::string ComRead(int16_t port, int16_t max, int16_t& err);
void ComSend(int16_t port, const std::string& text, int16_t& err);
void ComFlushInput(int16_t port, int16_t& err);
void ComFlushOutput(int16_t port, int16_t& err);
void ComSuspend(int16_t port, int16_t& err);
void ComResume(int16_t port, int16_t& err);
void ComClose(int16_t port, int16_t& err);
void ComUsePs2Table();
