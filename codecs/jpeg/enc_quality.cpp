/*
 * enc_quality.cpp - quantisation tables scaled by quality, the divisor
 * tables the forward DCT multiplies by, the thumbnail dequantisation tables
 * and the DQT transposition.
 */
#include "codecs/jpeg/enc_setup.h"

// Turns one quality number into everything the quantiser uses. The two standard tables are scaled
// into quant, and from there each component gets its forward DCT divisors and, when a thumbnail is
// on, its dequantisation factors. Divisors are built from reciprocals, which lets the transform
// multiply instead of divide.
MDWord JpgEncReciprocal(MDWord q) {
  if (q < 256) return jpg_invquant_tbl[q];
  return (32768 + q / 2) / q; /* tables taken from a decoder may hold 16-bit entries */
}

MVoid GetStdQuantTable(MWord *dst, const MByte *std, MLong scale) {
  for (MLong i = 0; i < 64; ++i) {
    MLong q = ((MLong)std[i] * scale + 50) / 100;
    dst[i] = (MWord)(q <= 0 ? 1 : q > 255 ? 255 : q);
  }
}

MVoid JpgSetQuality(JpgEncoder *enc, MLong q) {
  enc->quality = q;
  enc->dcAdjust = q <= 89 ? 1 : q <= 95 ? 2 : 5;
  // Quality 85 gives scale 30, so a standard entry of 16 becomes (480 + 50) / 100 = 5; from 100 up
  // the scale is 0 and GetStdQuantTable raises every entry to 1.
  const MLong scale = q <= 0 ? 5000 : q < 50 ? 5000 / q : q <= 100 ? 200 - 2 * q : 0;
  GetStdQuantTable(enc->quant[0]->q, jpg_std_luminance_quant_tbl, scale);
  GetStdQuantTable(enc->quant[1]->q, jpg_std_chrominance_quant_tbl, scale);
  JpgEncCreateQuantScale(enc);
  JpgEncCreateDeQuantScale(enc);
}

MVoid JpgEncCreateQuantScale(JpgEncoder *enc) {
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgEncComp *c = enc->comp[i];
    JpgQuantTable *t = enc->quant[c->quantSel & 3];
    for (MLong k = 0; k < 64; ++k)
      c->divisors[k] = (MWord)(((MDWord)jpg_aanscale_tbl[k] * JpgEncReciprocal(t->q[k])) >> 15);
    t->toWrite = 1;
  }
}

MVoid JpgEncCreateDeQuantScale(JpgEncoder *enc) {
  const MLong s = enc->thumbScale;
  if (s < 0 || s > 3) return;
  for (MLong i = 0; i < enc->compCount; ++i) {
    JpgEncComp *c = enc->comp[i];
    const JpgQuantTable *t = enc->quant[c->quantSel & 3];
    JpgBuildDequant(c->dequant, t->q, s);
  }
}

MLong JpgEncRotateDQT(JpgEncoder *enc, MLong angle) {
  if (angle == 0 || angle == 180) return QJL_JPG_OK;
  if (angle != 90 && angle != 270) return QJL_JPG_ERR_ARG;
  for (MLong t = 0; t < 4; ++t) {
    MWord *q = enc->quant[t]->q;
    // A quarter turn in either direction swaps a block's rows and columns. Visiting only entries
    // above the diagonal swaps each pair once; a second call undoes the first.
    for (MLong r = 0; r < 8; ++r)
      for (MLong c = r + 1; c < 8; ++c) {
        const MWord x = q[8 * r + c];
        q[8 * r + c] = q[8 * c + r];
        q[8 * c + r] = x;
      }
  }
  JpgEncCreateDeQuantScale(enc);
  return QJL_JPG_OK;
}
