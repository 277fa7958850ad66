/*
 * enc_kernels.h - picks the per-block kernels (forward DCT, block coder)
 * and the thumbnail's inverse DCTs for this CPU.
 */
#ifndef CODECS_JPEG_ENC_KERNELS_H
#define CODECS_JPEG_ENC_KERNELS_H

#include "codecs/jpeg/enc_record.h"

/* Reads the CPU features once, at create, and sets enc->fdct, enc->fdct2 and
 * enc->block. */
MVoid JpgEncSelectKernels(JpgEncoder *enc);

#endif /* CODECS_JPEG_ENC_KERNELS_H */
