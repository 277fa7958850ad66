/*
 * enc_fdct.h - the forward DCT with quantisation: 8x8 samples in, 64
 * quantised coefficients (row-major) out. One plain reference and the
 * SIMD forms beside it, all bit-exact with each other.
 */
#ifndef CODECS_JPEG_ENC_FDCT_H
#define CODECS_JPEG_ENC_FDCT_H

#include "qmcomdef.h"

#include <stdint.h>

/* The reference: separable AAN butterflies with the multipliers 45/64, 3/8,
 * 17/32 and 83/64, columns first, then every output multiplied by its
 * divisor and shifted right by 15 with truncation toward zero. */
MVoid JpgFDCTQ_ARMV5(int16_t *coef, const MByte *src, MLong step, MLong pitch, const MWord *div);

#if defined(__SSE2__)
MVoid JpgFDCTQ_SSE2(int16_t *coef, const MByte *src, MLong step, MLong pitch, const MWord *div);
#endif
#if defined(__x86_64__) || defined(__i386__)
/* Two blocks at once (samples adjacent, step 1), each with its pitch and
 * divisors: coef[0..63] as the reference gives for the first, coef[64..127]
 * for the second. */
MVoid JpgFDCTQ2_AVX2(int16_t *coef, const MByte *srcA, MLong pitchA, const MWord *divA, const MByte *srcB,
                     MLong pitchB, const MWord *divB);
#endif
#if defined(__arm__) || defined(__aarch64__)
MVoid JpgFDCTQ_NEON(int16_t *coef, const MByte *src, MLong step, MLong pitch, const MWord *div);
#endif

#endif /* CODECS_JPEG_ENC_FDCT_H */
