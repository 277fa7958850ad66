/*
 * enc_thumb.cpp - thumbnail buffer arrangement and the per-block step.
 */
#include "codecs/jpeg/enc_thumb.h"

namespace {

/* Byte offsets of Y, Cb, Cr in the packed layouts 7 to 15 (as their input),
 * and for 11 to 14 which chroma sits on the odd lines. */
struct Spot {
  MByte y, cb, cr, cbOdd, crOdd;
};
const Spot kSpots[9] = {{0, 1, 3, 0, 0}, {1, 0, 2, 0, 0}, {0, 3, 1, 0, 0}, {1, 2, 0, 0, 0}, {0, 1, 1, 0, 1},
                        {0, 1, 1, 1, 0}, {1, 0, 0, 0, 1}, {1, 0, 0, 1, 0}, {0, 1, 2, 0, 0}};

/* Chroma whose rows are half the lines: its thumbnail rows advance by half. */
inline MBool HalfChromaRows(MByte layout) { return layout == 1 || layout == 3 || (layout >= 11 && layout <= 14); }

} // namespace

MLong JpgEncSetThumbBuffer(JpgEncoder *enc, MByte *const *planes, const MLong *pitches) {
  const MByte L = enc->layout;
  if (!(L <= 4 || (L >= 7 && L <= 15))) return QJL_JPG_ERR_UNSUPPORTED;
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgEncComp *c = enc->comp[i];
    c->thumbLineShift = 0;
    c->thumbLinesDone = 0;
    if (L <= 4) {
      c->thumbPlane = planes[i];
      c->thumbPitch = pitches[i];
      c->thumbStep = 1;
      continue;
    }
    const Spot &s = kSpots[L - 7];
    const MLong odd = i == 1 ? s.cbOdd : i == 2 ? s.crOdd : 0;
    c->thumbPlane = planes[0] + (i == 0 ? s.y : i == 1 ? s.cb : s.cr) + odd * pitches[0];
    c->thumbPitch = pitches[0];
    c->thumbStep = jpg_yccrun_tbl[3 * L + i];
    if (i > 0 && L >= 11 && L <= 14) c->thumbPitch = 2 * pitches[0];
    if (i > 0 && L <= 10 && enc->colorMode == 0) c->thumbLineShift = 1; /* each chroma row on two lines */
  }
  enc->thumbBufferSet = 1;
  return QJL_JPG_OK;
}

MVoid JpgEncThumbBandStart(JpgEncoder *enc) {
  const MByte L = enc->layout;
  enc->thumbOn = enc->thumbScale >= 0 && enc->thumbBufferSet && L != 5 && L != 6 && L != 16;
  if (!enc->thumbOn) return;
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgEncComp *c = enc->comp[i];
    c->thumbPtr = c->thumbPlane + (MInt64)c->thumbPitch * c->thumbLinesDone;
  }
}

MVoid JpgEncThumbBandEnd(JpgEncoder *enc, MLong lines) {
  if (!enc->thumbOn) return;
  const MLong done = lines >> enc->thumbScale;
  for (MLong i = 0; i < enc->compCount; ++i)
    enc->comp[i]->thumbLinesDone += i > 0 && HalfChromaRows(enc->layout) ? done / 2 : done;
}

MVoid JpgEncThumbBlock(JpgEncoder *enc, JpgEncComp *comp, MLong c, MLong r) {
  const MLong s = enc->thumbScale;
  const MLong pitch = comp->thumbPitch << comp->thumbLineShift;
  MByte *dst = comp->thumbPtr + (MInt64)pitch * (r >> s) + (MInt64)comp->thumbStep * (c >> s);
  enc->idct.byScale[s](dst, enc->coef, comp->thumbStep, pitch, comp->dequant, comp->thumbLineShift,
                       comp->lastPos, enc->thumbWork);
}
