// Placeholder body; replaced by the special-function unit.
#include "door/core/special.h"

void SpecialFunction() {}
