#include "app/search_dialog.h"

#include "app/app_state.h"
#include "app/screens.h"
#include "app/session.h"
#include "door/core/door_state.h"
#include "door/io/input.h"
#include "door/io/output.h"
#include "door/io/prompts.h"
#include "drivers/util/number_text.h"

namespace {

constexpr int kAskAreaCode = 1;
constexpr int kTypeBits = 30;

// An answer outside the list would read past the category tables; the caller is asked again.
float AskCategory() {
  for (;;) {
    DoorNewLines(1);
    DoorInput("Choose a Category ", 0, 2, 11);
    int category = WholeNumber(TextValue(door.lastInput));
    if (category >= 0 && category <= CategoryCount()) return static_cast<float>(category);
  }
}

void AskAreaCode() {
  InputBox("Choose an Area Code [Enter=Any] ", 3, 0, 11);
  if (!door.lastInput.empty() && TextValue(door.lastInput) > 0) app.areaCodeText = door.lastInput;
}

float SearchDialogSteps() {
  app.endMessage = "No Entries Found, ";
  PrintPlain("@X07", 0);
  ShowScreen(app.screenLines, "VOXA3", 1, 3, 1, kScreenAllLineEnds);
  DoorNewLines(1);
  for (int i = 0; i <= CategoryCount(); ++i) PrintPlain(app.categoryMenuLine[i], 1);
  float category = AskCategory();
  size_t chosen = static_cast<size_t>(category);
  PrintPlain(app.categoryMenuLine[chosen], 1);
  // "All" always asks for an area code and searches normally.
  app.categoryFlags[0] = 1;
  app.areaCodeText = "ANY";
  int flags = WholeNumber(app.categoryFlags[chosen]);
  app.categoryType = static_cast<float>((flags & kTypeBits) / 2);
  if ((flags & kAskAreaCode) != 0) AskAreaCode();
  DoorNewLines(1);
  DoorPrint("Searching " + app.categoryMenuLine[chosen] + " for AC:" + app.areaCodeText, 0, 1, 14);
  app.howToShown = 0;
  return category;
}

}  // namespace

float SearchDialog() {
  return Trapped(kAppLocation, SearchDialogSteps);
}
