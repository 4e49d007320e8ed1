#include "drivers/util/number_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Writes |value| in the shortest form with at most 7 (4-byte real) or 16 (8-byte real)
// significant digits. The fixed form is used while it needs no more digit places than that
// (9999999 stays whole, 10000000 becomes 1E+07; .001 stays fixed, .003333333 does not);
// beyond it the exponent form, with the letter of the precision (E 4-byte, D 8-byte).
std::string Magnitude(double value, bool single) {
  const int digits = single ? 7 : 16;
  const char exponentLetter = single ? 'E' : 'D';
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return "Inf";
  if (value == 0) return "0";

  // The fewest digits that read back as the same value; when none up to the precision do,
  // the value rounded to the precision (1/3 as .3333333).
  char buf[64];
  for (int k = 1; k <= digits; ++k) {
    std::snprintf(buf, sizeof buf, "%.*e", k - 1, value);
    const bool same =
        single ? std::strtof(buf, nullptr) == float(value) : std::strtod(buf, nullptr) == value;
    if (same) break;
  }
  std::string mantissa;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    if (std::isdigit(static_cast<unsigned char>(*p))) mantissa += *p;
  }
  int exponent = std::atoi(p + 1);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  const int significant = int(mantissa.size());

  const int places =
      exponent >= 0 ? std::max(exponent + 1, significant) : -exponent - 1 + significant;
  if (places <= digits) {
    if (exponent >= 0) {
      std::string whole = mantissa.substr(0, std::min<size_t>(mantissa.size(), exponent + 1));
      whole.resize(exponent + 1, '0');
      std::string fraction = significant > exponent + 1 ? mantissa.substr(exponent + 1) : "";
      return fraction.empty() ? whole : whole + "." + fraction;
    }
    return "." + std::string(-exponent - 1, '0') + mantissa;
  }

  std::string out = mantissa.substr(0, 1);
  if (significant > 1) out += "." + mantissa.substr(1);
  std::snprintf(buf, sizeof buf, "%c%c%02d", exponentLetter, exponent < 0 ? '-' : '+',
                std::abs(exponent));
  return out + buf;
}

std::string Signed(double value, bool single) {
  std::string body = Magnitude(std::fabs(value), single);
  // Zero has no sign, whatever sign bit the arithmetic left on it.
  return (value < 0 ? "-" : " ") + body;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string WithoutBlank(std::string text) {
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

}  // namespace

std::string NumberText(float value) {
  return Signed(value, true);
}
std::string NumberText(double value) {
  return Signed(value, false);
}

std::string NumberTextTrim(float value) {
  return WithoutBlank(NumberText(value));
}
std::string NumberTextTrim(double value) {
  return WithoutBlank(NumberText(value));
}

double TextValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;

  if (i + 1 < text.size() && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
    double value = 0;
    for (i += 2; i < text.size() && HexDigit(text[i]) >= 0; ++i)
      value = value * 16 + HexDigit(text[i]);
    return value;
  }

  // Sign, digits, an optional fraction and an optional exponent (E or D); whatever cannot
  // continue the number ends it.
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool anyDigit = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    number += text[i];
    anyDigit = true;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      number += text[i];
      anyDigit = true;
    }
  }
  if (!anyDigit) return 0;
  if (i < text.size() && text[i] != 0 && std::strchr("EeDd", text[i]) != nullptr) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    bool expDigit = false;
    for (; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])); ++j) {
      exponent += text[j];
      expDigit = true;
    }
    if (expDigit) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}
