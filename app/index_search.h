// Searches over the ad index: the search dialog, the match list and its background shuffle,
// and the index file format that the sysop's index builder writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxMatches = 4000;
constexpr size_t kIndexRecordSize = 7;
constexpr char kIndexFileName[] = "voxaidx.idx";
constexpr char kAdTextFileName[] = "voxatxt.srt";

// One 7-byte record of "voxaidx.idx": category byte, area code (int16, little-endian), the
// 1-based byte position of the ad's line in "voxatxt.srt" (int32, little-endian).
struct IndexRecord {
  uint8_t category = 0;
  int16_t areaCode = 0;
  int32_t textPosition = 0;
  bool operator==(const IndexRecord&) const = default;
};
std::string EncodeIndexRecord(const IndexRecord& record);
// The record whose first byte is at offset (0-based); the caller checks that 7 bytes exist.
IndexRecord DecodeIndexRecord(const std::string& bytes, size_t offset);

// Asks for a category and an area code; returns the category (0 = all).
float SearchDialog();
// Fills the match list from the index file and starts a new shuffle.
void BuildMatchList(const std::string& areaCodeText, float category);
// A whole number from lo to hi, drawn uniformly and rounded to the nearest (halves to even).
int16_t RandomBetween(float lo, float hi);
// One step of the background shuffle; run by every poll that finds no key.
void ShuffleStep();

// A line of the ad text that the index builder could not index.
struct AdTextProblem {
  int line = 0;  // 1-based
  std::string message;
  bool operator==(const AdTextProblem&) const = default;
};
// The index bytes for the whole ad text file, with the categories of the configuration already
// read (categoryCode, categoryNumber). Lines with an unknown category code or an area code that
// is not a number are left out and reported; empty lines are skipped.
std::string BuildIndexBytes(const std::string& adText, std::vector<AdTextProblem>& problems);
