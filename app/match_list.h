// The match list of a search, read from the index, and its background shuffle.
#pragma once
#include <cstdint>
#include <string>

constexpr int kMaxMatches = 4000;

// Fills the match list from the index file and starts a new shuffle.
void BuildMatchList(const std::string& areaCodeText, float category);
// A whole number from lo to hi, drawn uniformly and rounded to the nearest (halves to even).
int16_t RandomBetween(float lo, float hi);
// One step of the background shuffle; run by every poll that finds no key (PollKey).
void ShuffleStep();
