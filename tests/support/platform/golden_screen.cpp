#include "tests/support/platform/golden_screen.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/console/cp437.h"
#include "tests/support/platform/vterm_screen.h"

namespace test {
namespace {

// What a cell shows besides its character.
struct Look {
  int fg = -1, bg = -1;
  bool bright = false, blink = false, reverse = false;
  bool operator==(const Look& o) const {
    return fg == o.fg && bg == o.bg && bright == o.bright && blink == o.blink &&
           reverse == o.reverse;
  }
  bool operator!=(const Look& o) const { return !(*this == o); }
};

const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const char kDefaultLetter = '.';

Look FullLook(const VtermCell& cell) {
  return Look{cell.fg, cell.bg, cell.bold, cell.blink, cell.reverse};
}

// A blank shows only the colour it is filled with: the background, or the foreground when
// reversed. Comparing more would tie the screens to the pen a clear screen happened to use.
Look SeenOnBlank(Look look) {
  look.blink = false;
  if (look.reverse) {
    look.bg = -1;
  } else {
    look.fg = -1;
    look.bright = false;
  }
  return look;
}

// The looks of one row as the map shows them. Blanks between two cells of the same look that
// they are indistinguishable from take that look, so a line of text reads as one run.
std::vector<Look> RowLooks(const VtermScreen& screen, int row) {
  int cols = screen.Cols();
  std::vector<Look> looks(static_cast<size_t>(cols));
  std::vector<bool> blank(static_cast<size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    VtermCell cell = screen.Cell(row, c);
    blank[size_t(c)] = cell.ch == U' ';
    looks[size_t(c)] = blank[size_t(c)] ? SeenOnBlank(FullLook(cell)) : FullLook(cell);
  }
  for (int c = 1; c < cols; ++c) {
    if (!blank[size_t(c)] || blank[size_t(c - 1)]) continue;
    int end = c;
    while (end < cols && blank[size_t(end)] && looks[size_t(end)] == looks[size_t(c)]) ++end;
    const Look& left = looks[size_t(c - 1)];
    if (end < cols && !blank[size_t(end)] && looks[size_t(end)] == left &&
        SeenOnBlank(left) == looks[size_t(c)])
      for (int k = c; k < end; ++k) looks[size_t(k)] = left;
  }
  return looks;
}

std::string ColourText(int index) {
  static const char* const kNames[16] = {
      "black",        "red",           "green",       "yellow",         "blue",
      "magenta",      "cyan",          "white",       "bright black",   "bright red",
      "bright green", "bright yellow", "bright blue", "bright magenta", "bright cyan",
      "bright white"};
  if (index == -1) return "default";
  if (index < 0 || index > 15) return std::to_string(index);
  return std::to_string(index) + " " + kNames[index];
}

std::string LookText(const Look& look) {
  std::string text = "fg " + ColourText(look.fg) + ", bg " + ColourText(look.bg);
  if (look.bright) text += ", bright";
  if (look.blink) text += ", blink";
  if (look.reverse) text += ", reverse";
  return text;
}

// The colour at the start of "7 white" or "default"; false when it is neither.
bool ParseColour(const std::string& text, int& index) {
  if (text == "default") {
    index = -1;
    return true;
  }
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return false;
  index = int(value);
  return true;
}

bool ParseLook(const std::string& text, Look& look) {
  look = Look{};
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t comma = text.find(", ", start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  if (parts.size() < 2 || parts[0].rfind("fg ", 0) != 0 || parts[1].rfind("bg ", 0) != 0)
    return false;
  if (!ParseColour(parts[0].substr(3), look.fg) || !ParseColour(parts[1].substr(3), look.bg))
    return false;
  for (size_t k = 2; k < parts.size(); ++k) {
    if (parts[k] == "bright") {
      look.bright = true;
    } else if (parts[k] == "blink") {
      look.blink = true;
    } else if (parts[k] == "reverse") {
      look.reverse = true;
    } else {
      return false;
    }
  }
  return true;
}

std::vector<std::string> SplitCells(const std::string& utf8) {
  std::vector<std::string> cells;
  pc::Utf8Decoder decoder;
  for (char c : utf8) {
    char32_t out[2];
    int n = decoder.Feed(uint8_t(c), out);
    for (int k = 0; k < n; ++k) cells.push_back(pc::Utf8Encode(out[k]));
  }
  return cells;
}

std::string Ruler(int cols) {
  std::string ruler = "   |";
  for (int col = 1; col <= cols; ++col)
    ruler += col % 10 == 0 ? char('0' + col / 10 % 10) : col % 5 == 0 ? '+' : '-';
  return ruler + "|\n";
}

std::string RowLabel(int row) {
  return (row < 10 ? " " : "") + std::to_string(row) + " |";
}

struct Golden {
  int cursorRow = 0, cursorCol = 0;
  std::vector<std::vector<std::string>> chars;
  std::vector<std::string> letters;
  std::map<char, Look> legend;
};

// The text between a row's bars, or false when the line is no row.
bool RowContent(const std::string& line, std::string& content) {
  size_t bar = line.find(" |");
  if (bar == std::string::npos || bar == 0 || line.size() < bar + 3 || line.back() != '|')
    return false;
  for (size_t k = 0; k < bar; ++k)
    if (line[k] != ' ' && (line[k] < '0' || line[k] > '9')) return false;
  content = line.substr(bar + 2, line.size() - bar - 3);
  return true;
}

std::string Parse(const std::string& text, int rows, int cols, Golden& golden) {
  std::istringstream in(text);
  std::string line;
  enum class Section { Head, Characters, Attributes, Legend } section = Section::Head;
  while (std::getline(in, line)) {
    std::string content;
    if (line.rfind("cursor: row ", 0) == 0) {
      if (std::sscanf(line.c_str(), "cursor: row %d, column %d", &golden.cursorRow,
                      &golden.cursorCol) != 2)
        return "unreadable cursor line: " + line;
    } else if (line.rfind("characters", 0) == 0) {
      section = Section::Characters;
    } else if (line.rfind("attributes", 0) == 0) {
      section = Section::Attributes;
    } else if (line.rfind("legend", 0) == 0) {
      section = Section::Legend;
    } else if (line.rfind("   |", 0) == 0) {
      // the column ruler
    } else if (section == Section::Characters && RowContent(line, content)) {
      golden.chars.push_back(SplitCells(content));
      if (int(golden.chars.back().size()) != cols)
        return "character row " + std::to_string(golden.chars.size()) + " is not " +
               std::to_string(cols) + " cells wide";
    } else if (section == Section::Attributes && RowContent(line, content)) {
      golden.letters.push_back(content);
      if (int(content.size()) != cols)
        return "attribute row " + std::to_string(golden.letters.size()) + " is not " +
               std::to_string(cols) + " cells wide";
    } else if (section == Section::Legend && line.size() > 3) {
      Look look;
      if (line.substr(1, 2) != "  " || !ParseLook(line.substr(3), look))
        return "unreadable legend line: " + line;
      golden.legend[line[0]] = look;
    }
  }
  if (int(golden.chars.size()) != rows || int(golden.letters.size()) != rows)
    return "expected " + std::to_string(rows) + " rows of characters and of attributes";
  for (const std::string& row : golden.letters)
    for (char letter : row)
      if (!golden.legend.count(letter))
        return std::string("attribute letter '") + letter + "' is not in the legend";
  return "";
}

std::string Columns(int first, int last) {
  return first == last ? "column " + std::to_string(first)
                       : "columns " + std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::string GoldenScreenText(const VtermScreen& screen, const std::string& title) {
  int row = 0, col = 0;
  screen.Cursor(row, col);
  std::ostringstream out;
  out << title << "\n"
      << "cursor: row " << row + 1 << ", column " << col + 1 << " (counted from 1)\n\n"
      << "characters:\n"
      << Ruler(screen.Cols());
  for (int r = 0; r < screen.Rows(); ++r) out << RowLabel(r + 1) << screen.Row(r) << "|\n";

  std::vector<Look> legend;
  bool defaultUsed = false;
  std::string map;
  for (int r = 0; r < screen.Rows(); ++r) {
    map += RowLabel(r + 1);
    for (const Look& look : RowLooks(screen, r)) {
      if (look == Look{}) {
        defaultUsed = true;
        map += kDefaultLetter;
        continue;
      }
      size_t k = 0;
      while (k < legend.size() && legend[k] != look) ++k;
      if (k == legend.size()) legend.push_back(look);
      map += k < sizeof kLetters - 1 ? kLetters[k] : '?';
    }
    map += "|\n";
  }
  out << "\nattributes (one letter per cell, see the legend; a blank shows only its background,\n"
         "or its foreground when reversed):\n"
      << Ruler(screen.Cols()) << map << "\nlegend:\n";
  if (defaultUsed) out << kDefaultLetter << "  " << LookText(Look{}) << "\n";
  for (size_t k = 0; k < legend.size() && k < sizeof kLetters - 1; ++k)
    out << kLetters[k] << "  " << LookText(legend[k]) << "\n";
  return out.str();
}

std::string GoldenScreenDiff(const std::string& golden, const VtermScreen& screen) {
  Golden expected;
  std::string error = Parse(golden, screen.Rows(), screen.Cols(), expected);
  if (!error.empty()) return "golden file: " + error + "\n";

  std::vector<std::string> lines;
  int row = 0, col = 0;
  screen.Cursor(row, col);
  if (row + 1 != expected.cursorRow || col + 1 != expected.cursorCol)
    lines.push_back("cursor: expected row " + std::to_string(expected.cursorRow) + ", column " +
                    std::to_string(expected.cursorCol) + "; actual row " + std::to_string(row + 1) +
                    ", column " + std::to_string(col + 1));
  for (int r = 0; r < screen.Rows(); ++r) {
    const std::vector<std::string>& want = expected.chars[size_t(r)];
    for (int c = 0; c < screen.Cols();) {
      if (pc::Utf8Encode(screen.Cell(r, c).ch) == want[size_t(c)]) {
        ++c;
        continue;
      }
      int first = c;
      std::string was, is;
      for (; c < screen.Cols() && pc::Utf8Encode(screen.Cell(r, c).ch) != want[size_t(c)]; ++c) {
        was += want[size_t(c)];
        is += pc::Utf8Encode(screen.Cell(r, c).ch);
      }
      lines.push_back("row " + std::to_string(r + 1) + ", " + Columns(first + 1, c) +
                      ", characters: expected \"" + was + "\", actual \"" + is + "\"");
    }
    // What the golden cell says and what the screen shows, as far as the expected character
    // lets it be seen.
    auto looks = [&](int c) {
      Look kept = expected.legend[expected.letters[size_t(r)][size_t(c)]];
      Look seen = FullLook(screen.Cell(r, c));
      if (want[size_t(c)] == " ") return std::make_pair(SeenOnBlank(kept), SeenOnBlank(seen));
      return std::make_pair(kept, seen);
    };
    for (int c = 0; c < screen.Cols();) {
      auto pair = looks(c);
      if (pair.first == pair.second) {
        ++c;
        continue;
      }
      int first = c;
      while (c < screen.Cols() && looks(c) == pair) ++c;
      lines.push_back("row " + std::to_string(r + 1) + ", " + Columns(first + 1, c) +
                      ", attributes: expected " + LookText(pair.first) + "; actual " +
                      LookText(pair.second));
    }
  }
  const size_t kShown = 40;
  std::string diff;
  for (size_t k = 0; k < lines.size() && k < kShown; ++k) diff += lines[k] + "\n";
  if (lines.size() > kShown)
    diff += "... and " + std::to_string(lines.size() - kShown) + " more differences\n";
  return diff;
}

bool GoldenUpdateRequested() {
  const char* value = std::getenv("VOXA_UPDATE_GOLDEN");
  return value && std::string(value) == "1";
}

}  // namespace test
