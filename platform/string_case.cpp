// ASCII case mapping in place for byte and UTF-16 strings.
#include "qmstring.h"

namespace {

template <typename Unit>
MRESULT MapCase(Unit *s, unsigned first, unsigned last, int delta) {
  if (!s) return QM_ERR_BAD_ARG;
  for (; *s; ++s) {
    // The mask keeps only the unit's own bits, so a byte 0xC1 held in a signed char compares as
    // 193 and passes unchanged; 'A' is 65, and 65 + 32 gives 'a', 97.
    unsigned u = static_cast<unsigned>(*s) & (sizeof(Unit) == 1 ? 0xFFu : 0xFFFFu);
    if (u >= first && u <= last) *s = static_cast<Unit>(u + delta);
  }
  return QM_OK;
}

}  // namespace

MRESULT MSCsMakeLower(MChar *s) { return MapCase(s, 'A', 'Z', 32); }
MRESULT MSCsMakeUpper(MChar *s) { return MapCase(s, 'a', 'z', -32); }
MRESULT MWCsMakeLower(MWord *s) { return MapCase(s, 'A', 'Z', 32); }
MRESULT MWCsMakeUpper(MWord *s) { return MapCase(s, 'a', 'z', -32); }
