// jpg_idct_simd.h - the full 8x8 inverse DCT over 4-lane 32-bit vectors,
// written once for every instruction set: Ops supplies the lane operations
// (wrapping add, subtract and multiply by a constant, arithmetic shift), a
// 4x4 transpose and the load and store steps. The arithmetic is the plain
// kernel's, lane for lane, so the results are bit-exact.
// A file may include it a second time inside its own namespace (with
// QM_JPG_IDCT_SIMD_NESTED set) to compile the template for another target.
#if !defined(QM_CODECS_JPEG_JPG_IDCT_SIMD_H) || defined(QM_JPG_IDCT_SIMD_NESTED)
#ifndef QM_JPG_IDCT_SIMD_NESTED
#define QM_CODECS_JPEG_JPG_IDCT_SIMD_H
#include <stddef.h>
#include <stdint.h>

#include "codecs/jpeg/jpg_idct.h"
#include "codecs/jpeg/jpg_idct_core.h"
#endif

namespace jpgidct {

template <class Ops>
__attribute__((always_inline)) inline void Aan8V(const typename Ops::V *x, typename Ops::V *y) {
  using V = typename Ops::V;
  V t10 = Ops::Add(x[0], x[4]), t11 = Ops::Sub(x[0], x[4]), t13 = Ops::Add(x[2], x[6]);
  V t12 = Ops::Sub(Ops::Sra(Ops::Mul(Ops::Sub(x[2], x[6]), 362), 8), t13);
  V e0 = Ops::Add(t10, t13), e3 = Ops::Sub(t10, t13), e1 = Ops::Add(t11, t12), e2 = Ops::Sub(t11, t12);
  V z13 = Ops::Add(x[5], x[3]), z10 = Ops::Sub(x[5], x[3]);
  V z11 = Ops::Add(x[1], x[7]), z12 = Ops::Sub(x[1], x[7]);
  V o7 = Ops::Add(z11, z13);
  V z = Ops::Mul(Ops::Add(z10, z12), 473);
  V o6 = Ops::Sub(Ops::Sra(Ops::Sub(z, Ops::Mul(z10, 669)), 8), o7);
  V o5 = Ops::Sub(Ops::Sra(Ops::Mul(Ops::Sub(z11, z13), 362), 8), o6);
  V o4 = Ops::Sub(o5, Ops::Sra(Ops::Sub(z, Ops::Mul(z12, 277)), 8));
  y[0] = Ops::Add(e0, o7);
  y[7] = Ops::Sub(e0, o7);
  y[1] = Ops::Add(e1, o6);
  y[6] = Ops::Sub(e1, o6);
  y[2] = Ops::Add(e2, o5);
  y[5] = Ops::Sub(e2, o5);
  y[4] = Ops::Add(e3, o4);
  y[3] = Ops::Sub(e3, o4);
}

// m[r][h]: row r, columns 4h to 4h + 3. Transposes the 8x8 matrix in place.
template <class Ops>
__attribute__((always_inline)) inline void Transpose8(typename Ops::V (*m)[2]) {
  using V = typename Ops::V;
  V a[4] = {m[0][0], m[1][0], m[2][0], m[3][0]};
  V b[4] = {m[0][1], m[1][1], m[2][1], m[3][1]};
  V c[4] = {m[4][0], m[5][0], m[6][0], m[7][0]};
  V d[4] = {m[4][1], m[5][1], m[6][1], m[7][1]};
  Ops::Transpose4(a);
  Ops::Transpose4(b);
  Ops::Transpose4(c);
  Ops::Transpose4(d);
  for (int i = 0; i < 4; ++i) {
    m[i][0] = a[i];
    m[i][1] = c[i];
    m[4 + i][0] = b[i];
    m[4 + i][1] = d[i];
  }
}

template <class Ops>
inline void Full8V(MByte *dst, const int16_t *block, ptrdiff_t step, ptrdiff_t pitch,
                   const int32_t *dequant, MLong lineShift) {
  using V = typename Ops::V;
  V m[8][2];
  for (int r = 0; r < 8; ++r)
    for (int h = 0; h < 2; ++h) m[r][h] = Ops::Dq(block + 8 * r + 4 * h, dequant + 8 * r + 4 * h);
  // Columns: lanes are columns, the 8 inputs are the rows.
  for (int h = 0; h < 2; ++h) {
    V x[8], y[8];
    for (int r = 0; r < 8; ++r) x[r] = m[r][h];
    Aan8V<Ops>(x, y);
    for (int r = 0; r < 8; ++r) m[r][h] = y[r];
  }
  // Rows: after the transpose lanes are rows, the inputs the columns.
  Transpose8<Ops>(m);
  m[0][0] = Ops::Add(m[0][0], Ops::Splat(kLevel));
  m[0][1] = Ops::Add(m[0][1], Ops::Splat(kLevel));
  for (int h = 0; h < 2; ++h) {
    V x[8], y[8];
    for (int c = 0; c < 8; ++c) x[c] = m[c][h];
    Aan8V<Ops>(x, y);
    for (int c = 0; c < 8; ++c) m[c][h] = Ops::Sra(y[c], 11);
  }
  Transpose8<Ops>(m);
  for (int r = 0; r < 8; ++r) {
    MByte out[8];
    Ops::Pack8(m[r][0], m[r][1], out);
    PutRow(dst, step, pitch, lineShift, r, out, 8);
  }
}

// The 4-point transform of the 1/2 scale on vectors.
template <class Ops>
__attribute__((always_inline)) inline void Pt4V(const typename Ops::V *x, typename Ops::V *y) {
  using V = typename Ops::V;
  V t0 = Ops::Add(x[0], x[2]), t1 = Ops::Add(x[1], x[3]);
  V t2 = Ops::Sra(Ops::Sub(Ops::Mul(x[1], 106), Ops::Mul(x[3], 618)), 8);
  V d = Ops::Sub(x[0], x[2]);
  y[0] = Ops::Add(t0, t1);
  y[1] = Ops::Add(d, t2);
  y[2] = Ops::Sub(d, t2);
  y[3] = Ops::Sub(t0, t1);
}

// The 1/2 kernel: the 4x4 corner, columns then rows; nearly flat blocks take
// the plain kernel's shortcuts.
template <class Ops>
inline void Kernel4V(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                     MLong lineShift, MLong last, int32_t *work) {
  using V = typename Ops::V;
  if (last <= 2) {
    JpgDQIDCT4_ARMV5(dst, block, step, pitch, dequant, lineShift, last, work);
    return;
  }
  V m[4], y[4];
  for (int r = 0; r < 4; ++r) m[r] = Ops::Dq(block + 8 * r, dequant + 8 * r);
  Pt4V<Ops>(m, y);
  Ops::Transpose4(y);
  y[0] = Ops::Add(y[0], Ops::Splat(kLevel));
  Pt4V<Ops>(y, m);
  for (int c = 0; c < 4; ++c) m[c] = Ops::Sra(m[c], 11);
  Ops::Transpose4(m);
  for (int r = 0; r < 4; ++r) {
    MByte out[8];
    Ops::Pack8(m[r], m[r], out);
    PutRow(dst, step, pitch, lineShift, r, out, 4);
  }
  ClearStored(block, last);
}

// The 1/1 kernel around the vector transform: nearly flat blocks take the
// plain kernel's shortcuts, whose rounding the vector form does not share.
template <class Ops>
inline void Kernel8V(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                     MLong lineShift, MLong last, int32_t *work) {
  if (last <= 2) {
    JpgDQIDCT8_ARMV5(dst, block, step, pitch, dequant, lineShift, last, work);
    return;
  }
  Full8V<Ops>(dst, block, step, pitch, dequant, lineShift);
  ClearStored(block, last);
}

}  // namespace jpgidct

#endif
