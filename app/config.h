// The application's configuration file "Voxa.cfg": directories, categories, phone numbers.
#pragma once
#include <string>
#include <vector>

#include "app/app_state.h"

// Lines hold at most this many fields; further fields are dropped.
constexpr int kMaxConfigFields = 10;
constexpr int kMaxPhoneIndex = 16;

// Splits a line into fields 1..count (fields is resized to kMaxConfigFields + 1; entry 0 is
// unused). count is 0 for empty and comment lines.
void ParseConfigLine(const std::string& line, std::vector<std::string>& fields, float& count);
// Reads "Voxa.cfg" from the current directory into the configuration fields of AppState.
void ReadConfig();
// The numeric value of a field as the configuration takes it: the number at its start.
float FieldValue(const std::string& field);
