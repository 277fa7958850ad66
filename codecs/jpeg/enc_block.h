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
/* The same output through a non-zero mask and four-byte stores; the
 * encoder takes the form for its CPU (JpgEncSelectBlockCoder). */
MLong JpgEncBlock_Fast(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp);
#if defined(__SSE2__)
MLong JpgEncBlock_SSE2(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp);
#endif
#if defined(__arm__) || defined(__aarch64__)
MLong JpgEncBlock_NEON(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp);
#endif

#endif /* CODECS_JPEG_ENC_BLOCK_H */
