// Placeholder bodies; replaced by the drop-file writers.
#include "door/core/dropfiles.h"

void WriteDoorSys() {}
void WritePcboard12() {}
void WritePcboard14() {}
void WriteDorinfo() {}
void WriteCallinfo() {}
