/*
 * enc_fdct.cpp - the plain forward DCT with quantisation.
 *
 * Every intermediate fits 16 bits (column outputs stay within +-1700, row
 * outputs within +-23000), which is what lets the SIMD forms keep 16-bit
 * lanes and still agree bit for bit.
 */
#include "codecs/jpeg/enc_fdct.h"

#include "codecs/jpeg/enc_fdct_pass.h"

namespace {

struct ScalarOps {
  static MLong Add(MLong a, MLong b) { return a + b; }
  static MLong Sub(MLong a, MLong b) { return a - b; }
  static MLong Mul45(MLong x) { return (x * 45) >> 6; }
  static MLong Mul3(MLong x) { return (x * 3) >> 3; }
  static MLong Mul17(MLong x) { return (x * 17) >> 5; }
  static MLong Mul83(MLong x) { return (x * 83) >> 6; }
};

} // namespace

MVoid JpgFDCTQ_ARMV5(int16_t *coef, const MByte *src, MLong step, MLong pitch, const MWord *div) {
  MLong d[64];
  for (int r = 0; r < 8; ++r) {
    const MByte *p = src + (MInt64)pitch * r;
    for (int c = 0; c < 8; ++c) d[8 * r + c] = p[step * c];
  }
  /* Columns: the level shift of 128 per sample becomes -256 on each sum. */
  for (int c = 0; c < 8; ++c) {
    MLong col[8];
    for (int i = 0; i < 8; ++i) col[i] = d[8 * i + c] - 128;
    JpgFdctPass<MLong, ScalarOps>(col);
    for (int i = 0; i < 8; ++i) d[8 * i + c] = col[i];
  }
  for (int r = 0; r < 8; ++r) {
    MLong *row = d + 8 * r;
    for (int k = 0; k < 8; ++k) row[k] = (int16_t)row[k]; /* 16-bit between the passes */
    JpgFdctPass<MLong, ScalarOps>(row);
    for (int k = 0; k < 8; ++k) {
      const MLong p = (MLong)(int16_t)row[k] * (MLong)div[8 * r + k];
      coef[8 * r + k] = (int16_t)(p < 0 ? -((-p) >> 15) : (p >> 15));
    }
  }
}
