// jpg_idct_core.h - the one-dimensional steps shared by the inverse DCT
// kernels and their SIMD forms. 32-bit arithmetic that wraps (done on
// uint32_t), arithmetic right shifts.
#ifndef QM_CODECS_JPEG_JPG_IDCT_CORE_H
#define QM_CODECS_JPEG_JPG_IDCT_CORE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "qmcomdef.h"

// Full unrolling of the short fixed loops of the vector kernels, so that
// their rows stay in registers.
#if defined(__clang__)
#define QM_JPG_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define QM_JPG_UNROLL _Pragma("GCC unroll 8")
#else
#define QM_JPG_UNROLL
#endif

namespace jpgidct {

using U = uint32_t;

constexpr U kLevel = 128u << 11;  // level shift added to the DC path

inline U Asr(U x, int n) { return static_cast<U>(static_cast<int32_t>(x) >> n); }

// One used coefficient: (dequantisation entry * coefficient) >> 6.
inline U Dq(const int32_t *dequant, const int16_t *block, int k) {
  return Asr(static_cast<U>(dequant[k]) * static_cast<U>(static_cast<int32_t>(block[k])), 6);
}

inline MByte Clamp11(U x) {
  int32_t v = static_cast<int32_t>(x) >> 11;
  return static_cast<MByte>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The fast separable transform of Arai, Agui and Nakajima on 8 inputs.
inline void Aan8(const U *x, U *y) {
  U t10 = x[0] + x[4], t11 = x[0] - x[4], t13 = x[2] + x[6];
  U t12 = Asr((x[2] - x[6]) * 362u, 8) - t13;
  U e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
  U z13 = x[5] + x[3], z10 = x[5] - x[3], z11 = x[1] + x[7], z12 = x[1] - x[7];
  U o7 = z11 + z13;
  U z = 473u * (z10 + z12);
  U o6 = Asr(z - 669u * z10, 8) - o7;
  U o5 = Asr(362u * (z11 - z13), 8) - o6;
  U o4 = o5 - Asr(z - 277u * z12, 8);
  y[0] = e0 + o7;
  y[7] = e0 - o7;
  y[1] = e1 + o6;
  y[6] = e1 - o6;
  y[2] = e2 + o5;
  y[5] = e2 - o5;
  y[4] = e3 + o4;
  y[3] = e3 - o4;
}

// The 4-point transform of the 1/2 scale.
inline void Pt4(const U *x, U *y) {
  U t0 = x[0] + x[2], t1 = x[1] + x[3];
  U t2 = Asr(106u * x[1] - 618u * x[3], 8);
  U d = x[0] - x[2];
  y[0] = t0 + t1;
  y[1] = d + t2;
  y[2] = d - t2;
  y[3] = t0 - t1;
}

// The 2x2 transform of the 1/4 scale from the four lowest frequencies:
// samples top left, top right, bottom left, bottom right.
inline void Pt2x2(const int32_t *dequant, const int16_t *block, MByte out[4]) {
  const U a = Dq(dequant, block, 0) + kLevel, b = Dq(dequant, block, 8);
  const U c = Dq(dequant, block, 1), d = Dq(dequant, block, 9);
  out[0] = Clamp11(a + b + c + d);
  out[1] = Clamp11(a + b - c - d);
  out[2] = Clamp11(a - b + c - d);
  out[3] = Clamp11(a - b - c + d);
}

// The one sample of the 1/8 scale: the DC term.
inline MByte Pt1x1(const int32_t *dequant, const int16_t *block) {
  int32_t v = static_cast<int32_t>(Asr(static_cast<U>(dequant[0]) * static_cast<U>(static_cast<int32_t>(block[0])), 9));
  // v + 128 without overflow: clamp v first.
  v = v < -128 ? -128 : v > 127 ? 127 : v;
  return static_cast<MByte>(v + 128);
}

// Output row r of n samples.
inline void PutRow(MByte *dst, ptrdiff_t step, ptrdiff_t pitch, MLong lineShift, int r,
                   const MByte *v, int n) {
  MByte *row = dst + r * pitch;
  for (int copy = 0; copy <= (lineShift != 0 ? 1 : 0); ++copy, row += pitch / 2) {
    if (step == 1) {
      memcpy(row, v, static_cast<size_t>(n));
    } else {
      for (int c = 0; c < n; ++c) row[c * step] = v[c];
    }
  }
}

inline void PutFlat(MByte *dst, ptrdiff_t step, ptrdiff_t pitch, MLong lineShift, int n, MByte v) {
  MByte row[8] = {v, v, v, v, v, v, v, v};
  for (int r = 0; r < n; ++r) PutRow(dst, step, pitch, lineShift, r, row, n);
}

// Clears the coefficients a block decode stored (zig-zag 0 to last).
void ClearStored(int16_t *block, MLong last);

}  // namespace jpgidct

#endif
