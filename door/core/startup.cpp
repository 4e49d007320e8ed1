// Placeholder bodies; replaced by the start-up unit.
#include "door/core/startup.h"

void DoorStartup() {}
void GetTimeLeft(float& minutes) { minutes = 0; }
void CreditElapsedTime(float) {}
std::string TrimBoth(const std::string& text) { return text; }
void FileExists(const std::string&, float& result) { result = 0; }
