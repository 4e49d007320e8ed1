// The caller's time: warnings at 5, 3 and 1 minutes, and the end when time is up.
#pragma once

void CheckTimeLimit(float minutes);
