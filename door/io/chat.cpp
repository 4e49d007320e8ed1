// Placeholder bodies; the sysop-chat unit replaces them. The chat start and end only swap the
// input settings, so DoorInput's chat paths already behave.
#include "door/io/chat.h"

#include <cmath>

#include "door/core/door_state.h"
#include "platform/clock.h"

void ChatStart(ChatSession& chat, float& maxLength) {
  chat.savedInput = door.lastInput;
  chat.savedMaxLength = maxLength;
  maxLength = 0;
  chat.savedCharSet = door.inputCharSet;
  door.inputCharSet = door.chatCharSet;
  chat.savedEchoMask = door.echoMask;
  door.echoMask.clear();
  door.lastInput.clear();
  chat.running = true;
  chat.startSeconds = float(std::floor(pc::ClockSeconds()));
}

void ChatEnd(ChatSession& chat, float& maxLength) {
  chat.running = false;
  door.inputCharSet = chat.savedCharSet;
  door.echoMask = chat.savedEchoMask;
  maxLength = chat.savedMaxLength;
  door.lastInput = chat.savedInput;
}

void SysopKey(const std::string&, float&) {}
void ChatWordWrap() {
  door.lastInput.clear();
}
void SaveScreen() {}
void RestoreScreen() {}
