// byte_rows.h - 32-bit loads and stores on byte rows, which hold no alignment
// promise: through memcpy, which compilers turn into one plain access where
// the target allows it. Both targets are little-endian, as the pixel formats
// assume when they read a pixel as a little-endian number.
#ifndef QM_CONVERTER_BYTE_ROWS_H
#define QM_CONVERTER_BYTE_ROWS_H

#include <string.h>

#include "qmcomdef.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel rows are read as little-endian numbers");

inline MDWord LoadRow32(const MByte *p) {
  MDWord v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline MVoid StoreRow32(MByte *p, MDWord v) { memcpy(p, &v, sizeof v); }

#endif
