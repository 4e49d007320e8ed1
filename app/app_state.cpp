#include "app/app_state.h"

AppState app;

void ResetAppState() {
  app = AppState{};
}
