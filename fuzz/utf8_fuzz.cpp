// Fuzzes the UTF-8 decoder (and the encoder on its output) with arbitrary
// bytes. Beyond memory safety it checks that the counting mode agrees with
// the writing mode, that every capacity either fits or gives 0, and that any
// text the decoder accepts encodes back to exactly the same bytes (so no
// overlong or otherwise disguised form is ever accepted).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "qmstring.h"

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  std::vector<char> text(data, data + size);
  text.push_back(0);
  const MLong counted = MUTF8ToUnicode(text.data(), nullptr, 0);
  std::vector<MWord> units(size + 1);
  const MLong n = MUTF8ToUnicode(text.data(), units.data(), static_cast<MLong>(units.size()));
  Check(n == counted);
  if (n < 0) return 0;
  Check(n <= static_cast<MLong>(size) && units[static_cast<size_t>(n)] == 0);
  // Too small a capacity never writes past it.
  if (n > 0) {
    std::vector<MWord> small(static_cast<size_t>(n));
    Check(MUTF8ToUnicode(text.data(), small.data(), n) == 0);
  }
  // Round trip: the accepted text is its own canonical encoding.
  const size_t len = strlen(text.data());
  Check(MUnicodeToUTF8(units.data(), nullptr, 0) == static_cast<MLong>(len));
  std::vector<char> back(len + 1);
  Check(MUnicodeToUTF8(units.data(), back.data(), static_cast<MLong>(back.size())) == static_cast<MLong>(len));
  Check(memcmp(back.data(), text.data(), len + 1) == 0);
  Check(len == 0 || MUnicodeToUTF8(units.data(), back.data(), static_cast<MLong>(len)) == 0);
  return 0;
}
