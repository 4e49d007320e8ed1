// Placeholder body; replaced by the time-limit unit.
#include "door/io/time_limits.h"

void CheckTimeLimit(float) {}
