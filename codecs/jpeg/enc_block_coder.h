/*
 * enc_block_coder.h - the block coder's fast forms, byte for byte the
 * output of the reference.
 *
 * The non-zero coefficients are found once as a 64-bit mask (in row-major
 * order, by the form's own instructions), turned into zig-zag order bit by
 * bit and visited by counting trailing zeros, so zero runs cost nothing;
 * each code and its value bits go in as one append into a 64-bit
 * accumulator that leaves eight bytes at a time.
 */
#ifndef CODECS_JPEG_ENC_BLOCK_CODER_H
#define CODECS_JPEG_ENC_BLOCK_CODER_H

#include "codecs/jpeg/enc_block.h"
#include "codecs/jpeg/enc_writer.h"

namespace jpgenc {


inline bool HasFF(uint64_t x) {
  const uint64_t inv = ~x;
  return ((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) != 0;
}

/* Bits gather right-aligned in a 64-bit word and leave it eight bytes at a
 * time (one store when none is 0xFF). */
struct Out {
  MByte *p;
  uint64_t acc;
  MLong n; /* bits in acc, 0 to 63 */

  inline void Byte(MByte b) {
    *p++ = b;
    if (b == 0xFF) *p++ = 0;
  }
  /* The 8 bytes of x, most significant first. */
  inline void Emit(uint64_t x) {
    if (!HasFF(x)) {
      const uint64_t be = __builtin_bswap64(x);
      __builtin_memcpy(p, &be, 8);
      p += 8;
      return;
    }
    for (int i = 7; i >= 0; --i) Byte((MByte)(x >> (8 * i)));
  }
  inline void Put(MDWord bits, MLong len) {
    const MLong room = 64 - n;
    if (len < room) {
      acc = (acc << len) | bits;
      n += len;
      return;
    }
    const MLong over = len - room; /* room is 1 to 27 here */
    Emit((acc << room) | ((uint64_t)bits >> over));
    acc = bits & ((1u << over) - 1);
    n = over;
  }
  /* Whole bytes out; the pending bits in the high end of *p. The eight-byte
   * store may write up to 7 bytes past them, inside the buffer's reserve. */
  inline void Finish() {
    if (n == 0) return;
    const uint64_t x = acc << (64 - n);
    const MLong whole = n >> 3;
    if (!HasFF(x)) {
      const uint64_t be = __builtin_bswap64(x);
      __builtin_memcpy(p, &be, 8);
      p += whole;
    } else {
      for (MLong i = 0; i < whole; ++i) Byte((MByte)(x >> (56 - 8 * i)));
      *p = (MByte)(x >> (56 - 8 * whole));
    }
    n &= 7;
  }
};

/* Mask: bit i set when coef[i] (row-major) is not zero. */
template <uint64_t (*Mask)(const int16_t *)>
inline MLong CodeBlock(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp) {
  const JpgHuffCode *dc = w->dc[comp->dcSel & 3];
  const JpgHuffCode *ac = w->ac[comp->acSel & 3];
  const MLong end = w->specEnd;

  uint64_t natural = Mask(coef) & ~(uint64_t)1, mask = 0;
  while (natural) {
    mask |= (uint64_t)1 << jpg_zigzag_tbl[__builtin_ctzll(natural)];
    natural &= natural - 1;
  }
  if (end < 63) mask &= ((uint64_t)2 << end) - 1;

  MByte *const start = w->ptr;
  Out o{w->ptr, (uint64_t)(*w->ptr >> (8 - w->bits)), w->bits};

  const MLong dcValue = coef[0];
  MDWord bits;
  MLong size = JpgEncCategory(dcValue - comp->dcPred, &bits);
  if (size > 11 || dc[size].len == 0) return QJL_JPG_ERR_ENTROPY;
  o.Put(((MDWord)dc[size].code << size) | bits, dc[size].len + size);

  MLong prev = 0;
  while (mask) {
    const MLong pos = __builtin_ctzll(mask);
    mask &= mask - 1;
    MLong run = pos - prev - 1;
    for (; run >= 16; run -= 16) {
      if (ac[0xF0].len == 0) goto refuse;
      o.Put(ac[0xF0].code, ac[0xF0].len);
    }
    size = JpgEncCategory(coef[jpg_natural_order[pos]], &bits);
    const JpgHuffCode &c = ac[(run << 4) + (size & 15)];
    if (size > 10 || c.len == 0) goto refuse;
    o.Put(((MDWord)c.code << size) | bits, c.len + size);
    prev = pos;
  }
  if (prev < end) {
    if (ac[0].len == 0) goto refuse;
    o.Put(ac[0].code, ac[0].len);
  }
  o.Finish();

  comp->dcPred = dcValue;
  comp->lastPos = prev ? prev + 1 : 0;
  w->freeBytes -= (MLong)(o.p - start);
  w->ptr = o.p;
  w->bits = o.n;
  if (w->freeBytes < 0) return JpgHufFlush(w);
  return QJL_JPG_OK;

refuse:
  JpgEncDropBlock(w);
  return QJL_JPG_ERR_ENTROPY;
}

} // namespace jpgenc

#endif /* CODECS_JPEG_ENC_BLOCK_CODER_H */
