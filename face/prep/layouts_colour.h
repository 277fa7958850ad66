/*
 * layouts_colour.h - the integer colour formulas of the face engine's camera
 * layouts: BT.601 full-range luma from 8-bit R, G, B, and the two chroma forms
 * (the full matrix and the colour-difference form). Every form stays inside
 * 0..255 for 8-bit inputs, so nothing is clamped. Right shifts of negative
 * values round towards minus infinity (arithmetic shifts).
 */
#ifndef FACE_PREP_LAYOUTS_COLOUR_H
#define FACE_PREP_LAYOUTS_COLOUR_H

#include "qmcomdef.h"

namespace qm_face {

inline MLong LumaOfRgb(MLong r, MLong g, MLong b) { return (306 * r + 601 * g + 117 * b) >> 10; }

/* Full-matrix chroma: 131072 is 128 in Q10. */
inline MLong ChromaUFull(MLong r, MLong g, MLong b) {
  return (-172 * r - 338 * g + 512 * b + 131072) >> 10;
}
inline MLong ChromaVFull(MLong r, MLong g, MLong b) {
  return (512 * r - 428 * g - 82 * b + 131072) >> 10;
}

/* Colour-difference chroma, from the same pixel's luma. */
inline MLong ChromaUDiff(MLong b, MLong y) { return (((b - y) * 578) >> 10) + 128; }
inline MLong ChromaVDiff(MLong r, MLong y) { return (((r - y) * 730) >> 10) + 128; }

/* A little-endian 16-bit pixel word. */
inline MLong ReadWordLE(const MByte *p) { return (MLong)p[0] | ((MLong)p[1] << 8); }

/* 16-bit fields shifted up to 8 bits, low bits zero (R and B at most 248, G 252). */
inline MLong HighField5(MLong word) { return (word >> 8) & 248; }
inline MLong MidField6(MLong word) { return (word >> 3) & 252; }
inline MLong LowField5(MLong word) { return (word << 3) & 248; }

}  // namespace qm_face

#endif
