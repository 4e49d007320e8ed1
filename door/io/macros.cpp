// Placeholder body: every name expands to empty text until the macro table lands.
#include "door/io/macros.h"

std::string ExpandMacro(const std::string&) { return {}; }
