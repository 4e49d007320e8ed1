// A fixed-width text field: always exactly N characters. A field nobody has filled holds
// characters of code 0, as a fixed-length string starts out; a text put into it is
// blank-padded or cut.
#pragma once
#include <cstddef>
#include <string>

template <size_t N>
class FixedText {
 public:
  FixedText() : text_(N, '\0') {}
  FixedText(const std::string& s) { Assign(s); }  // NOLINT: assignment from text is the point
  FixedText& operator=(const std::string& s) {
    Assign(s);
    return *this;
  }
  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }  // NOLINT
  static constexpr size_t width = N;
  bool operator==(const FixedText&) const = default;

 private:
  void Assign(const std::string& s) {
    text_ = s.substr(0, N);
    text_.resize(N, ' ');
  }
  std::string text_;
};
