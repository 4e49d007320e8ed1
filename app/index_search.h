// Searches over the ad index: the search dialog, the match list and its background shuffle.
#pragma once
#include <cstdint>
#include <string>

// Asks for a category and an area code; returns the category (0 = all).
float SearchDialog();
// Fills the match list from the index file and starts a new shuffle.
void BuildMatchList(const std::string& areaCodeText, float category);
// One step of the background shuffle; run by every poll that finds no key.
void ShuffleStep();
