#include "app/ad_screen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/app_state.h"
#include "app/match_list.h"
#include "app/screens.h"
#include "app/session.h"
#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/io/input.h"
#include "door/io/key_sequence.h"
#include "door/io/output.h"
#include "door/io/prompts.h"
#include "door/io/screen.h"
#include "drivers/util/fixed_text.h"
#include "drivers/util/number_text.h"
#include "drivers/util/util.h"
#include "platform/machine/clock.h"
#include "platform/machine/interrupts.h"

namespace {

// Box characters of the PC character set.
constexpr char kTopLeft = static_cast<char>(218);
constexpr char kHorizontal = static_cast<char>(196);
constexpr char kTopRight = static_cast<char>(191);
constexpr char kVertical = static_cast<char>(179);
constexpr char kBottomLeft = static_cast<char>(192);
constexpr char kBottomRight = static_cast<char>(217);
constexpr char kEnter = '\r';

constexpr int kBoxInnerWidth = 76;
constexpr float kFirstLineWidth = 63;
constexpr float kTextLineWidth = 75;
constexpr int kMinTextLines = 3;
constexpr int kMaxTextLines = 4;
// Rows of the usual ad with three text lines; a fourth text line moves both down by one.
constexpr float kMarkerRow = 8;
constexpr float kOptionRow = 14;
constexpr float kMarkerColumn = 3;
constexpr double kBlinkSeconds = 1;
constexpr double kSteadySeconds = 3;
const char kBlinkingMarker[] = "\x1b[5m(Call Thru)\x1b[0;1m";
const char kSteadyMarker[] = "(Call Thru)";
// What follows "(Call Thru)" inside the box, so the right side lines up for any phone text.
constexpr size_t kCallThruTailWidth = kBoxInnerWidth - (sizeof kSteadyMarker - 1);

// Column ranges of an ad line, 0-based start and length.
constexpr size_t kCodeAt = 0, kCodeLen = 3;
constexpr size_t kStateAt = 3, kStateLen = 2;
constexpr size_t kAreaAt = 5, kAreaLen = 3;
constexpr size_t kCallThruAt = 8;
constexpr size_t kBoxAt = 9, kBoxLen = 5;
constexpr size_t kPhoneKeyAt = 14;
constexpr size_t kTextAt = 15;

std::string Field(const std::string& line, size_t at, size_t length = std::string::npos) {
  return at < line.size() ? line.substr(at, length) : std::string();
}

std::string RightAligned(float value, size_t width) {
  std::string digits = NumberTextTrim(value);
  return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

// CursorTo clamps its arguments in place; the rows here are the caller's to keep.
void MoveCursor(float row, float col) {
  CursorTo(row, col);
}

bool IsMarked() {
  int pos = static_cast<int>(app.currentPos);
  return pos >= 1 && pos <= kMaxMatches && app.matchList[static_cast<size_t>(pos)] < 0;
}

std::string BoxLine(const std::string& mark, const std::string& inside) {
  return mark + kVertical + " " + inside + kVertical;
}

void PrintBoxLine(const std::string& mark, const std::string& inside) {
  DoorPrint(BoxLine(mark, inside), 0, 1, 15);
}

void PrintBoxEdge(char left, char right) {
  PrintPlain(" " + std::string(1, left) + std::string(kBoxInnerWidth, kHorizontal) + right, 1);
}

void PrintPositionLine(const std::string& name, const AdRecord& ad) {
  DoorPrint("Rec# ", 0, 0, 11);
  DoorPrint(RightAligned(app.currentPos, 4), 0, 0, 13);
  DoorPrint(" of ", 0, 0, 11);
  DoorPrint(RightAligned(app.matchCount, 4) + " ", 0, 0, 13);
  DoorPrint("Category:", 0, 0, 11);
  DoorPrint(name + " ", 0, 0, 13);
  DoorPrint("State:", 0, 0, 11);
  DoorPrint(ad.state + "  ", 0, 0, 13);
  DoorPrint("AC:", 0, 0, 11);
  DoorPrint(std::string(ad.areaCode), 0, 0, 13);
  DoorNewLines(1);
}

// The box-number line and the text lines below it; the box always holds at least three.
struct WrappedText {
  std::string boxNumberLine;
  std::vector<std::string> lines;
};

WrappedText WrapAdText(const AdRecord& ad) {
  WrappedText wrapped;
  std::string rest = ad.text;
  std::string first = TakeLine(rest, kFirstLineWidth);
  // Fitting drops the last character of the first line, a blank unless the whole text was
  // exactly as long as the line.
  wrapped.boxNumberLine = FixedText<83>("BOX# @X0E" + ad.boxNumber + "@X0F - " + first).str();
  while (!rest.empty() && wrapped.lines.size() < kMaxTextLines)
    wrapped.lines.push_back(TakeLine(rest, kTextLineWidth));
  while (wrapped.lines.size() < kMinTextLines)
    wrapped.lines.push_back(std::string(static_cast<size_t>(kTextLineWidth), ' '));
  return wrapped;
}

void PrintCallThruLine(const std::string& mark, const AdRecord& ad) {
  std::string marker = door.graphicsMode != 0 ? kBlinkingMarker : kSteadyMarker;
  DoorPrint(mark + kVertical + marker, 0, 0, 15);
  std::string tail =
      ExpandPhoneCode(" - This person takes calls at home!! Dial ~" + ad.phoneKey + "~") + "  ";
  // Short phone texts are padded to the box; a long one is never cut.
  if (tail.size() < kCallThruTailWidth) tail.resize(kCallThruTailWidth, ' ');
  DoorPrint(tail + kVertical, 0, 1, 15);
}

bool BlinksWhileWaiting(const AdRecord& ad) {
  long mode = WholeValue<long>(door.graphicsMode);
  return ad.callThru && (mode % 2) != 0;
}

// The ad's keys with the cursor keys of a modern terminal: back and forth through the list as
// P and N do; any other key without a character of its own is no key here.
std::string AdKey(KeyWait& wait) {
  std::string key = PollKey(wait);
  int step = CursorStep(key);
  if (step != 0) return step < 0 ? "P" : "N";
  if (IsExtendedKey(key)) return {};
  return UpperCase(key);
}

// Polls until a key listed in validKeys arrives or the time is up; returns the key or "".
std::string ListedKeyWithin(double seconds, KeyWait& wait) {
  double start = pc::ClockSeconds();
  std::string key;
  float pos = 0;
  do {
    // The wait ends in the first millisecond past its time.
    pc::WakeAtSecond(start + seconds + 0.001);
    key = AdKey(wait);
    ValidKeyPos(key, pos);
  } while (pc::ClockSecondsSince(start) <= seconds && pos == 0);
  return pos == 0 ? std::string() : key;
}

std::string WaitWithBlinkingMarker(float markerRow, float optionRow, float width) {
  // One wait through every phase of the marker: its time-out runs from the first.
  KeyWait wait;
  std::string key;
  for (;;) {
    key = ListedKeyWithin(kBlinkSeconds, wait);
    CallThruMarker(0, markerRow, optionRow, width);
    if (!key.empty()) break;
    key = ListedKeyWithin(kSteadySeconds, wait);
    CallThruMarker(1, markerRow, optionRow, width);
    if (!key.empty()) break;
  }
  CallThruMarker(0, markerRow, optionRow, width);
  return key;
}

std::string WaitAnyKey() {
  KeyWait wait;
  std::string key;
  while (key.empty()) key = AdKey(wait);
  DoorNewLines(1);
  return key;
}

std::string DrawAdAndWait(const std::string& record) {
  AdRecord ad = SplitAdRecord(record);
  WrappedText wrapped = WrapAdText(ad);
  float textLines = static_cast<float>(wrapped.lines.size());
  // A taller box would leave pieces of one ad under the other, so a tall ad, and the ad
  // after it, start on a fresh screen.
  bool sameHeight = textLines == kMinTextLines && app.adTextLines <= kMinTextLines;
  bool drawOver = app.howToShown != 0 && door.graphicsMode != 0 && sameHeight;
  if (drawOver) {
    MoveCursor(1, 1);
  } else {
    NewScreen();
  }
  app.adTextLines = textLines;
  app.shownUpTo = std::max(app.shownUpTo, app.currentPos);
  std::string name = FixedText<35>(CategoryName(ad.categoryCode)).str();

  DoorPrint(std::string(29, ' ') + "< BROWSING ADS >", 0, 1, 11);
  PrintPositionLine(name, ad);
  PrintPlain("@X0F", 0);
  std::string mark = IsMarked() ? ">" : " ";
  PrintBoxEdge(kTopLeft, kTopRight);
  PrintBoxLine(mark, wrapped.boxNumberLine);
  for (const std::string& line : wrapped.lines) PrintBoxLine(mark, line);
  if (ad.callThru) {
    PrintCallThruLine(mark, ad);
  } else {
    PrintBoxLine(mark, std::string(static_cast<size_t>(kTextLineWidth), ' '));
  }
  PrintBoxEdge(kBottomLeft, kBottomRight);
  if (!(drawOver && ad.phoneKey.empty())) ShowHowToAnswer(ad.phoneKey);
  app.howToShown = 1;

  float extraRows = textLines - kMinTextLines;
  float optionRow = kOptionRow + extraRows;
  float markerRow = kMarkerRow + extraRows;
  MoveCursor(optionRow, 1);
  float width = 0;
  DoorPrint(BuildOptionLine(kOptionsAtAd, width), 0, 0, 11);
  FlushKeys();
  std::string key =
      BlinksWhileWaiting(ad) ? WaitWithBlinkingMarker(markerRow, optionRow, width) : WaitAnyKey();
  if (door.graphicsMode != 0) {
    MoveCursor(optionRow, 1);
    PrintPlain(std::string(static_cast<size_t>(std::max(width, 0.0F)), ' '), 0);
    MoveCursor(optionRow, 1);
  }
  return key;
}

}  // namespace

AdRecord SplitAdRecord(const std::string& line) {
  AdRecord ad;
  ad.categoryCode = Field(line, kCodeAt, kCodeLen);
  ad.state = Field(line, kStateAt, kStateLen);
  ad.areaCode = Field(line, kAreaAt, kAreaLen);
  ad.callThru = Field(line, kCallThruAt, 1) == "T";
  ad.boxNumber = Field(line, kBoxAt, kBoxLen);
  ad.phoneKey = Field(line, kPhoneKeyAt, 1);
  ad.text = Field(line, kTextAt);
  return ad;
}

std::string ShowAd(const std::string& record) {
  return Trapped(kAppLocation, [&] { return DrawAdAndWait(record); });
}

std::string TakeLine(std::string& text, float width) {
  size_t w = static_cast<size_t>(std::max(width, 0.0F));
  std::string line;
  if (text.size() <= w) {
    line = text;
    text.clear();
  } else {
    std::string head = text.substr(0, w);
    size_t blank = head.rfind(' ');
    if (blank == std::string::npos) {
      // A word longer than the line is broken at the line's end.
      line = head;
      text = TrimLeft(text.substr(w));
    } else {
      line = TrimRight(head.substr(0, blank + 1));
      text = TrimLeft(text.substr(blank));
    }
  }
  if (line.size() < w) line.resize(w, ' ');
  return line;
}

std::string CategoryName(const std::string& code) {
  size_t found = app.categoryCodeList.find(code);
  double p = found == std::string::npos ? 0 : static_cast<double>(found + 1);
  long k = std::lround(std::nearbyint((p - 1) / 4 + 1));
  k = std::clamp(k, 1L, static_cast<long>(app.categoryName.size() - 1));
  return app.categoryName[static_cast<size_t>(k)];
}

void CallThruMarker(float blink, float row, float returnRow, float width) {
  MoveCursor(row, kMarkerColumn);
  DoorPrint(blink != 0 ? kBlinkingMarker : kSteadyMarker, 0, 0, 15);
  MoveCursor(returnRow, width + 1);
}

void ShowHowToAnswer(const std::string& phoneKey) {
  DoorPrint("HOW TO ANSWER THIS AD:", 0, 1, 10);
  std::string number = ExpandPhoneCode("~" + phoneKey + "~");
  DoorPrint(ExpandPhoneCode("On a voice line, dial " + number + ", press 2, then BOX# ($1.95/min)"),
            0, 1, 15);
  DoorNewLines(1);
  DoorPrint("CHOOSE @X0EJ@X0F)oin Voxa900 TO LEARN HOW TO OBTAIN A PERSONAL ADD VIEWED BY 1000'S",
            0, 1, 15);
}

std::string BuildOptionLine(float mode, float& width) {
  std::string line = "@X0EJ@X0F)oin Voxa900, @X0EH@X0F)elp, ";
  int codes = 4;
  app.validKeys = std::string(1, kEnter) + "HJ";
  auto add = [&](const char* piece, char key) {
    line += piece;
    codes += 2;
    app.validKeys += key;
  };
  bool atLast = app.currentPos == app.matchCount;
  if (mode == kOptionsAtAd) {
    add("@X0EM@X0F)ark/unmark, ", 'M');
    add(atLast ? "[@X0ED@X0F)one] " : "@X0ED@X0F)one, ", 'D');
    if (app.markedCount != 0) add("@X0ES@X0F)how next marked, ", 'S');
    if (app.currentPos > 1) add(atLast ? "@X0EP@X0F)rev. " : "@X0EP@X0F)rev., ", 'P');
    if (!atLast) add("[@X0EN@X0F)ext] ", 'N');
  } else {
    if (app.markedCount != 0) add("@X0ES@X0F)how next marked, ", 'S');
    if (app.matchCount > 1) add("@X0ER@X0F)eview, ", 'R');
    add("[@X0EM@X0F)ainMenu] ", 'M');
  }
  width = static_cast<float>(line.size()) - 4 * static_cast<float>(codes);
  return line;
}
