// Placeholder bodies; replaced by the output unit.
#include "door/io/output.h"

#include "door/core/door_exit.h"

void DoorPrint(std::string&, float, float, float) {}
void EmitText(const std::string&) {}
void ColorSequence(std::string& seq, float, float) { seq.clear(); }
void SendToCaller(const std::string&) {}
void DoorNewLines(float) {}
void DoorBeep() {}
std::string StripCodes(const std::string& text) { return text; }
void IndentToColumn(float& count) { count = 0; }
void WaitOutputDrained() {}
void CarrierLostExit() { DoorExit(); }
