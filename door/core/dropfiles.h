// Drop-file readers (start-up) and writers (leaving the door).
#pragma once
#include <string>

void ReadDoorSys(const std::string& irqText, const std::string& addrText);
void ReadPcboard12(const std::string& irqText, const std::string& addrText);
void ReadPcboard14(const std::string& irqText, const std::string& addrText);
void ReadDorinfo(const std::string& irqText, const std::string& addrText);
void ReadCallinfo(const std::string& irqText, const std::string& addrText);
void ReadLocalLogin();

void WriteDoorSys();
void WritePcboard12();
void WritePcboard14();
void WriteDorinfo();
void WriteCallinfo();
