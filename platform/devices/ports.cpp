#include "platform/devices/ports.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/devices/display_status.h"
#include "platform/machine/interrupts.h"
#include "platform/machine/world.h"

namespace pc {
namespace {

// A handful of devices claim a few ports each: a short list of ranges, not a table of all
// 65,536 ports (which would make half a megabyte of the door's memory its own).
struct Range {
  uint32_t first = 0, end = 0;  // end is one past the last port
  PortDevice* device = nullptr;
};

struct Bus {
  std::vector<Range> ranges;
  DisplayStatus display;
  SpeakerTimer speaker;
  LastPortRange before;  // the range that answered before the last
  Bus() { Reset(); }
  void Reset() {
    ranges.clear();
    Forget();
    display = DisplayStatus();
    speaker = SpeakerTimer();
    Map(kPortCgaStatus, 1, &display);
    Map(kPortMdaStatus, 1, &display);
    Map(kPortPitChannel2, 1, &speaker);
    Map(kPortPitControl, 1, &speaker);
    Map(kPortSpeakerGate, 1, &speaker);
  }
  // A later mapping takes over the ports it covers, as writing the table entries did.
  void Map(uint16_t first, uint16_t count, PortDevice* device) {
    uint32_t end = std::min<uint32_t>(uint32_t{first} + count, 0x10000);
    std::vector<Range> kept;
    for (const Range& r : ranges) {
      if (r.end <= first || r.first >= end) {
        kept.push_back(r);
        continue;
      }
      if (r.first < first) kept.push_back({r.first, first, r.device});
      if (r.end > end) kept.push_back({end, r.end, r.device});
    }
    if (device && end > first) kept.push_back({first, end, device});
    ranges = std::move(kept);
    Forget();
  }
  PortDevice* At(uint16_t port) {
    LastPortRange& last = TheLastPortRange();
    if (last.Holds(port)) return last.device;
    // An interrupt handler's accesses alternate between its device and the interrupt
    // controller (the end of interrupt): the range before the last is the next one asked.
    if (before.Holds(port)) {
      std::swap(last, before);
      return last.device;
    }
    for (const Range& r : ranges) {
      if (port >= r.first && port < r.end) {
        before = last;
        last = LastPortRange{r.first, r.end - r.first, r.device};
        return r.device;
      }
    }
    return nullptr;
  }
  void Forget() {
    TheLastPortRange() = LastPortRange{};
    before = LastPortRange{};
  }
};

// Reset in place: the ranges point at the built-in devices inside it.
inline Bus& TheBus() {
  return The<Bus, ResetOrder::Ports>();
}

}  // namespace

void MapPorts(uint16_t first, uint16_t count, PortDevice* device) {
  TheBus().Map(first, count, device);
}

void UnmapPorts(PortDevice* device) {
  Bus& bus = TheBus();
  bus.ranges.erase(std::remove_if(bus.ranges.begin(), bus.ranges.end(),
                                  [device](const Range& r) { return r.device == device; }),
                   bus.ranges.end());
  bus.Forget();
}

PortDevice* LookUpPort(uint16_t port) {
  return TheBus().At(port);
}

SpeakerState Speaker() {
  return TheBus().speaker.State();
}

void ResetPorts() {
  TheBus().Reset();
}

}  // namespace pc
