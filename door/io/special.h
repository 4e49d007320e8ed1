// The special-function interpreter: works on specialName, specialArg, specialResult.
#pragma once

void SpecialFunction();
