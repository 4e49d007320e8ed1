// The sysop's console: the active page of text memory shown on a terminal, and the terminal's
// keys put into the BIOS keyboard buffer.
//
// Door start-up picks the terminal:
//   ConsoleAttach(0, 1)      the door's own terminal (standard input/output are a tty);
//   ConsoleAttach(in, out)   any other terminal (a pseudo-terminal in tests, a tty named by
//                            configuration); `in` may be -1 for a screen without keyboard;
//   ConsoleHeadless()        nothing is written or read (standard output is the caller's
//                            line); text memory is kept all the same. This is the state at
//                            program start.
// ConsoleDetach() (or ConsoleHeadless()) paints the last frame and puts the terminal back. The
// terminal is also put back on every way out: DosRunAtExit, normal process end, an uncaught
// exception, and a signal that forces the end (see signals.h).
//
// While attached the console is a pump: at safe points it reads keys and repaints the cells
// that changed, at most every kRepaintMs and always before the platform blocks. A bell from
// the BIOS teletype or a switched-on speaker rings the terminal's bell.
#pragma once
#include "platform/console/console_render.h"

namespace pc {

constexpr int kConsoleRepaintMs = 10;

// UTF-8 when VOXA_CONSOLE_CHARSET=utf8, code page 437 when it is cp437; otherwise UTF-8 when
// the first of LC_ALL, LC_CTYPE, LANG that is set names UTF-8, else code page 437.
ConsoleCharset ConsoleCharsetFromEnvironment();

// Takes the terminal over: raw mode on `in` when it is a tty, the screen cleared and painted.
// Returns false (and stays headless) when `out` is not open. Detaches a previous terminal.
bool ConsoleAttach(int in, int out);
// Same, with the charset given instead of taken from the environment.
bool ConsoleAttach(int in, int out, ConsoleCharset charset);
void ConsoleHeadless();
void ConsoleDetach();
// Detaches with the last frame painted on the terminal's own screen, where it stays after the
// program ends (a start-up failure the sysop must still be able to read).
void ConsoleDetachLeavingFrame();
bool ConsoleAttached();
ConsoleCharset ConsoleCurrentCharset();

// The size of the attached terminal when it cannot be asked (a socket client's); a terminal
// is asked at attach and whenever SIGWINCH arrives. On a terminal smaller than 80x25 the two
// status rows stay at its bottom, the caller's window shows its lowest rows that fit, and a
// notice on the top row says so once.
void ConsoleSetTerminalSize(int rows, int cols);
// Paints what changed now, without waiting for the next safe point.
void ConsoleRepaint();
// The terminal's screen was overwritten (a shell ran): the next frame paints everything.
void ConsoleInvalidate();
// Gives the terminal back for a while (the sysop's DOS shell) and takes it again.
void ConsoleSuspend();
void ConsoleResume();

}  // namespace pc
