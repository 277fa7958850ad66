/*
 * enc_layout.cpp - component sample positions of the input layouts.
 */
#include "codecs/jpeg/enc_layout.h"

namespace {

/* Where each component's samples start in the packed layouts 7 to 15: byte
 * offsets of Y, Cb, Cr inside plane 0; layouts 11 to 14 put one chroma
 * component on the odd lines (offset + pitch 0). */
struct PackedSpot {
  MByte y, cb, cr;
  MByte cbOdd, crOdd;
};
const PackedSpot kPacked[9] = {
    {0, 1, 3, 0, 0}, {1, 0, 2, 0, 0}, {0, 3, 1, 0, 0}, {1, 2, 0, 0, 0}, /* 7 to 10 */
    {0, 1, 1, 0, 1}, {0, 1, 1, 1, 0}, {1, 0, 0, 0, 1}, {1, 0, 0, 1, 0}, /* 11 to 14 */
    {0, 1, 2, 0, 0},                                                     /* 15 */
};

} // namespace

MVoid JpgEncPointComponents(JpgEncoder *enc, MByte *const *planes, const MLong *pitches, MLong start,
                            MBool coefUnits) {
  const MByte L = enc->layout;
  const MInt64 s = start;
  if (enc->path == kJpgPathRGB) {
    const MInt64 at = s * pitches[0];
    for (MLong k = 0; k < 3; ++k) enc->rgb[k] = L == 16 ? planes[0] + at + k : planes[k] + at;
    enc->rgbPitch = pitches[0];
    return;
  }
  if (enc->path == kJpgPathCoef) {
    enc->comp[0]->samples = planes[0];
    enc->comp[0]->pitch = coefUnits ? pitches[0] : pitches[0] / 2;
    return;
  }
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgEncComp *c = enc->comp[i];
    c->step = jpg_yccrun_tbl[3 * L + i];
    if (L >= 7 && L <= 15) {
      const PackedSpot &p = kPacked[L - 7];
      const MLong off = i == 0 ? p.y : i == 1 ? p.cb + p.cbOdd * pitches[0] : p.cr + p.crOdd * pitches[0];
      const MBool doubled = (L >= 11 && L <= 14) || (L <= 10 && enc->colorMode == 0);
      c->pitch = i > 0 && doubled ? 2 * pitches[0] : pitches[0];
      c->samples = planes[0] + s * pitches[0] + off;
    } else {
      const MBool halfRows = i > 0 && (L == 1 || L == 3 || L == 21 || L == 22);
      c->pitch = pitches[i];
      c->samples = planes[i] + (halfRows ? s / 2 : s) * pitches[i];
    }
  }
}
