#include "door/io/screen.h"

#include <cmath>

#include "door/core/door_state.h"
#include "door/core/local_screen.h"
#include "door/io/output.h"
#include "drivers/screen/win.h"
#include "drivers/util/number_text.h"

namespace {

constexpr int kScreenWidth = 80;
constexpr float kLastCallerRow = 23;
constexpr float kLastColumn = 80;

}  // namespace

void CursorTo(float& row, float& col) {
  if (door.graphicsMode != 1) return;
  std::string seq = "\x1b[" + NumberTextTrim(row) + ";" + NumberTextTrim(col) + "f";
  if (row > kLastCallerRow) row = kLastCallerRow;
  if (col > kLastColumn) col = kLastColumn;
  LocalLocate(row, col);
  if (CallerIsRemote()) SendToCaller(seq);
}

void ClearScreen() {
  WaitOutputDrained();
  door.currentWindow = 1;
  door.lineCount = 0;
  std::string seq;
  ColorSequence(seq, door.currentFore, door.currentBack);
  int16_t err = 0;
  WinClear(1, err);
  if (CallerIsRemote()) {
    if (door.clearMode == 1) {
      SendToCaller(seq);
      WaitOutputDrained();
      SendToCaller("\x1b[H");
      WaitOutputDrained();
      SendToCaller("\x1b[2J");
    } else if (door.clearMode == 0) {
      SendToCaller("\f");
    }
  }
  WaitOutputDrained();
  DrawStatusLine();
}

void CenterColumn(const std::string& text) {
  door.centerColumn = std::floor(float(kScreenWidth - int(StripCodes(text).size())) / 2);
}

void EraseToColumn(float column) {
  int n = LocalCursorColumn() - DoorInt(column);
  if (n <= 0) return;
  // For a remote caller every column is sent as it is erased: a carrier lost on the way is
  // seen at that column, with the local window erased as far as the caller's. Locally the
  // window takes the erasures one after another within one write just as well.
  if (!CallerIsRemote()) {
    std::string erase;
    erase.reserve(size_t(n) * 3);
    for (int i = 0; i < n; ++i) erase += "\b \b";
    LocalPrint(erase, 0);
    return;
  }
  for (int i = 0; i < n; ++i) {
    LocalPrint("\b \b", 0);
    SendToCaller("\b \b");
  }
}

void EraseLine() {
  EraseToColumn(1);
}
