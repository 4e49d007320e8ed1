// Number text: how numbers are written into texts for the caller and into drop files.
#pragma once
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

// A blank (or minus sign) and the shortest decimal form: 7 significant digits for the door's
// 4-byte reals, 16 for 8-byte reals. Integral values have no decimal point; values below 1
// have no leading zero (" .5"); very large or small ones use E notation ("E+" / "D+").
std::string NumberText(float value);
std::string NumberText(double value);
// Number text without the leading blank of a non-negative value (STR$ with LTRIM$).
std::string NumberTextTrim(float value);
std::string NumberTextTrim(double value);
// The numeric value of a text as BASIC's VAL reads it: leading blanks skipped, digits up to
// the first character that cannot continue the number; 0 when it does not start with one.
double TextValue(const std::string& text);
// A number as a whole number of type T the classic way: rounded to the nearest, halves to
// even. Every number the door read (typed, from a drop file, Voxa.cfg or the index) comes
// into an integer through here: it is held at T's limits and is 0 when it is not a number,
// since a conversion out of range is undefined ("9E9" typed at a prompt, "1E999" in a file).
template <class T>
T WholeValue(double value) {
  static_assert(std::is_integral_v<T>);
  // Most numbers are whole already (a port number, a colour): they need no rounding call.
  if constexpr (std::numeric_limits<T>::digits < std::numeric_limits<double>::digits) {
    if (value >= double(std::numeric_limits<T>::min()) &&
        value <= double(std::numeric_limits<T>::max())) {
      T whole = static_cast<T>(value);
      if (double(whole) == value) return whole;
    }
  }
  if (std::isnan(value)) return 0;
  double r = std::nearbyint(value);
  // The limits are powers of two, minus one at the top: the comparisons are exact.
  if (r <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (r >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}
inline int WholeNumber(double value) {
  return WholeValue<int>(value);
}
