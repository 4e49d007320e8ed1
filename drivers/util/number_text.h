// Number text: how numbers are written into texts for the caller and into drop files.
#pragma once
#include <string>

// A blank (or minus sign) and the shortest decimal form: 7 significant digits for the door's
// 4-byte reals, 16 for 8-byte reals. Integral values have no decimal point; values below 1
// have no leading zero (" .5"); very large or small ones use E notation ("E+" / "D+").
std::string NumberText(float value);
std::string NumberText(double value);
// Number text without the leading blank of a non-negative value (STR$ with LTRIM$).
std::string NumberTextTrim(float value);
// The numeric value of a text as BASIC's VAL reads it: leading blanks skipped, digits up to
// the first character that cannot continue the number; 0 when it does not start with one.
double TextValue(const std::string& text);
// A number as a whole number the classic way: rounded to the nearest, halves to even.
int WholeNumber(double value);
