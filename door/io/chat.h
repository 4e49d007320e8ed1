// Sysop chat, sysop keys and the DOS shell: the steps DoorInput runs for the local keyboard.
#pragma once
#include <string>

// What one DoorInput call holds while a chat runs, and what it restores afterwards.
struct ChatSession {
  bool running = false;
  bool startedByCall = false;  // DoorInput was called with newLines = 5: it returns at the end
  float startSeconds = 0;      // whole seconds since midnight when the chat began
  std::string savedInput;
  float savedMaxLength = 0;
  std::string savedCharSet;
  std::string savedEchoMask;
};

// F10 (or newLines = 5): greets the caller and swaps the input settings for the chat's.
void ChatStart(ChatSession& chat, float& maxLength);
// Esc during a chat: restores the settings, credits the chat time and puts the saved answer
// back into lastInput. DoorInput then returns or shows its prompt again (chat.startedByCall).
void ChatEnd(ChatSession& chat, float& maxLength);
enum class SysopKeyEffect {
  kNotSysopKey,  // the key belongs to the answer
  kHandled,
  kChatEnded,  // DoorInput returns or shows its prompt again (chat.startedByCall)
};
// Every key of the sysop's at the local keyboard: F10 starts a chat, Esc during a chat ends it,
// and the other extended keys (character 0, scan code) toggle, send back or shell out. chat and
// maxLength are the DoorInput call's. deadline is its inactivity deadline in whole seconds
// since midnight; the shell key sets it to now + the time-out. The shell key does nothing while
// no sysop terminal is there to run the shell on.
SysopKeyEffect SysopKey(const std::string& key, float& deadline, ChatSession& chat,
                        float& maxLength);
// One extended key outside a DoorInput call: there is no chat to start, so F10 does nothing.
void SysopKey(const std::string& key, float& deadline);
// The local cursor reached column 79 in a chat: carries the partial word to a new line.
void ChatWordWrap();

// The screen-save file of the shell key: "LW40-<node>.BSV" beside the drop file, so doors
// of several nodes never write the same one.
std::string ScreenSaveFile();
// Writes the 80x25 text screen at videoSegment:0 to the screen-save file. The file is
// created anew and never through a link; a stale file of ours is replaced. Throws
// pc::RuntimeError when it cannot be written.
void SaveScreen();
// Copies the image back to where its header says it came from, then deletes the file. A file
// that is missing, short or does not describe the text screen is deleted and changes nothing.
void RestoreScreen();
