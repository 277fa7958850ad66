// jpg_idct.h - dequantisation folded into the scaled inverse DCTs: a block of
// 64 quantised coefficients becomes 8x8, 4x4, 2x2 or 1x1 samples.
//
// Every kernel takes (destination, block in row-major order, sample step,
// pitch, dequantisation table, line shift, zig-zag position of the last
// stored coefficient, work area of 64 i32), writes (8 >> s) rows of (8 >> s)
// samples (with line shift 1 each row a second time half a pitch further on)
// and clears the coefficients the block decoder stored (zig-zag 0 to z).
// Arithmetic is 32-bit and wraps, so crafted tables and coefficients give
// wrong samples, never undefined behaviour.
#ifndef QM_CODECS_JPEG_JPG_IDCT_H
#define QM_CODECS_JPEG_JPG_IDCT_H

#include <stdint.h>

#include "qmcomdef.h"

typedef MVoid (*JpgIdctFn)(MByte *dst, int16_t *block, MLong step, MLong pitch,
                           const int32_t *dequant, MLong lineShift, MLong last, int32_t *work);

// Plain references: the whole reduced transform, no shortcut.
MVoid JpgDQIDCT8(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                 MLong lineShift, MLong last, int32_t *work);
MVoid JpgDQIDCT4(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                 MLong lineShift, MLong last, int32_t *work);
MVoid JpgDQIDCT2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                 MLong lineShift, MLong last, int32_t *work);

// The kernels the codec uses, with shortcuts by the last position z:
// 1/1: z = 0 flat, z <= 2 two-term, z <= 9 the 4x4 corner, else 8x8;
// 1/2: z = 0 flat, z <= 2 two-term, else 4x4; 1/4: z = 0 flat, else 2x2;
// 1/8: always the DC term.
MVoid JpgDQIDCT8_ARMV5(MByte *dst, int16_t *block, MLong step, MLong pitch,
                       const int32_t *dequant, MLong lineShift, MLong last, int32_t *work);
MVoid JpgDQIDCT4_ARMV5(MByte *dst, int16_t *block, MLong step, MLong pitch,
                       const int32_t *dequant, MLong lineShift, MLong last, int32_t *work);
MVoid JpgDQIDCT2_ARMV5(MByte *dst, int16_t *block, MLong step, MLong pitch,
                       const int32_t *dequant, MLong lineShift, MLong last, int32_t *work);
MVoid JpgDQIDCT1(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                 MLong lineShift, MLong last, int32_t *work);

// SIMD forms of the 1/1 kernel (each only on its own target).
MVoid JpgDQIDCT8_SSE2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work);
MVoid JpgDQIDCT8_AVX2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work);
MVoid JpgDQIDCT8_NEON(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work);
// SIMD forms of the 1/2 kernel.
MVoid JpgDQIDCT4_SSE2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work);
MVoid JpgDQIDCT4_AVX2(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work);
MVoid JpgDQIDCT4_NEON(MByte *dst, int16_t *block, MLong step, MLong pitch, const int32_t *dequant,
                      MLong lineShift, MLong last, int32_t *work);

// The four kernels by output scale shift 0 to 3, chosen for this processor
// (SIMD forms of the full 1/1 transform where present, bit-exact to the
// plain kernels).
struct JpgIdctSet {
  JpgIdctFn byScale[4];
};
MVoid JpgIdctChoose(JpgIdctSet *set, MDWord cpuFeatures);

// Dequantisation table entry k = q[k] * jpg_idct_scale_tbl[s][k].
MVoid JpgBuildDequant(int32_t *dequant, const MWord *quant, MLong scaleShift);

#endif
