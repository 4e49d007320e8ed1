// Drop-file readers (start-up) and writers (leaving the door).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/core/dropfile_io.h"

void ReadDoorSys(const std::string& irqText, const std::string& addrText);
void ReadPcboard12(const std::string& irqText, const std::string& addrText);
void ReadPcboard14(const std::string& irqText, const std::string& addrText);
void ReadDorinfo(const std::string& irqText, const std::string& addrText);
void ReadCallinfo(const std::string& irqText, const std::string& addrText);
// DOOR32.SYS: read only, never written back.
void ReadDoor32(const std::string& irqText, const std::string& addrText);

// The caller's line as a drop file names it instead of a port, on port 1: standard
// input/output, or a socket whose client speaks telnet, or a serial device's descriptor.
// Neither has a speed of its own, so the port runs at kHandedOverSpeed.
constexpr float kHandedOverPort = 1;
constexpr int32_t kHandedOverSpeed = 38400;
// DOOR.SYS line 1 "COM0:STDIO", or "COM0:SOCKET" and a descriptor: hands the line over and
// returns true. False for a port text ("COM0:" alone is a local caller). A line that cannot
// be used ends the door with the drop file untouched.
bool HandOverDoorSysLine(const std::string& portText);
// A drop file that says the caller is local, read without the LOCAL switch: under a Linux host
// the one at this door's standard input/output is the caller, so the caller is served as a
// remote caller (the drop file's name and time, no status rows, no sysop keys) on port 1,
// whose line is standard input/output unless VOXA_COM1 names another. Only the LOCAL switch
// makes the door's own terminal the sysop's.
void ServeLocalCallerAsRemote();

// Steps the file readers share.
std::string OpenDropFile();
DropLines OpenDropLines(size_t needed);
void SplitName();
// The caller's time starts now: endMinute and timeLeft from minutesAtEntry, timeOnText.
void StartTimeBudget();
void SysopTest();
void FinishCaller();
void CloseReader(const std::string& irqText, const std::string& addrText, bool nodeIsOne);

void WriteDoorSys();
void WritePcboard12();
void WritePcboard14();
void WriteDorinfo();
void WriteCallinfo();
