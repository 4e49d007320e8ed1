// The ad browser's own state record.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Category tables use entries 1..kMaxCategories; entry 0 is the "All" entry of the search.
constexpr int kMaxCategories = 10;

// A table of kSize entries that reads as zeros from the start and takes its storage at its first
// use: a door whose caller never searches holds none of it.
template <typename T, size_t kSize>
class TableOnUse {
 public:
  TableOnUse() = default;
  TableOnUse(const TableOnUse& other) { *this = other; }
  TableOnUse& operator=(const TableOnUse& other) {
    if (this == &other) return *this;
    if (other.entries_)
      std::copy_n(other.entries_.get(), kSize, Entries());
    else
      entries_.reset();
    return *this;
  }
  TableOnUse(TableOnUse&&) noexcept = default;
  TableOnUse& operator=(TableOnUse&&) noexcept = default;

  T& operator[](size_t k) { return Entries()[k]; }
  T* begin() { return Entries(); }
  T* end() { return Entries() + kSize; }
  static constexpr size_t size() { return kSize; }

 private:
  T* Entries() {
    if (!entries_) entries_ = std::make_unique<T[]>(kSize);  // zeroed
    return entries_.get();
  }
  std::unique_ptr<T[]> entries_;
};

struct AppState {
  // Fields of the main program, configuration, index, ad screen and browsing loop.

  // Main program, configuration and display screens.
  bool localKeys = false;
  float ansiAtStart = 0;
  float lastErrorLocation = 0;
  // Keys accepted at the option line shown last; the ad screen builds it.
  std::string validKeys;
  // Entry 0 holds the count of lines kept, as number text; entries 1..25 the lines.
  std::vector<std::string> screenLines = std::vector<std::string>(26);
  std::string indexDir;
  std::string textDir;
  std::string screenDir;
  float categoryCount = 0;
  std::array<std::string, kMaxCategories + 1> categoryCode{};
  std::array<float, kMaxCategories + 1> categoryNumber{};
  std::array<float, kMaxCategories + 1> categoryFlags{};
  std::array<std::string, kMaxCategories + 1> categoryName{};
  std::array<std::string, kMaxCategories + 1> categoryMenuLine{};
  std::string categoryCodeList;
  std::array<std::string, 17> phoneTable{};
  std::string phoneKeyMap;

  // Search and browsing state the main cycle reads or clears (the search and browsing units
  // own these and add the rest of their fields here).
  float markedCount = 0;
  std::string areaCodeText;
  float categoryType = 0;

  // Search, ad screen and browsing loop.
  // Entries 1..4000 hold text positions of the matches, negated when marked; entry 0 repeats
  // matchCount.
  TableOnUse<int32_t, 4001> matchList;
  float matchCount = 0;
  // Entry 0: the next position the shuffle fills; entry k: the position k was exchanged with.
  TableOnUse<int16_t, 4001> shuffleSlot;
  float shuffleState = 0;
  float shuffleMisses = 0;
  // The farthest list position the caller has been shown; the shuffle leaves these alone.
  float shownUpTo = 0;
  float currentPos = 0;
  std::string endMessage;
  float howToShown = 0;
  // Text lines in the box of the ad shown last (3 or 4); a taller ad moves the fixed rows.
  float adTextLines = 0;
};

extern AppState& app;

// categoryCount as a count of table entries: held within 0..kMaxCategories.
int CategoryCount();

void ResetAppState();
