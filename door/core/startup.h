// Door start-up and the time-keeping rule.
#pragma once
#include <string>

void DoorStartup();
void GetTimeLeft(float& minutes);
void CreditElapsedTime(float startSeconds);
std::string TrimBoth(const std::string& text);
void FileExists(const std::string& name, float& result);
