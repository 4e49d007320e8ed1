// Placeholder bodies; replaced by the input unit.
#include "door/io/input.h"

void DoorInput(const std::string&, float, float&, float) {}
std::string RemoteKey() { return {}; }
void PortCharsWaiting(float& count) { count = 0; }
void ReadPortChar(std::string&) {}
void CarrierPresent(float& present) { present = 1; }
void EchoTyped(const std::string&) {}
void RubOutLastChar(std::string&) {}
