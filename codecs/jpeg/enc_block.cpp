/*
 * enc_block.cpp - the block coder.
 *
 * Bits gather right-aligned in a 32-bit word and leave it a byte at a time
 * after each append, so a code of up to 16 bits never overflows it. The
 * output buffer is checked once per block; its reserve (kJpgOutReserve)
 * holds the longest possible block.
 */
#include "codecs/jpeg/enc_block.h"

#include "codecs/jpeg/enc_writer.h"

namespace {

struct BitSink {
  MByte *p;
  MDWord acc;
  MLong n;

  inline void Put(MDWord bits, MLong len) {
    acc = (acc << len) | bits;
    n += len;
    while (n >= 8) {
      n -= 8;
      const MByte b = (MByte)(acc >> n);
      *p++ = b;
      if (b == 0xFF) *p++ = 0;
    }
  }
};

} // namespace

MLong JpgEncBlock_ARMV5(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp) {
  const JpgHuffCode *dc = w->dc[comp->dcSel & 3];
  const JpgHuffCode *ac = w->ac[comp->acSel & 3];
  BitSink s{w->ptr, (MDWord)(*w->ptr >> (8 - w->bits)), w->bits};
  MByte *const start = w->ptr;

  const MLong dcValue = coef[0];
  MDWord bits;
  MLong size = JpgEncCategory(dcValue - comp->dcPred, &bits);
  if (size > 11 || dc[size].len == 0) return QJL_JPG_ERR_ENTROPY;
  s.Put(dc[size].code, dc[size].len);
  if (size) s.Put(bits, size);

  MLong run = 0, last = 0;
  const MLong end = w->specEnd;
  for (MLong k = 1; k <= end; ++k) {
    const MLong v = coef[jpg_natural_order[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    for (; run >= 16; run -= 16) {
      if (ac[0xF0].len == 0) goto refuse;
      s.Put(ac[0xF0].code, ac[0xF0].len);
    }
    size = JpgEncCategory(v, &bits);
    const MLong sym = (run << 4) + (size & 15);
    if (size > 10 || ac[sym].len == 0) goto refuse;
    s.Put(ac[sym].code, ac[sym].len);
    s.Put(bits, size);
    run = 0;
    last = k + 1;
  }
  if (run > 0) {
    if (ac[0].len == 0) goto refuse;
    s.Put(ac[0].code, ac[0].len);
  }

  comp->dcPred = dcValue;
  comp->lastPos = last;
  w->freeBytes -= (MLong)(s.p - start);
  w->ptr = s.p;
  w->bits = s.n;
  if (s.n) *s.p = (MByte)(s.acc << (8 - s.n));
  if (w->freeBytes < 0) return JpgHufFlush(w);
  return QJL_JPG_OK;

refuse:
  JpgEncDropBlock(w);
  return QJL_JPG_ERR_ENTROPY;
}
