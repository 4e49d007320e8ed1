// Placeholder bodies; replaced by the drop-file readers.
#include "door/core/dropfiles.h"

void ReadDoorSys(const std::string&, const std::string&) {}
void ReadPcboard12(const std::string&, const std::string&) {}
void ReadPcboard14(const std::string&, const std::string&) {}
void ReadDorinfo(const std::string&, const std::string&) {}
void ReadCallinfo(const std::string&, const std::string&) {}
void ReadLocalLogin() {}
