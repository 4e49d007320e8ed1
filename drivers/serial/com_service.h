// The serial driver's interrupt side, as the call interface in com.cpp uses it: service of a
// slot, kick, IRQ masks, the IRQ handlers and the driver-wide hooks, and the uninstall.
#pragma once
#include <cstdint>

#include "drivers/serial/com_driver.h"
#include "platform/machine/interrupts.h"

uint8_t ComIrqVectorNumber(int irq);
pc::Vector ComIrqHandler(int irq);
void ComServiceSlot(ComDriverState& d, int slot);
void ComKick(ComDriverState& d, int slot);
void ComMaskIrq(int irq);
void ComUnmaskIrq(int irq);
// Saves and replaces the timer tick (1Ch), program terminate (20h) and DOS function (21h)
// vectors, and the one the kicks are raised through.
void ComInstallHooks(ComDriverState& d);
void ComUninstall(ComDriverState& d);

// Writes back the UART registers saved at open (divisor, IER, LCR, then MCR).
void ComRestoreUart(const PortSlot& p);
