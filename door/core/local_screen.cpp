// Placeholder bodies; replaced by the local screen unit.
#include "door/core/local_screen.h"

void LocalPrint(std::string&, float) {}
void LocalLocate(float, float) {}
void LocalColor(float, float) {}
void StatusPad(float) {}
void CursorTo(float&, float&) {}
void ClearScreen() {}
int AnsiColorCode(float) { return 0; }
std::string AnsiColor(float, float) { return {}; }
void CenterColumn(const std::string&) {}
void EraseToColumn(float) {}
void EraseLine() {}
void DrawStatusLine() {}
