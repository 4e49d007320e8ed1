#include "app/app_state.h"

#include <algorithm>

#include "drivers/util/number_text.h"
#include "platform/machine/world.h"

AppState app;

int CategoryCount() {
  return std::clamp(WholeNumber(app.categoryCount), 0, kMaxCategories);
}

void ResetAppState() {
  // Copied over from a fresh one, the texts and tables keep their storage: no allocation.
  static const AppState fresh;
  app = fresh;
}

namespace {
// Tests and fuzz targets put this state back with the rest of the world.
[[maybe_unused]] const bool kResetRegistered =
    pc::RegisterReset(pc::ResetLayer::Application, ResetAppState);
}  // namespace
