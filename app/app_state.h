// The ad browser's own state record.
#pragma once
#include <string>
#include <vector>

struct AppState {
  // Fields of the main program, configuration, index, ad screen and browsing loop.
};

extern AppState app;

void ResetAppState();
