// Prompts, listings and text effects.
#pragma once
#include <string>
#include <vector>

void PrintPlain(std::string& text, float newLines);
inline void PrintPlain(std::string&& text, float newLines) {
  PrintPlain(text, newLines);
}
// lines is used from element 1, as the door's arrays are.
void ShowLines(const std::vector<std::string>& lines, float center, float count);
void InputBox(const std::string& prompt, float& length, float boxColor, float promptColor);
inline void InputBox(const std::string& prompt, float&& length, float boxColor, float promptColor) {
  InputBox(prompt, length, boxColor, promptColor);
}
void PromptHotKey(const std::string& text1, const std::string& text2, float color2, float& length,
                  float color1);
std::string GetKey();
void PrintHighlighted(const std::string& text, float baseColor, float newLines);
void PrintRainbow(const std::string& text, float beep, float newLines, float color);
std::string DeleteRange(const std::string& text, float from, float to);
