// Opening the serial line and the line-control wrappers.
#pragma once
#include <string>

void OpenCommPort(const std::string& irqText, const std::string& addrText);
void SetCtsFlow(float on);
void SetDtr(float on);
void SetRts(float on);
void PurgePortBuffers();
