#include "door/core/console_choice.h"

// The platform's console API is not in the tree yet; until it is, the console stays headless.
void ChooseConsole() {}
