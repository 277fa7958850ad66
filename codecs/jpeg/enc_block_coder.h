/*
 * enc_block_coder.h - the block coder's fast forms, byte for byte the
 * output of the reference.
 *
 * A form's Prep finds the non-zero AC coefficients as a 64-bit mask in
 * zig-zag order and stores their values at their zig-zag positions (by the
 * form's own instructions); the coder visits them by counting trailing
 * zeros, so zero runs cost nothing. Each code comes from one packed word
 * per run, size and sign (JpgHufWriter::acPacked) that gives code and value
 * bits by adding the value, and goes in as one append into a pointer-wide
 * accumulator; whole bytes leave as one word store with one 0xFF test.
 *
 * The SIMD forms are compiled for instruction sets the baseline does not
 * have, so this header is included inside an anonymous namespace of each
 * form's file, after the headers it depends on: no copy of an inline
 * function built for one form can stand in for another form's.
 */

#include "codecs/jpeg/enc_block.h"
#include "codecs/jpeg/enc_writer.h"

inline bool HasFF(uintptr_t x) {
  const uintptr_t ones = ~(uintptr_t)0 / 255, highs = ones << 7;
  const uintptr_t inv = ~x;
  return ((inv - ones) & ~inv & highs) != 0;
}

inline uintptr_t BigEndian(uintptr_t x) {
  if (sizeof(uintptr_t) == 8) return (uintptr_t)__builtin_bswap64((uint64_t)x);
  return (uintptr_t)__builtin_bswap32((uint32_t)x);
}

/* The bit accumulator, a pointer-wide word: bits gather right-aligned in
 * acc (only its low n bits count). Put takes 1 to 27 bits (no bit set at or
 * above len). Whole bytes leave as one word store when none is 0xFF; the
 * store may reach sizeof(uintptr_t) - 1 bytes past them, inside the output
 * buffer's reserve. */
struct Out {
  MByte *p;
  uintptr_t acc;
  MLong n;

  inline void Byte(MByte b) {
    *p++ = b;
    if (b == 0xFF) *p++ = 0;
  }
#if UINTPTR_MAX > 0xFFFFFFFFu
  /* 64 bits: after every append the whole bytes go out at once, n stays
   * below 8 and the pending bits already sit in the high end of *p. With
   * kDeferred the bytes go out unstuffed (the caller stuffs the block's
   * bytes afterwards), else with a test for 0xFF per append. */
  template <bool kDeferred>
  inline void Put(MDWord bits, MLong len) {
    acc = (acc << len) | bits;
    n += len; /* 1 to 34 */
    const uintptr_t x = acc << (64 - n);
    const MLong whole = n >> 3;
    n &= 7;
    if (kDeferred || __builtin_expect(!HasFF(x), 1)) {
      const uintptr_t be = BigEndian(x);
      __builtin_memcpy(p, &be, sizeof be);
      p += whole;
      return;
    }
    for (MLong i = 0; i < whole; ++i) Byte((MByte)(x >> (56 - 8 * i)));
    *p = (MByte)(x >> (56 - 8 * whole));
  }
  inline void Finish() {}
#else
  /* 32 bits: the word leaves when full; Finish moves the whole bytes left. */
  inline void Emit(uintptr_t x) {
    if (!HasFF(x)) {
      const uintptr_t be = BigEndian(x);
      __builtin_memcpy(p, &be, sizeof be);
      p += sizeof be;
      return;
    }
    for (int i = (int)sizeof(uintptr_t) - 1; i >= 0; --i) Byte((MByte)(x >> (8 * i)));
  }
  template <bool kDeferred>
  inline void Put(MDWord bits, MLong len) {
    const MLong room = 32 - n;
    if (len < room) {
      acc = (acc << len) | bits;
      n += len;
      return;
    }
    const MLong over = len - room; /* room is 1 to 27 here */
    Emit((acc << room) | (uintptr_t)(bits >> over));
    acc = bits;
    n = over;
  }
  inline void Finish() {
    if (n == 0) return;
    const uintptr_t x = acc << (32 - n);
    const MLong whole = n >> 3;
    if (!HasFF(x)) {
      const uintptr_t be = BigEndian(x);
      __builtin_memcpy(p, &be, sizeof be);
      p += whole;
    } else {
      for (MLong i = 0; i < whole; ++i) Byte((MByte)(x >> (24 - 8 * i)));
      *p = (MByte)(x >> (24 - 8 * whole));
    }
    n &= 7;
  }
#endif
};

/* Index of v's packed word among the words of its run: size * 2 + sign. */
inline MLong ValueSlot(MLong v) {
  const MDWord mag = (MDWord)(v < 0 ? -v : v);
  return 2 * (32 - __builtin_clz(mag)) + (MLong)((MDWord)v >> 31);
}

/* Prep(coef, zz): the zig-zag mask of non-zero coefficients (bit 0 may be
 * anything), zz[k] set where bit k is. */
/* The 0xFF bytes among the whole bytes [start, end) of a block written
 * unstuffed each get their 0 after them, moving the later bytes and the
 * pending one at end; gives the new end. */
inline MByte *StuffBytes(MByte *start, MByte *end) {
  MLong k = 0;
  for (const MByte *q = start; q < end; ++q) k += *q == 0xFF;
  if (k == 0) return end;
  MByte *dst = end + k;
  *dst = *end;
  for (MByte *src = end; src > start;) {
    const MByte b = *--src;
    if (b == 0xFF) *--dst = 0;
    *--dst = b;
  }
  return end + k;
}

/* Stuff: null to test each append for 0xFF, or the form's function that
 * stuffs a block's bytes afterwards (64-bit targets only). */
template <uint64_t (*Prep)(const int16_t *, int16_t *), MByte *(*Stuff)(MByte *, MByte *) = nullptr>
inline MLong CodeBlock(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp) {
  constexpr bool kDeferred = Stuff != nullptr;
  int16_t zz[64];
  const MDWord *dc = w->dcPacked[comp->dcSel & 3];
  const MDWord *ac = w->acPacked[comp->acSel & 3];
  const MLong end = w->specEnd;
  uint64_t mask = Prep(coef, zz) & ~(uint64_t)1;
  if (end < 63) mask &= ((uint64_t)2 << end) - 1;

  const MLong dcValue = coef[0];
  const MLong diff = dcValue - comp->dcPred;
  const MLong dcSlot = diff ? ValueSlot(diff) : 0;
  if (dcSlot > 2 * 11 + 1) return QJL_JPG_ERR_ENTROPY;
  const MDWord dcWord = dc[dcSlot];
  if (dcWord == 0) return QJL_JPG_ERR_ENTROPY;

  MByte *const start = w->ptr;
  Out o{w->ptr, (uintptr_t)(*w->ptr >> (8 - w->bits)), w->bits};
  o.template Put<kDeferred>((dcWord >> 5) + (MDWord)diff, dcWord & 31);

  MLong prev = 0;
  while (mask) {
    const MLong pos = __builtin_ctzll(mask);
    mask &= mask - 1;
    MLong run = pos - prev - 1;
    prev = pos;
    if (__builtin_expect(run >= 16, 0)) {
      const MDWord zrl = ac[15 * 64];
      if (zrl == 0) goto refuse;
      do {
        o.template Put<kDeferred>(zrl >> 5, zrl & 31);
        run -= 16;
      } while (run >= 16);
    }
    const MLong v = zz[pos];
    const MDWord word = ac[run * 64 + ValueSlot(v)];
    if (word == 0) goto refuse;
    o.template Put<kDeferred>((word >> 5) + (MDWord)v, word & 31);
  }
  if (prev < end) {
    const MDWord eob = ac[0];
    if (eob == 0) goto refuse;
    o.template Put<kDeferred>(eob >> 5, eob & 31);
  }
  o.Finish();
  if (kDeferred) o.p = Stuff(start, o.p);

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

/* The zig-zag mask and values from a mask of non-zero coefficients in
 * row-major order, one step per non-zero coefficient. */
template <uint64_t (*NaturalMask)(const int16_t *)>
inline uint64_t ZigzagFromNatural(const int16_t *coef, int16_t *zz) {
  uint64_t natural = NaturalMask(coef) & ~(uint64_t)1, mask = 0;
  while (natural) {
    const MLong i = __builtin_ctzll(natural);
    natural &= natural - 1;
    const MLong k = jpg_zigzag_tbl[i];
    mask |= (uint64_t)1 << k;
    zz[k] = coef[i];
  }
  return mask;
}
