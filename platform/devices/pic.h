// The two 8259 interrupt controllers of an AT: master at 20h/21h (IRQ 0-7), slave at A0h/A1h
// (IRQ 8-15) cascaded into the master's IRQ 2. Edge-triggered, fully nested, as the BIOS sets
// them up.
#pragma once
#include <cstdint>

#include "platform/devices/ports.h"
#include "platform/machine/interrupts.h"

namespace pc {

constexpr uint16_t kPortPicMasterCommand = 0x20;
constexpr uint16_t kPortPicMasterMask = 0x21;
constexpr uint16_t kPortPicSlaveCommand = 0xA0;
constexpr uint16_t kPortPicSlaveMask = 0xA1;

constexpr uint8_t kPicEoi = 0x20;          // non-specific end of interrupt
constexpr uint8_t kPicSpecificEoi = 0x60;  // OR the level
constexpr uint8_t kPicReadIrr = 0x0A;
constexpr uint8_t kPicReadIsr = 0x0B;
constexpr uint8_t kPicIcw1 = 0x10;
constexpr uint8_t kPicIcw1NeedsIcw4 = 0x01;
constexpr int kPicCascadeIrq = 2;

// Masks the BIOS leaves: timer, keyboard, cascade and floppy enabled; the slave all masked.
constexpr uint8_t kPicMasterPowerOnMask = 0xB8;
constexpr uint8_t kPicSlavePowerOnMask = 0xFF;

class Pic : public PortDevice, public InterruptSource {
 public:
  Pic();
  ~Pic() override;
  Pic(const Pic&) = delete;
  Pic& operator=(const Pic&) = delete;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  int Acknowledge() override;

  // A device's interrupt output. Several devices may drive one IRQ (shared lines); the
  // request is latched on the rising edge of their OR.
  void SetRequest(int irq, const void* device, bool level) {
    // A UART raises and drops its request for every byte it sends, most often on a line
    // no other device drives: those two cases stay inline.
    if (driversUsed_ == 0 && level && device && unsigned(irq) <= 15) {
      drivers_[driversUsed_++] = Driver{device, irq};
      Pulse(irq);
    } else if (driversUsed_ == 1 && !level && drivers_[0].device == device &&
               drivers_[0].irq == irq) {
      driversUsed_ = 0;
    } else {
      SetSharedRequest(irq, device, level);
    }
  }
  // A request edge with nothing held high afterwards (the timer's tick).
  void Pulse(int irq) {
    if (irq < 0 || irq > 15) return;
    chip_[irq < 8 ? 0 : 1].irr |= uint8_t(1u << (irq & 7));
    // Raised whatever the mask says, once a byte: a masked request lowers it again at the
    // next safe point's acknowledgement.
    SetRequesting(true);
  }

  struct Chip {
    uint8_t imr = 0, irr = 0, isr = 0;
    uint8_t vectorBase = 0;
    int initStep = 0;  // 0 = running; 2-4 = expecting that ICW on the mask port
    bool needsIcw4 = false;
    bool readIsr = false;
  };
  const Chip& Master() const { return chip_[0]; }
  const Chip& Slave() const { return chip_[1]; }

 private:
  struct Driver {
    const void* device = nullptr;
    int irq = -1;
  };
  void SetSharedRequest(int irq, const void* device, bool level);
  // The output follows every change of a mask and every acknowledgement: high while any
  // unmasked request is latched (one that an interrupt in service holds back included).
  void UpdateOutput() {
    SetRequesting((chip_[0].irr & ~chip_[0].imr) || (chip_[1].irr & ~chip_[1].imr));
  }
  void Command(Chip& chip, uint8_t value);
  void MaskWrite(Chip& chip, uint8_t value);
  static int HighestBit(uint8_t bits);
  int Pending(const Chip& chip) const;

  // What a byte sent reaches first, in one cache line: the chips and the first drivers.
  Chip chip_[2];
  int driversUsed_ = 0;
  static constexpr int kMaxDrivers = 16;
  Driver drivers_[kMaxDrivers];  // the first driversUsed_ hold their line high
};

}  // namespace pc
