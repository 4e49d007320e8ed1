#include "app/app_state.h"

#include <algorithm>

#include "drivers/util/number_text.h"
#include "platform/machine/world.h"

AppState& app = pc::The<AppState, pc::ResetOrder::Application>();

int CategoryCount() {
  return std::clamp(WholeNumber(app.categoryCount), 0, kMaxCategories);
}

void ResetAppState() {
  app = AppState();
}
