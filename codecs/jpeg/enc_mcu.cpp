/*
 * enc_mcu.cpp - the MCU routines: planar YCbCr (direct and edge blocks),
 * RGB through the converted-MCU buffers, and ready coefficients.
 */
#include "codecs/jpeg/enc_mcu.h"

#include "codecs/jpeg/enc_block.h"
#include "codecs/jpeg/enc_thumb.h"
#include "codecs/jpeg/enc_writer.h"

namespace {

/* Every DC made odd (k 1 or 5) or even (k 2), as the quality asks. */
inline MVoid AdjustDC(int16_t *coef, MLong k) { coef[0] = (int16_t)(coef[0] + k - (coef[0] & 1)); }

/* DC adjustment and block coder of a transformed block. */
inline MLong CodeCoefficients(JpgEncoder *enc, JpgEncComp *comp, int16_t *coef) {
  AdjustDC(coef, enc->dcAdjust);
  return enc->block(&enc->writer, coef, comp);
}

/* Forward DCT, DC adjustment, block coder and thumbnail step of the block at
 * sample (c, r) of the band. */
MLong CodeBlock(JpgEncoder *enc, JpgEncComp *comp, const MByte *src, MLong step, MLong pitch, MLong c, MLong r) {
  enc->fdct(enc->coef, src, step, pitch, comp->divisors);
  const MLong res = CodeCoefficients(enc, comp, enc->coef);
  if (res == QJL_JPG_OK && enc->thumbOn) JpgEncThumbBlock(enc, comp, c, r);
  return res;
}

/* The rows of a block `ahead` bytes to the right are asked for before they
 * are read: with one row of samples after another, the planes are as many
 * streams as an MCU has rows, more than the processor's own prefetcher
 * follows. Addresses computed as integers, a prefetch never faults. */
inline MVoid PrefetchRows(const MByte *src, MLong pitch, MLong ahead) {
  const uintptr_t at = (uintptr_t)src + (uintptr_t)(intptr_t)ahead;
  for (int r = 0; r < 8; ++r) __builtin_prefetch((const MVoid *)(at + (uintptr_t)((intptr_t)pitch * r)));
}

/* An MCU needs the edge routine when it reaches past the image's full MCUs
 * or past the lines of the band. */
inline MBool IsEdgeMCU(const JpgEncoder *enc) {
  return enc->mcuCol >= enc->fullMCUCols || enc->mcuRow >= enc->fullMCURows ||
         (enc->bandRow + 1) * 8 * enc->maxV > enc->bandLines;
}

} // namespace

MLong JpgEncRestartStep(JpgEncoder *enc) {
  JpgHufWriter *w = &enc->writer;
  if (!w->rstInterval) return QJL_JPG_OK;
  MLong r = QJL_JPG_OK;
  if (w->rstCount == 0) r = JpgEncRestart(enc);
  --w->rstCount;
  return r;
}

MLong JpgEncYCbCrMCU(JpgEncoder *enc, MLong col, MLong row) {
  const MLong r = JpgEncRestartStep(enc);
  if (r != QJL_JPG_OK) return r;
  if (IsEdgeMCU(enc)) return JpgEncYCbCrLastMCU(enc, col, row);
  const MByte *src[kJpgMaxBlocks];
  MInt64 xs[kJpgMaxBlocks], ys[kJpgMaxBlocks];
  for (MLong b = 0; b < enc->blocksInMCU; ++b) {
    const JpgEncComp *c = enc->comp[enc->blockComp[b]];
    xs[b] = enc->blockX[b] + 8 * c->h * col;
    ys[b] = enc->blockY[b] + 8 * c->v * row;
    src[b] = c->samples + c->pitch * ys[b] + c->step * xs[b];
    if (enc->blockX[b] == 0) PrefetchRows(src[b], c->pitch, 32 * c->h * c->step); /* once per row */
  }
  MLong b = 0;
  /* Blocks in pairs through the two-block transform (the thumbnail takes
   * the coefficients of one block at a time). */
  if (enc->fdct2 && !enc->thumbOn) {
    for (; b + 1 < enc->blocksInMCU; b += 2) {
      JpgEncComp *c0 = enc->comp[enc->blockComp[b]], *c1 = enc->comp[enc->blockComp[b + 1]];
      if (c0->step != 1 || c1->step != 1) break;
      enc->fdct2(enc->coefPair, src[b], c0->pitch, c0->divisors, src[b + 1], c1->pitch, c1->divisors);
      MLong res = CodeCoefficients(enc, c0, enc->coefPair);
      if (res == QJL_JPG_OK) res = CodeCoefficients(enc, c1, enc->coefPair + 64);
      if (res != QJL_JPG_OK) return res;
    }
  }
  for (; b < enc->blocksInMCU; ++b) {
    JpgEncComp *c = enc->comp[enc->blockComp[b]];
    const MLong res = CodeBlock(enc, c, src[b], c->step, c->pitch, (MLong)xs[b], (MLong)ys[b]);
    if (res != QJL_JPG_OK) return res;
  }
  return QJL_JPG_OK;
}

/* Edge blocks read only samples inside the component's size, repeating the
 * last column and row; a block a decoder reads although no sample of it
 * exists (a chroma size rounded down) repeats the last real sample; a
 * block beyond that is flat 128. */
MLong JpgEncYCbCrLastMCU(JpgEncoder *enc, MLong col, MLong row) {
  for (MLong b = 0; b < enc->blocksInMCU; ++b) {
    JpgEncComp *c = enc->comp[enc->blockComp[b]];
    const MLong x0 = enc->blockX[b] + 8 * c->h * col;
    const MLong y0 = enc->blockY[b] + 8 * c->v * row;
    const MLong W = c->width, H = c->height;
    MLong res;
    if (x0 + 8 <= W && y0 + 8 <= H) {
      res = CodeBlock(enc, c, c->samples + (MInt64)c->pitch * y0 + (MInt64)c->step * x0, c->step, c->pitch, x0, y0);
    } else {
      MByte *s = enc->scratch;
      if (W < 1 || H < 1 || x0 >= c->visWidth || y0 >= c->visHeight) {
        for (MLong i = 0; i < 64; ++i) s[i] = 128;
      } else {
        for (MLong y = 0; y < 8; ++y) {
          const MLong sy = y0 + y < H ? y0 + y : H - 1;
          const MByte *line = c->samples + (MInt64)c->pitch * sy;
          for (MLong x = 0; x < 8; ++x) {
            const MLong sx = x0 + x < W ? x0 + x : W - 1;
            s[8 * y + x] = line[(MInt64)c->step * sx];
          }
        }
      }
      res = CodeBlock(enc, c, s, 1, 8, x0, y0);
    }
    if (res != QJL_JPG_OK) return res;
  }
  return QJL_JPG_OK;
}

MLong JpgEncRGBMCU(JpgEncoder *enc, MLong col, MLong row) {
  JpgEncRGB2YCbCr(enc, col, row);
  return JpgEncYCbCrMCU(enc, 0, 0);
}

MLong JpgEncCoefMCU(JpgEncoder *enc, MLong col, MLong row) {
  const MLong r = JpgEncRestartStep(enc);
  if (r != QJL_JPG_OK) return r;
  const int16_t *plane = (const int16_t *)enc->comp[0]->samples;
  const int16_t *mcu = plane + (MInt64)enc->comp[0]->pitch * row + (MInt64)col * enc->blocksInMCU * 64;
  for (MLong b = 0; b < enc->blocksInMCU; ++b) {
    const MLong res = enc->block(&enc->writer, mcu + 64 * b, enc->comp[enc->blockComp[b]]);
    if (res != QJL_JPG_OK) return res;
  }
  return QJL_JPG_OK;
}

JpgEncMCUFn JpgEncPathRoutine(const JpgEncoder *enc) {
  switch (enc->path) {
  case kJpgPathCoef: return JpgEncCoefMCU;
  case kJpgPathYCbCr: return JpgEncYCbCrMCU;
  case kJpgPathRGB: return JpgEncRGBMCU;
  default: return nullptr;
  }
}
