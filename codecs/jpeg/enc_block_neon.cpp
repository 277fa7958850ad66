/*
 * enc_block_neon.cpp - the block coder with its zig-zag reordering from
 * NEON table look-ups (up to four per 4 coefficients) and its non-zero mask
 * from NEON compares.
 */
#include "codecs/jpeg/enc_block.h"
#include "codecs/jpeg/enc_writer.h"
#include "codecs/jpeg/enc_zigzag.h"

#if defined(__arm__) || defined(__aarch64__)
#if defined(__arm__) && !defined(__ARM_NEON)
#pragma GCC target("fpu=neon")
#endif
#include <arm_neon.h>

namespace {

#include "codecs/jpeg/enc_block_coder.h"

uint64_t NonZeroNeon(const int16_t *coef) {
  /* One bit per coefficient: narrow each "is zero" lane to a byte, keep bit
   * k of byte k, then add the bytes of each half together. */
  static const uint8_t kBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x8_t bits = vld1_u8(kBits);
  uint64_t m = 0;
  for (int r = 0; r < 8; ++r) {
    const uint16x8_t z = vceqq_s16(vld1q_s16(coef + 8 * r), vdupq_n_s16(0));
    const uint8x8_t b = vand_u8(vmovn_u16(z), bits);
    const uint16x4_t s1 = vpaddl_u8(b);
    const uint32x2_t s2 = vpaddl_u16(s1);
    const uint64x1_t s3 = vpaddl_u32(s2);
    m |= (uint64_t)vget_lane_u64(s3, 0) << (8 * r);
  }
  return ~m;
}

/* Table look-ups of the zig-zag order: chunk c holds zig-zag positions 4c
 * to 4c + 3 (8 bytes), quarter q rows 2q and 2q + 1 of the block (32
 * bytes); idx[c][q] picks a chunk's bytes from that quarter, 0xFF (out of
 * range: kept by the extending look-up) elsewhere. */
struct Lookups {
  MByte first[16], last[16]; /* quarters chunk c draws on */
  MByte idx[16][4][8];
};

constexpr Lookups MakeLookups() {
  Lookups t{};
  for (int c = 0; c < 16; ++c) {
    t.first[c] = 3;
    t.last[c] = 0;
    for (int q = 0; q < 4; ++q)
      for (int b = 0; b < 8; ++b) t.idx[c][q][b] = 0xFF;
    for (int j = 0; j < 4; ++j) {
      const int n = kJpgEncNatural[4 * c + j], q = n / 16, at = 2 * (n % 16);
      t.idx[c][q][2 * j] = (MByte)at;
      t.idx[c][q][2 * j + 1] = (MByte)(at + 1);
      if (q < t.first[c]) t.first[c] = (MByte)q;
      if (q > t.last[c]) t.last[c] = (MByte)q;
    }
  }
  return t;
}

constexpr Lookups kLookups = MakeLookups();

/* Adds quarter Q's bytes to chunk C (the first quarter by a plain look-up). */
template <int C, int Q>
inline void AddQuarter(uint8x8_t &out, const uint8x8x4_t *quarters) {
  if constexpr (Q == kLookups.first[C]) {
    out = vtbl4_u8(quarters[Q], vld1_u8(kLookups.idx[C][Q]));
  } else if constexpr (Q > kLookups.first[C] && Q <= kLookups.last[C]) {
    out = vtbx4_u8(out, quarters[Q], vld1_u8(kLookups.idx[C][Q]));
  }
}

template <int C>
inline void StoreChunk(const uint8x8x4_t *quarters, int16_t *zz) {
  uint8x8_t out = vdup_n_u8(0);
  AddQuarter<C, 0>(out, quarters);
  AddQuarter<C, 1>(out, quarters);
  AddQuarter<C, 2>(out, quarters);
  AddQuarter<C, 3>(out, quarters);
  vst1_u8((uint8_t *)(zz + 4 * C), out);
}

template <int... C>
inline void StoreChunks(const uint8x8x4_t *quarters, int16_t *zz) {
  (StoreChunk<C>(quarters, zz), ...);
}

uint64_t ZigzagLookedUp(const int16_t *coef, int16_t *zz) {
  uint8x8x4_t quarters[4];
  for (int q = 0; q < 4; ++q)
    for (int k = 0; k < 4; ++k) quarters[q].val[k] = vld1_u8((const uint8_t *)(coef + 16 * q + 4 * k));
  StoreChunks<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>(quarters, zz);
  return NonZeroNeon(zz);
}

} // namespace

MLong JpgEncBlock_NEON(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp) {
  return CodeBlock<ZigzagLookedUp>(w, coef, comp);
}

#endif
