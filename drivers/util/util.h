// System and string utilities.
#pragma once
#include <cstdint>
#include <string>

uint8_t MakeAttribute(int16_t fore, int16_t back);
void MakeAttribute(uint8_t& result, int16_t fore, int16_t back);
void ShareLoaded(int16_t& flag);
void SetShareRetry(int16_t retries, int16_t pause);
void FileOpenable(const std::string& name, int16_t& flag);
int16_t FileOpenable(const std::string& name);
void DayOfWeek(int16_t& day);
void StrAndByte(std::string& text, uint8_t value);
void StrOrByte(std::string& text, uint8_t value);
void StrXorByte(std::string& text, uint8_t value);
void StrXorKey(std::string& text, const std::string& key);
void StrReverse(std::string& text);

// Text routines on bytes of code page 437: only A-Z and a-z change case; trimming takes
// blanks (TrimBoth: the characters in `blanks`).
std::string UpperCase(std::string text);
std::string LowerCase(std::string text);
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
// A text file saved by an editor that marks UTF-8 starts with the bytes EF BB BF; they are no
// part of the first line. Removes them from the start of text; true when they were there.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
bool StripByteOrderMark(std::string& text);
std::string TrimBoth(const std::string& text, const char* blanks = " ");
// -1 when the file can be opened for reading, else 0 (FileOpenable as a door number).
void FileExists(const std::string& name, float& result);
