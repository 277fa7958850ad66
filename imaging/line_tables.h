// line_tables.h - which routine serves a pair of PixelArrayFormat ids: the
// dispatch table (with each key's swap value), its masked twins for fill
// mode 1, and the icon routines.
#ifndef QM_IMAGING_LINE_TABLES_H
#define QM_IMAGING_LINE_TABLES_H

#include <stddef.h>

#include "imaging/line_convert.h"

namespace qm_lineconv {

constexpr MDWord LineKey(MDWord source, MDWord destination) { return source << 16 | destination; }

struct DispatchEntry {
  MDWord key;
  MdLineRoutine routine;
  MDWord swap;
};
struct MaskedEntry {
  MDWord key;
  MdLineRoutine routine;
};
struct IconEntry {
  MDWord key;
  MdIconRoutine routine;
};

struct LineTables {
  const DispatchEntry *dispatch;
  size_t dispatchCount;
  const MaskedEntry *masked;
  size_t maskedCount;
  const IconEntry *icon;
  size_t iconCount;
};

const LineTables &Tables();

// Row of a key, or null.
const DispatchEntry *FindDispatch(MDWord key);
const MaskedEntry *FindMasked(MDWord key);
const IconEntry *FindIcon(MDWord key);

}  // namespace qm_lineconv

#endif  // QM_IMAGING_LINE_TABLES_H
