#include "platform/devices/pic.h"

#include <bit>

namespace pc {

Pic::Pic() {
  chip_[0].imr = kPicMasterPowerOnMask;
  chip_[0].vectorBase = kVecIrqMasterBase;
  chip_[1].imr = kPicSlavePowerOnMask;
  chip_[1].vectorBase = kVecIrqSlaveBase;
  UpdateOutput();
  MapPorts(kPortPicMasterCommand, 2, this);
  MapPorts(kPortPicSlaveCommand, 2, this);
}

Pic::~Pic() {
  UnmapPorts(this);
}

uint8_t Pic::In(uint16_t port) {
  Chip& chip = chip_[port >= kPortPicSlaveCommand ? 1 : 0];
  if ((port & 1) == 1) return chip.imr;
  return chip.readIsr ? chip.isr : chip.irr;
}

void Pic::Out(uint16_t port, uint8_t value) {
  Chip& chip = chip_[port >= kPortPicSlaveCommand ? 1 : 0];
  if ((port & 1) == 1)
    MaskWrite(chip, value);
  else
    Command(chip, value);
}

void Pic::Command(Chip& chip, uint8_t value) {
  if (value & kPicIcw1) {
    chip.initStep = 2;
    chip.needsIcw4 = (value & kPicIcw1NeedsIcw4) != 0;
    chip.imr = 0;
    chip.isr = 0;
    chip.irr = 0;
    UpdateOutput();
    return;
  }
  if ((value & 0xE0) == kPicEoi) {
    int level = HighestBit(chip.isr);
    if (level >= 0) chip.isr &= uint8_t(~(1u << level));
  } else if ((value & 0xE0) == kPicSpecificEoi) {
    chip.isr &= uint8_t(~(1u << (value & 7)));
  } else if (value == kPicReadIrr) {
    chip.readIsr = false;
  } else if (value == kPicReadIsr) {
    chip.readIsr = true;
  }
}

void Pic::MaskWrite(Chip& chip, uint8_t value) {
  switch (chip.initStep) {
    case 2:
      chip.vectorBase = value & 0xF8;
      chip.initStep = 3;
      return;
    case 3:
      chip.initStep = chip.needsIcw4 ? 4 : 0;
      return;
    case 4:
      chip.initStep = 0;
      return;
    default:
      chip.imr = value;
      UpdateOutput();
  }
}

// Lowest set bit: IRQ 0 has the highest priority.
int Pic::HighestBit(uint8_t bits) {
  return bits ? std::countr_zero(bits) : -1;
}

// The level of the chip's highest-priority request that may interrupt now, or -1.
int Pic::Pending(const Chip& chip) const {
  uint8_t requests = chip.irr & uint8_t(~chip.imr);
  if (&chip == &chip_[0] && !(chip.imr & (1u << kPicCascadeIrq)) && Pending(chip_[1]) >= 0)
    requests |= 1u << kPicCascadeIrq;
  int level = HighestBit(requests);
  if (level < 0) return -1;
  int serving = HighestBit(chip.isr);
  if (serving >= 0 && serving <= level) return -1;
  return level;
}

int Pic::Acknowledge() {
  Chip& master = chip_[0];
  Chip& slave = chip_[1];
  // The safe points ask only while the output is high; a request that an interrupt in
  // service holds back keeps it high.
  if (!(master.irr & ~master.imr) && !(slave.irr & ~slave.imr)) {
    SetRequesting(false);
    return -1;
  }
  int level = Pending(master);
  if (level < 0) return -1;
  master.isr |= uint8_t(1u << level);
  if (level == kPicCascadeIrq && !(master.irr & (1u << kPicCascadeIrq) & ~master.imr)) {
    int sub = Pending(slave);
    slave.irr &= uint8_t(~(1u << sub));
    slave.isr |= uint8_t(1u << sub);
    UpdateOutput();
    return slave.vectorBase + sub;
  }
  master.irr &= uint8_t(~(1u << level));
  UpdateOutput();
  return master.vectorBase + level;
}

// A line with several devices on it, or a request that changes nothing: one pass over the
// devices that drive a line high now, which are few.
void Pic::SetSharedRequest(int irq, const void* device, bool level) {
  if (irq < 0 || irq > 15) return;
  bool before = false;
  int mine = -1;
  for (int i = 0; i < driversUsed_; ++i) {
    if (drivers_[i].irq != irq) continue;
    before = true;
    if (drivers_[i].device == device) mine = i;
  }
  bool room = driversUsed_ < kMaxDrivers;
  if (level && mine < 0 && device && room) drivers_[driversUsed_++] = Driver{device, irq};
  if (!level && mine >= 0) drivers_[mine] = drivers_[--driversUsed_];
  // The request is latched on the rising edge of the line's OR.
  if (!before && level && room) Pulse(irq);
}

}  // namespace pc
