// Input from the caller (and the sysop at the local keyboard).
#pragma once
#include <string>

void DoorInput(const std::string& prompt, float newLines, float& maxLength, float color);
inline void DoorInput(const std::string& prompt, float newLines, float&& maxLength, float color) {
  DoorInput(prompt, newLines, maxLength, color);
}
std::string RemoteKey();
void PortCharsWaiting(float& count);
void ReadPortChar(std::string& text);
void CarrierPresent(float& present);
void EchoTyped(const std::string& text);
void RubOutLastChar(std::string& text);
