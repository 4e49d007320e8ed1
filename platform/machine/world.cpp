#include "platform/machine/world.h"

#include <cstddef>
#include <cstdlib>

#include "platform/machine/signals.h"

namespace pc {
namespace {

struct Registered {
  ResetOrder order;
  void (*reset)();
  void (*end)();
};

// A fixed table, constant-initialised: it is there before the first record is made and after
// the last has ended, whatever the order of the program's static objects.
constexpr size_t kMaxRecords = 64;
Registered registered[kMaxRecords];
size_t registeredCount = 0;

constexpr int kOrders = int(ResetOrder::Kept) + 1;

// In ResetOrder; a record first made by another's reset or end is taken in the same walk.
template <class Step>
void InOrder(Step step) {
  for (int order = 0; order < kOrders; ++order)
    for (size_t i = 0; i < registeredCount; ++i)
      if (int(registered[i].order) == order) step(registered[i]);
}

// The records end before the program's static objects that were made before the first of them:
// the UARTs unmap themselves from the bus, the lines give their terminals back, in order.
void EndRecords() {
  InOrder([](const Registered& r) { r.end(); });
  registeredCount = 0;
}

}  // namespace

void RegisterState(ResetOrder order, void (*reset)(), void (*end)()) {
  if (registeredCount == kMaxRecords) std::abort();
  if (registeredCount == 0) std::atexit(EndRecords);
  registered[registeredCount++] = {order, reset, end};
}

void ResetWorld() {
  InOrder([](const Registered& r) {
    if (r.order != ResetOrder::Kept) r.reset();
  });
  ResetSignals();
}

}  // namespace pc
