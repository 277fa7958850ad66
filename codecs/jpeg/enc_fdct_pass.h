/*
 * enc_fdct_pass.h - the 1-D AAN butterflies of the forward DCT, written once
 * for every form: V is a value (the reference) or a vector of 16-bit lanes,
 * and Ops gives its add, subtract and the four fixed multipliers
 * (x * 45 >> 6, x * 3 >> 3, x * 17 >> 5, x * 83 >> 6, each a floor).
 */
#ifndef CODECS_JPEG_ENC_FDCT_PASS_H
#define CODECS_JPEG_ENC_FDCT_PASS_H

#include "qmcomdef.h"

/* The SIMD forms read rows of 8 adjacent bytes: samples a step apart are
 * gathered into packed first (pitch becomes 8). */
inline const MByte *JpgFdctContiguous(const MByte *src, MLong step, MLong *pitch, MByte packed[64]) {
  if (step == 1) return src;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) packed[8 * r + c] = src[(MInt64)*pitch * r + (MInt64)step * c];
  *pitch = 8;
  return packed;
}

/* 8x8 transpose of 16-bit lanes by interleaving: Ops gives the low and high
 * interleaves of 16-, 32- and 64-bit units (working within 128-bit halves,
 * so a 256-bit V transposes two blocks side by side). */
template <class V, class Ops>
inline void JpgFdctTranspose(V *v) {
  const V a0 = Ops::Lo16(v[0], v[1]), a1 = Ops::Hi16(v[0], v[1]);
  const V a2 = Ops::Lo16(v[2], v[3]), a3 = Ops::Hi16(v[2], v[3]);
  const V a4 = Ops::Lo16(v[4], v[5]), a5 = Ops::Hi16(v[4], v[5]);
  const V a6 = Ops::Lo16(v[6], v[7]), a7 = Ops::Hi16(v[6], v[7]);
  const V b0 = Ops::Lo32(a0, a2), b1 = Ops::Hi32(a0, a2);
  const V b2 = Ops::Lo32(a1, a3), b3 = Ops::Hi32(a1, a3);
  const V b4 = Ops::Lo32(a4, a6), b5 = Ops::Hi32(a4, a6);
  const V b6 = Ops::Lo32(a5, a7), b7 = Ops::Hi32(a5, a7);
  v[0] = Ops::Lo64(b0, b4);
  v[1] = Ops::Hi64(b0, b4);
  v[2] = Ops::Lo64(b1, b5);
  v[3] = Ops::Hi64(b1, b5);
  v[4] = Ops::Lo64(b2, b6);
  v[5] = Ops::Hi64(b2, b6);
  v[6] = Ops::Lo64(b3, b7);
  v[7] = Ops::Hi64(b3, b7);
}

template <class V, class Ops>
inline void JpgFdctPass(V *d) {
  const V tmp0 = Ops::Add(d[0], d[7]), tmp7 = Ops::Sub(d[0], d[7]);
  const V tmp1 = Ops::Add(d[1], d[6]), tmp6 = Ops::Sub(d[1], d[6]);
  const V tmp2 = Ops::Add(d[2], d[5]), tmp5 = Ops::Sub(d[2], d[5]);
  const V tmp3 = Ops::Add(d[3], d[4]), tmp4 = Ops::Sub(d[3], d[4]);

  const V t10 = Ops::Add(tmp0, tmp3), t13 = Ops::Sub(tmp0, tmp3);
  const V t11 = Ops::Add(tmp1, tmp2), t12 = Ops::Sub(tmp1, tmp2);
  d[0] = Ops::Add(t10, t11);
  d[4] = Ops::Sub(t10, t11);
  const V z1 = Ops::Mul45(Ops::Add(t12, t13));
  d[2] = Ops::Add(t13, z1);
  d[6] = Ops::Sub(t13, z1);

  const V a = Ops::Add(tmp4, tmp5), b = Ops::Add(tmp5, tmp6), c = Ops::Add(tmp6, tmp7);
  const V z5 = Ops::Mul3(Ops::Sub(a, c));
  const V z2 = Ops::Add(z5, Ops::Mul17(a));
  const V z4 = Ops::Add(z5, Ops::Mul83(c));
  const V z3 = Ops::Mul45(b);
  const V z11 = Ops::Add(tmp7, z3), z13 = Ops::Sub(tmp7, z3);
  d[5] = Ops::Add(z13, z2);
  d[3] = Ops::Sub(z13, z2);
  d[1] = Ops::Add(z11, z4);
  d[7] = Ops::Sub(z11, z4);
}

#endif /* CODECS_JPEG_ENC_FDCT_PASS_H */
