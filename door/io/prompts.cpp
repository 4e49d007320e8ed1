// Placeholder bodies; replaced by the prompts unit.
#include "door/io/prompts.h"

void PrintPlain(std::string&, float) {}
void ShowLines(const std::vector<std::string>&, float, float) {}
void InputBox(const std::string&, float&, float, float) {}
void PromptHotKey(const std::string&, const std::string&, float, float&, float) {}
std::string GetKey() { return {}; }
void PrintHighlighted(const std::string&, float, float) {}
void PrintRainbow(const std::string&, float, float, float) {}
std::string DeleteRange(const std::string& text, float, float) { return text; }
