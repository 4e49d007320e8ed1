// The door's world put back to a known state, without GoogleTest, so the test fixtures and the
// fuzz targets share one copy.
#pragma once

#include "platform/machine/clock.h"

// A fresh manual clock at noon on a fixed Tuesday.
pc::ManualClock& UseNoonClock();
// The two local windows as start-up defines them, window 1 current.
void DefineDoorWindows();
// A local ANSI caller with an hour left and the start-up defaults the input routines need.
void MakeLocalDoorCaller();
