// Scaled inverse DCTs with dequantisation folded in: the plain references
// and the kernels with their shortcuts by the last stored position.
#include "codecs/jpeg/jpg_idct.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/jpeg/jpg_idct_core.h"
#include "codecs/jpeg/jpg_tables.h"

using namespace jpgidct;

namespace jpgidct {

// Relies on everything past zig-zag position last being zero already, so that the block is all
// zero for the next decode. A negative last clears nothing.
void ClearStored(int16_t *block, MLong last) {
  // From ten stored coefficients on, wiping the whole block replaces the one-by-one walk through
  // the zig-zag table.
  if (last >= 9) {
#if defined(__SSE2__)
    // Vector stores: a 128-byte memset may become a slow string instruction.
    const __m128i zero = _mm_setzero_si128();
    QM_JPG_UNROLL
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i *>(block + 8 * i), zero);
#else
    memset(block, 0, 64 * sizeof(int16_t));
#endif
    return;
  }
  for (MLong k = 0; k <= last; ++k) block[jpg_natural_order[k]] = 0;
}

}  // namespace jpgidct

namespace {

// 8x8: columns 0 to cols-1 into the work area (the rest zero), then rows.
void Full8(MByte *dst, const int16_t *block, ptrdiff_t step, ptrdiff_t pitch,
           const int32_t *dequant, MLong lineShift, int cols, U *work) {
  for (int c = 0; c < 8; ++c) {
    U x[8] = {}, y[8];
    // cols bounds the rows as well, so only the top left cols x cols corner is read. Skipped
    // columns still go through the transform as zeros, because the row pass reads all 64 work
    // entries.
    if (c < cols)
      for (int r = 0; r < cols; ++r) x[r] = Dq(dequant, block, 8 * r + c);
    Aan8(x, y);
    for (int r = 0; r < 8; ++r) work[8 * r + c] = y[r];
  }
  for (int r = 0; r < 8; ++r) {
    U x[8], y[8];
    for (int c = 0; c < 8; ++c) x[c] = work[8 * r + c];
    // x[0] enters all eight outputs with weight one, so adding 128 << 11 here raises each sample
    // by 128 once Clamp11 has shifted by 11.
    x[0] += kLevel;
    Aan8(x, y);
    MByte out[8];
    for (int c = 0; c < 8; ++c) out[c] = Clamp11(y[c]);
    PutRow(dst, step, pitch, lineShift, r, out, 8);
  }
}

// The folded multipliers for a single first-frequency input.
void TwoTerm8(U x0, U x1, U *y) {
  // These are Aan8's factors with only x0 and x1 present: 473 - 256 = 217, 362 - 217 = 145 and 145
  // - (473 - 277) = -51. Low bits can differ from Aan8, which shifts the parts separately: for x1
  // = 1 it adds 1 to y[2], while 145 >> 8 adds 0. A SIMD form must therefore hand last <= 2 to
  // this path to give the same samples.
  y[0] = x0 + x1;
  y[1] = x0 + Asr(x1 * 217u, 8);
  y[2] = x0 + Asr(x1 * 145u, 8);
  // The negation has to come before the shift, which rounds down: for x1 = 1, -51 >> 8 is -1, but
  // -(51 >> 8) would be 0.
  y[3] = x0 - Asr((0u - x1) * 51u, 8);
  y[4] = x0 + Asr((0u - x1) * 51u, 8);
  y[5] = x0 - Asr(x1 * 145u, 8);
  y[6] = x0 - Asr(x1 * 217u, 8);
  y[7] = x0 - x1;
}

// Reads only the 4x4 low-frequency corner and packs the work area four wide, using 16 entries.
// Higher frequencies are ignored here, but the callers still have to clear them.
void Full4(MByte *dst, const int16_t *block, ptrdiff_t step, ptrdiff_t pitch,
           const int32_t *dequant, MLong lineShift, U *work) {
  for (int c = 0; c < 4; ++c) {
    U x[4], y[4];
    for (int r = 0; r < 4; ++r) x[r] = Dq(dequant, block, 8 * r + c);
    Pt4(x, y);
    for (int r = 0; r < 4; ++r) work[4 * r + c] = y[r];
  }
  for (int r = 0; r < 4; ++r) {
    U x[4], y[4];
    for (int c = 0; c < 4; ++c) x[c] = work[4 * r + c];
    x[0] += kLevel;
    Pt4(x, y);
    MByte out[4];
    for (int c = 0; c < 4; ++c) out[c] = Clamp11(y[c]);
    PutRow(dst, step, pitch, lineShift, r, out, 4);
  }
}

void Full2(MByte *dst, const int16_t *block, ptrdiff_t step, ptrdiff_t pitch,
           const int32_t *dequant, MLong lineShift) {
  MByte out[4];
  // Both dimensions are done in one step from entries 0, 1, 8 and 9, so no work area is needed.
  // The result is in row order, which is why the second row starts at out + 2.
  Pt2x2(dequant, block, out);
  PutRow(dst, step, pitch, lineShift, 0, out, 2);
  PutRow(dst, step, pitch, lineShift, 1, out + 2, 2);
}

// With DC alone both passes hand x[0] through unchanged, so one value serves the whole block. For
// example, an entry of 32768 and a coefficient of 20 give 655360 >> 6 = 10240, which is 5 steps of
// 2048, hence sample 133.
MByte Flat(const int32_t *dequant, const int16_t *block) {
  return Clamp11(Dq(dequant, block, 0) + kLevel);
}

// The unsigned view makes overflow wrap; reading int32_t storage as its unsigned counterpart is
// allowed by the aliasing rules.
U *Work(int32_t *work) { return reinterpret_cast<U *>(work); }

}  // namespace

MVoid JpgDQIDCT8(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                 MLong lineShift, MLong last, int32_t *work) {
  Full8(dst, block, step, pitch, dequant, lineShift, 8, Work(work));
  // last is not consulted in the reference forms, so all 64 coefficients are cleared.
  memset(block, 0, 64 * sizeof(int16_t));
}

MVoid JpgDQIDCT4(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                 MLong lineShift, MLong last, int32_t *work) {
  Full4(dst, block, step, pitch, dequant, lineShift, Work(work));
  memset(block, 0, 64 * sizeof(int16_t));
}

MVoid JpgDQIDCT2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                 MLong lineShift, MLong last, int32_t *work) {
  Full2(dst, block, step, pitch, dequant, lineShift);
  memset(block, 0, 64 * sizeof(int16_t));
}

MVoid JpgDQIDCT8_ARMV5(MByte *dst, int16_t *block, MLong step, MLong pitch,
                       const int32_t *dequant, MLong lineShift, MLong last, int32_t *work) {
  // A negative last also lands here; an all-zero block then comes out as flat 128.
  if (last <= 0) {
    PutFlat(dst, step, pitch, lineShift, 8, Flat(dequant, block));
  } else if (last <= 2) {
    U *w = Work(work);
    // Zig-zag 0 to 2 are entries 0, 1 and 8, so only columns 0 and 1 hold anything, and only in
    // their first two rows. The work area is packed two wide to match.
    for (int c = 0; c < 2; ++c) {
      U y[8];
      TwoTerm8(Dq(dequant, block, c), Dq(dequant, block, 8 + c), y);
      for (int r = 0; r < 8; ++r) w[2 * r + c] = y[r];
    }
    for (int r = 0; r < 8; ++r) {
      U y[8];
      TwoTerm8(w[2 * r] + kLevel, w[2 * r + 1], y);
      MByte out[8];
      for (int c = 0; c < 8; ++c) out[c] = Clamp11(y[c]);
      PutRow(dst, step, pitch, lineShift, r, out, 8);
    }
  } else {
    // Zig-zag 0 to 9 cover the diagonals up to row + column = 3 and so fit the 4x4 corner;
    // position 10 is row 4, which needs the full size.
    Full8(dst, block, step, pitch, dequant, lineShift, last <= 9 ? 4 : 8, Work(work));
  }
  // Must follow the transform, which still reads the block.
  ClearStored(block, last);
}

MVoid JpgDQIDCT4_ARMV5(MByte *dst, int16_t *block, MLong step, MLong pitch,
                       const int32_t *dequant, MLong lineShift, MLong last, int32_t *work) {
  if (last <= 0) {
    PutFlat(dst, step, pitch, lineShift, 4, Flat(dequant, block));
  } else if (last <= 2) {
    // Columns 0 and 1 with x2 = x3 = 0, then every row the same way.
    U w[8];
    for (int c = 0; c < 2; ++c) {
      U x0 = Dq(dequant, block, c), x1 = Dq(dequant, block, 8 + c);
      // Pt4's odd term with x3 = 0, so this shortcut gives exactly the samples of Full4.
      U t = Asr(x1 * 106u, 8);
      w[c] = x0 + x1;
      w[2 + c] = x0 + t;
      w[4 + c] = x0 - t;
      w[6 + c] = x0 - x1;
    }
    for (int r = 0; r < 4; ++r) {
      U x0 = w[2 * r] + kLevel, x1 = w[2 * r + 1];
      U t = Asr(x1 * 106u, 8);
      MByte out[4] = {Clamp11(x0 + x1), Clamp11(x0 + t), Clamp11(x0 - t), Clamp11(x0 - x1)};
      PutRow(dst, step, pitch, lineShift, r, out, 4);
    }
  } else {
    Full4(dst, block, step, pitch, dequant, lineShift, Work(work));
  }
  ClearStored(block, last);
}

MVoid JpgDQIDCT2_ARMV5(MByte *dst, int16_t *block, MLong step, MLong pitch,
                       const int32_t *dequant, MLong lineShift, MLong last, int32_t *work) {
  // Any last above 0 takes the full 2x2 form, since entries 1, 8 and 9 are all it reads besides
  // DC.
  if (last <= 0)
    PutFlat(dst, step, pitch, lineShift, 2, Flat(dequant, block));
  else
    Full2(dst, block, step, pitch, dequant, lineShift);
  ClearStored(block, last);
}

MVoid JpgDQIDCT1(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                 MLong lineShift, MLong last, int32_t *work) {
  // Pt1x1 shifts by 9 in one go, where the larger kernels shift by 6 and then 11, so dequant must
  // be the table built for this scale.
  const MByte out = Pt1x1(dequant, block);
  PutRow(dst, step, pitch, lineShift, 0, &out, 1);
  ClearStored(block, last);
}

MVoid JpgBuildDequant(int32_t *dequant, const MWord *quant, MLong scaleShift) {
  // The mask keeps the table index within 0 to 3. Entry k is later multiplied with block[k], so
  // quant must be in the block's row-major order, not zig-zag.
  const int16_t *scale = jpg_idct_scale_tbl[scaleShift & 3];
  for (int k = 0; k < 64; ++k)
    dequant[k] = static_cast<int32_t>(static_cast<U>(quant[k]) * static_cast<U>(static_cast<int32_t>(scale[k])));
}
