/*
 * enc_block.h - the block coder: one block of quantised coefficients
 * Huffman-coded into the writer's buffer with 0xFF stuffing.
 */
#ifndef CODECS_JPEG_ENC_BLOCK_H
#define CODECS_JPEG_ENC_BLOCK_H

#include "codecs/jpeg/enc_record.h"

/* Codes coef (row-major) with the component's tables and DC prediction.
 * 0; 0x8004 for a value too large for baseline coding or a symbol the
 * component's table has no code for (nothing of the block is kept then);
 * 0x8020 when the flush after the block wrote short. */
MLong JpgEncBlock_ARMV5(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp);

#endif /* CODECS_JPEG_ENC_BLOCK_H */
