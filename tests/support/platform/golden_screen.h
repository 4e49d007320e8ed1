// Golden screens: a caller's whole 80x25 screen (characters, colours, bright, blink, reverse,
// the cursor) kept as a text file a reviewer can read, and compared cell by cell, so that a
// shifted box edge, a wrong colour or a moved row shows where a substring check passes.
//
// The file: a title line, the cursor, the 25 rows of characters between bars, the same rows
// as an attribute map (one letter per cell), and a legend saying what each letter is.
// Files are written only when VOXA_UPDATE_GOLDEN=1 is set; otherwise a test reads them.
#pragma once
#include <string>

namespace test {

class VtermScreen;

// The screen as its golden file holds it.
std::string GoldenScreenText(const VtermScreen& screen, const std::string& title);

// "" when the screen matches the golden text; otherwise the rows and columns that differ,
// expected against actual, one line each (and a line for the cursor).
std::string GoldenScreenDiff(const std::string& golden, const VtermScreen& screen);

// VOXA_UPDATE_GOLDEN=1: golden files are written from the screens seen, not compared.
bool GoldenUpdateRequested();

}  // namespace test
