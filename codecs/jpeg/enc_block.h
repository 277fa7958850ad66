/*
 * enc_block.h - the block coder: one block of quantised coefficients
 * Huffman-coded into the writer's buffer with 0xFF stuffing: the plain
 * reference and a fast form that writes the same bytes.
 */
#ifndef CODECS_JPEG_ENC_BLOCK_H
#define CODECS_JPEG_ENC_BLOCK_H

#include "codecs/jpeg/enc_record.h"

/* Codes coef (row-major) with the component's tables and DC prediction.
 * 0; 0x8004 for a value too large for baseline coding or a symbol the
 * component's table has no code for (nothing of the block is kept then);
 * 0x8020 when the flush after the block wrote short. */
MLong JpgEncBlock_ARMV5(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp);
/* The same output through a zig-zag non-zero mask and word stores; the
 * encoder takes the form for its CPU (JpgEncSelectKernels). */
MLong JpgEncBlock_Fast(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp);
#if defined(__SSE2__)
MLong JpgEncBlock_SSE2(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp);
#endif
#if defined(__x86_64__) || defined(__i386__)
MLong JpgEncBlock_AVX2(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp);
#endif
#if defined(__arm__) || defined(__aarch64__)
MLong JpgEncBlock_NEON(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp);
#endif

/* The magnitude category (bit length of |v|, 0 for 0) and the bits that
 * follow the code: v, or v - 1 when negative, cut to the category. */
inline MLong JpgEncCategory(MLong v, MDWord *bits) {
  const MDWord mag = (MDWord)(v < 0 ? -v : v);
  const MLong size = mag ? 32 - __builtin_clz(mag) : 0;
  *bits = (MDWord)(v < 0 ? v - 1 : v) & ((1u << size) - 1);
  return size;
}

/* A refused block keeps nothing: the bytes stored beyond the write pointer
 * are dropped and the pending byte gets back its old bits. */
inline MVoid JpgEncDropBlock(JpgHufWriter *w) {
  *w->ptr = (MByte)(((MDWord)*w->ptr >> (8 - w->bits)) << (8 - w->bits));
}

#endif /* CODECS_JPEG_ENC_BLOCK_H */
