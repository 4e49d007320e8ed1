// Macro substitution: "@NAME@" values and actions.
#pragma once
#include <string>

std::string ExpandMacro(const std::string& name);
