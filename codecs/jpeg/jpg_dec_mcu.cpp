// The MCU routines of sequential scans: pixels (with the clipping of the last
// MCU column and row and the grey fill after damaged data), entropy only and
// coefficients, and the block output they share with multi-scan images.
#include <string.h>

#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/jpg_dec_bits.h"
#include "codecs/jpeg/jpg_idct_core.h"

namespace {

// The restart step before an MCU of a scan with a restart interval.
MRESULT RestartStep(JpgDecoder *dec, JpgBitReader *r) {
  if (r->restartInterval == 0) return QJL_JPG_OK;
  if (r->restartsLeft == 0) {
    MRESULT res = JpgDecRestart(dec);
    if (res != QJL_JPG_OK) return res;
  }
  --r->restartsLeft;
  return QJL_JPG_OK;
}

MVoid FillRect(MByte *dst, MLong pitch, MLong w, MLong h, MByte v) {
  for (MLong y = 0; y < h; ++y) memset(dst + static_cast<ptrdiff_t>(y) * pitch, v, static_cast<size_t>(w));
}

}  // namespace

MVoid JpgDecStuff(MByte *dst, MLong step, MLong pitch, MLong scale) {
  const MLong n = 8 >> scale;
  for (MLong y = 0; y < n; ++y)
    for (MLong x = 0; x < n; ++x) dst[static_cast<ptrdiff_t>(y) * pitch + x * step] = 128;
}

MVoid JpgDecOutputBlock(JpgDecoder *dec, JpgComponent *comp, int16_t *coef, MLong last, MLong x,
                        MLong y, MBool grey, MBool clip) {
  const MLong s = dec->scale, n = 8 >> s;
  const MLong xs = x >> s, ys = y >> s;
  JpgIdctFn idct = dec->idct.byScale[s];
  if (!clip) {
    MByte *dst = comp->plane + static_cast<ptrdiff_t>(ys) * comp->pitch + xs;
    idct(dst, coef, 1, comp->pitch, comp->dequant, 0, last, dec->idctWork);
    if (grey) JpgDecStuff(dst, 1, comp->pitch, s);
    return;
  }
  // The component's samples at this scale (at least one each way), and the
  // rows left below the current line.
  MLong cw = comp->width >> s;
  if (cw < 1) cw = 1;
  MLong ch = comp->height >> s;
  if (ch < 1) ch = 1;
  const MLong done = static_cast<MLong>((static_cast<int64_t>(dec->curLine) * comp->v / dec->V) >> s);
  const MLong visW = cw - xs < n ? cw - xs : n;
  const MLong visH = ch - done - ys < n ? ch - done - ys : n;
  if (visW <= 0 || visH <= 0) {
    jpgidct::ClearStored(coef, 63);
    return;
  }
  MByte *dst = comp->plane + static_cast<ptrdiff_t>(ys) * comp->pitch + xs;
  if (visW == n && visH == n) {
    idct(dst, coef, 1, comp->pitch, comp->dequant, 0, last, dec->idctWork);
    if (grey) JpgDecStuff(dst, 1, comp->pitch, s);
    return;
  }
  idct(dec->edge, coef, 1, n, comp->dequant, 0, last, dec->idctWork);
  if (grey) {
    FillRect(dst, comp->pitch, visW, visH, 128);
    return;
  }
  for (MLong r = 0; r < visH; ++r)
    memcpy(dst + static_cast<ptrdiff_t>(r) * comp->pitch, dec->edge + r * n, static_cast<size_t>(visW));
}

namespace {

// The plain road of the 1/4 scale, for a block inside the picture whose
// decode stored nothing past zig-zag 4 (the 2x2 transform's inputs and
// natural 16): the 1/4 kernel's samples written and the stored
// coefficients cleared here, without the kernel's call, steps and line
// shift.
inline void QuarterBlock(JpgComponent *c, int16_t *coef, MLong x, MLong y) {
  MByte out[4];
  jpgidct::Pt2x2(c->dequant, coef, out);
  MByte *dst = c->plane + static_cast<ptrdiff_t>(y >> 2) * c->pitch + (x >> 2);
  dst[0] = out[0];
  dst[1] = out[1];
  dst[c->pitch] = out[2];
  dst[c->pitch + 1] = out[3];
  coef[0] = coef[1] = coef[8] = coef[16] = coef[9] = 0;
}

// The same road at 1/8 for a block whose decode stored the DC alone.
inline void EighthBlock(JpgComponent *c, int16_t *coef, MLong x, MLong y) {
  c->plane[static_cast<ptrdiff_t>(y >> 3) * c->pitch + (x >> 3)] = jpgidct::Pt1x1(c->dequant, coef);
  coef[0] = 0;
}

// Decodes the MCU's blocks and writes each at its place, clipped or not.
// The blocks share one bit accumulator while their data is plain: handing
// the bits back to the reader after a block and taking them up again before
// the next one gives the same bits, so that happens once per MCU. A block
// that meets a marker, is cut or runs out of data is finished on its own
// there, and the blocks after it go through the reader one by one.
MRESULT DecodeAndOutput(JpgDecoder *dec, MLong col, MLong row, MBool clip) {
  const JpgBlockList &bl = dec->blocks;
  JpgBitReader *r = &dec->reader;
  MLong b = 0;
  if (r->pending == 0) {
    r->cut = MFalse;
    jpgbits::Bits bits;
    jpgbits::Begin(bits, r);
    bool clean = true;
    const bool quarter = !clip && dec->scale == 2 && r->keep <= 4;
    const bool eighth = !clip && dec->scale == 3 && r->keep <= 0;
    for (; b < bl.count && clean; ++b) {
      JpgComponent *c = bl.comp[b];
      jpgbits::DecodeSequentialBlock(bits, dec->work, c);
      if (bits.marker || bits.cut || bits.dry) {
        clean = false;
        MRESULT res = jpgbits::Finish(bits);
        if (res != QJL_JPG_OK) return res;
      }
      const MLong x = col * 8 * c->blocksAcross + bl.x[b], y = row * 8 * c->blocksDown + bl.y[b];
      if (quarter && !r->cut)
        QuarterBlock(c, dec->work, x, y);
      else if (eighth && !r->cut)
        EighthBlock(c, dec->work, x, y);
      else
        JpgDecOutputBlock(dec, c, dec->work, c->last, x, y, r->cut, clip);
    }
    if (clean) return jpgbits::Finish(bits);
  }
  for (; b < bl.count; ++b) {
    JpgComponent *c = bl.comp[b];
    MRESULT res = JpgDecBlock_ARMV5(r, dec->work, c);
    if (res != QJL_JPG_OK) return res;
    JpgDecOutputBlock(dec, c, dec->work, c->last, col * 8 * c->blocksAcross + bl.x[b],
                      row * 8 * c->blocksDown + bl.y[b], r->cut, clip);
  }
  return QJL_JPG_OK;
}

}  // namespace

MRESULT JpgDecYCbCrMCU(JpgDecoder *dec, MLong col, MLong row) {
  MRESULT res = RestartStep(dec, &dec->reader);
  if (res != QJL_JPG_OK) return res;
  if (dec->curX >= dec->scanInX || dec->curY >= dec->scanInY) return JpgDecYCbCrLastMCU(dec, col, row);
  return DecodeAndOutput(dec, col, row, MFalse);
}

MRESULT JpgDecYCbCrLastMCU(JpgDecoder *dec, MLong col, MLong row) {
  return DecodeAndOutput(dec, col, row, MTrue);
}

MRESULT JpgDecStreamMCU(JpgDecoder *dec, MLong col, MLong row) {
  MRESULT res = RestartStep(dec, &dec->reader);
  if (res != QJL_JPG_OK) return res;
  const MLong keep = dec->reader.keep;
  dec->reader.keep = 1;
  const JpgBlockList &bl = dec->blocks;
  for (MLong b = 0; b < bl.count && res == QJL_JPG_OK; ++b) {
    res = JpgDecBlock_ARMV5(&dec->reader, dec->work, bl.comp[b]);
    jpgidct::ClearStored(dec->work, 63);
  }
  dec->reader.keep = keep;
  return res;
}

MRESULT JpgDecCoefMCU(JpgDecoder *dec, MLong col, MLong row) {
  MRESULT res = RestartStep(dec, &dec->reader);
  if (res != QJL_JPG_OK) return res;
  const MLong keep = dec->reader.keep;
  dec->reader.keep = 63;
  const JpgComponent *first = dec->scanComp[0];
  MByte *base = first->plane + static_cast<ptrdiff_t>(row) * 2 * first->pitch +
                static_cast<ptrdiff_t>(col) * dec->blocksPerMcu * 128;
  const JpgBlockList &bl = dec->blocks;
  for (MLong b = 0; b < bl.count && res == QJL_JPG_OK; ++b) {
    memset(dec->work, 0, 128);
    res = JpgDecBlock_ARMV5(&dec->reader, dec->work, bl.comp[b]);
    memcpy(base + (first->firstBlock + b) * 128, dec->work, 128);
  }
  memset(dec->work, 0, 128);
  dec->reader.keep = keep;
  return res;
}

MRESULT JpgDecRGBMCU(JpgDecoder *dec, MLong col, MLong row) { return QJL_JPG_OK; }

MRESULT JpgDecRunMcu(JpgDecoder *dec, MLong selector, MLong col, MLong row) {
  switch (selector) {
    case 0:
      return JpgDecStreamMCU(dec, col, row);
    case 1:
      return JpgDecCoefMCU(dec, col, row);
    case 2:
      return JpgDecYCbCrMCU(dec, col, row);
    default:
      return JpgDecRGBMCU(dec, col, row);
  }
}
