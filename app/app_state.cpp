#include "app/app_state.h"

#include <algorithm>

#include "drivers/util/number_text.h"

AppState app;

int CategoryCount() {
  return std::clamp(WholeNumber(app.categoryCount), 0, kMaxCategories);
}

void ResetAppState() {
  app = AppState{};
}
