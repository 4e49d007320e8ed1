// The caller's bytes as keys: byte scripts and the keys they give.
#include "door/io/key_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console_keys.h"

namespace {

std::string Ext(uint8_t scan) {
  return std::string(1, '\0') + char(scan);
}

std::vector<std::string> Keys(const std::string& bytes, bool flush) {
  KeySequence sequence;
  std::vector<std::string> keys;
  for (char c : bytes) sequence.Feed(c, keys);
  if (flush) sequence.Flush(keys);
  return keys;
}

TEST(KeySequence, EachSequenceIsOneKeyAndNoneOfItsBytesIsAKey) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> keys;
  };
  const std::string esc(1, '\x1b');
  for (const Case& c : std::vector<Case>{
           {"plain bytes", "aZ\r\x7f", {"a", "Z", "\r", "\x7f"}},
           {"cursor keys",
            "\x1b[A\x1b[B\x1b[C\x1b[D",
            {Ext(pc::kScanUp), Ext(pc::kScanDown), Ext(pc::kScanRight), Ext(pc::kScanLeft)}},
           {"application mode",
            "\x1bOA\x1bOD\x1bOH\x1bOF",
            {Ext(pc::kScanUp), Ext(pc::kScanLeft), Ext(pc::kScanHome), Ext(pc::kScanEnd)}},
           {"home and end", "\x1b[H\x1b[F", {Ext(pc::kScanHome), Ext(pc::kScanEnd)}},
           {"editing keys",
            "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
            {Ext(pc::kScanHome), Ext(pc::kScanInsert), Ext(pc::kScanDelete), Ext(pc::kScanEnd),
             Ext(pc::kScanPgUp), Ext(pc::kScanPgDn), Ext(pc::kScanHome), Ext(pc::kScanEnd)}},
           {"with modifiers", "\x1b[1;5C\x1b[5;2~", {Ext(pc::kScanRight), Ext(pc::kScanPgUp)}},
           {"keys the door does not know", "\x1b[15~\x1bOP\x1b[Z\x1b[?1;2c", {}},
           {"a parameter run too long for any key", "\x1b[" + std::string(40, '1') + "~x", {"x"}},
           {"Esc and a key that starts no sequence", "\x1bx", {esc, "x"}},
           {"two Escs", "\x1b\x1b[A", {esc, Ext(pc::kScanUp)}},
           {"a control byte breaks a sequence off", "\x1b[1\r", {"\r"}},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Keys(c.bytes, false), c.keys);
  }
}

TEST(KeySequence, AnEscAloneIsTheEscKeyOnceTheWaitHasPassed) {
  KeySequence sequence;
  std::vector<std::string> keys;
  sequence.Feed('\x1b', keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(sequence.Pending());
  sequence.Flush(keys);
  EXPECT_EQ(keys, std::vector<std::string>{"\x1b"});
  EXPECT_FALSE(sequence.Pending());
  // An unfinished sequence gives nothing.
  EXPECT_EQ(Keys("\x1b[1;", true), std::vector<std::string>{});
  EXPECT_EQ(Keys("\x1bO", true), std::vector<std::string>{});
}

TEST(KeySequence, CursorStepsForTheList) {
  EXPECT_EQ(CursorStep(Ext(pc::kScanUp)), -1);
  EXPECT_EQ(CursorStep(Ext(pc::kScanLeft)), -1);
  EXPECT_EQ(CursorStep(Ext(pc::kScanPgUp)), -1);
  EXPECT_EQ(CursorStep(Ext(pc::kScanDown)), 1);
  EXPECT_EQ(CursorStep(Ext(pc::kScanRight)), 1);
  EXPECT_EQ(CursorStep(Ext(pc::kScanPgDn)), 1);
  EXPECT_EQ(CursorStep(Ext(pc::kScanHome)), 0);
  EXPECT_EQ(CursorStep("H"), 0);
  EXPECT_TRUE(IsExtendedKey(Ext(pc::kScanHome)));
  EXPECT_FALSE(IsExtendedKey("H"));
}

}  // namespace
