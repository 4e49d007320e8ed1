// Input from the caller (and the sysop at the local keyboard).
#pragma once
#include <string>

void DoorInput(const std::string& prompt, float newLines, float& maxLength, float color);
inline void DoorInput(const std::string& prompt, float newLines, float&& maxLength, float color) {
  DoorInput(prompt, newLines, maxLength, color);
}
std::string RemoteKey();
// The pending key of the local keyboard: one character, or character 0 and the scan code of a
// function or Alt key; empty when none waits.
std::string LocalKey();
void PortCharsWaiting(float& count);
void ReadPortChar(std::string& text);
void EchoTyped(const std::string& text);
void RubOutLastChar(std::string& text);
