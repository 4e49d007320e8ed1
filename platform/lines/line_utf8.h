// A caller whose terminal speaks UTF-8 (xterm, PuTTY, a web terminal) instead of code page
// 437: the door's bytes go out as UTF-8 and the caller's UTF-8 comes back as code page 437.
// Such terminals do not clear on a form feed, so it goes out as the ANSI clear and home.
//
// Setting: VOXA_CALLER_CHARSET=cp437 (the default, what BBS terminals expect) or utf8.
#pragma once
#include <string>

#include "platform/console/cp437.h"
#include "platform/lines/line_layer.h"

namespace pc {

enum class CallerCharset { Cp437, Utf8 };

// "cp437" or "utf8" in any letter case ("utf-8" too); an empty text is the default.
bool ParseCallerCharset(const std::string& text, CallerCharset& charset, std::string& error);
// The setting from the environment; a value it does not know gives code page 437 and a
// message in error.
CallerCharset CallerCharsetSetting(std::string& error);

class Utf8Line : public LineLayer {
 public:
  explicit Utf8Line(Line& below) : LineLayer(below) {}

  void Put(uint8_t byte) override;

 private:
  void FromBelow(uint8_t byte) override;
  Utf8Decoder decoder_;
};

}  // namespace pc
