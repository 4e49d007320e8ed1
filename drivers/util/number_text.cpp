// Placeholder bodies; replaced by the number-text unit.
#include "drivers/util/number_text.h"

std::string NumberText(float value) { return std::to_string(value); }
std::string NumberText(double value) { return std::to_string(value); }
std::string NumberTextTrim(float value) { return std::to_string(value); }
double TextValue(const std::string&) { return 0; }
