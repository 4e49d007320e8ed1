// Placeholder bodies; replaced by the line-opening unit.
#include "door/io/open_line.h"

void OpenCommPort(const std::string&, const std::string&) {}
void SetCtsFlow(float) {}
void SetDtr(float) {}
void SetRts(float) {}
void PurgePortBuffers() {}
