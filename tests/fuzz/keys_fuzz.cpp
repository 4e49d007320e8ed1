// The caller's bytes through the key-sequence reader, as a terminal or a line's noise sends
// them: every key is one character or an extended key, the sequence wait always ends one, and
// a byte that is no part of a sequence is never lost.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/io/key_sequence.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  std::string bytes = in.Rest();
  KeySequence sequence;
  std::vector<std::string> keys;
  size_t escapes = 0;
  for (char c : bytes) {
    sequence.Feed(c, keys);
    if (c == '\x1b') ++escapes;
  }
  sequence.Flush(keys);
  assert(!sequence.Pending());
  size_t plain = 0;
  for (const std::string& key : keys) {
    assert(key.size() == 1 || IsExtendedKey(key));
    if (key.size() == 1) ++plain;
  }
  // Keys never outnumber the bytes, and without an Esc every byte is its own key.
  assert(keys.size() <= bytes.size());
  if (escapes == 0) assert(plain == bytes.size());
  return 0;
}
