/*
 * enc_thumb.h - the thumbnail: each coded block decoded back at 1/2^s of
 * its size into the caller's thumbnail buffer, in the input's own layout.
 */
#ifndef CODECS_JPEG_ENC_THUMB_H
#define CODECS_JPEG_ENC_THUMB_H

#include "codecs/jpeg/enc_record.h"

/* Property 0x2006: the buffer's planes and pitches in the input layout's
 * arrangement; 0, or 0x8008 for a layout without one. */
MLong JpgEncSetThumbBuffer(JpgEncoder *enc, MByte *const *planes, const MLong *pitches);
/* Start of a band: whether blocks of this band go to the thumbnail, and
 * where the band's thumbnail rows start. */
MVoid JpgEncThumbBandStart(JpgEncoder *enc);
/* End of a band of lines: the thumbnail lines done grow. */
MVoid JpgEncThumbBandEnd(JpgEncoder *enc, MLong lines);
/* The block just coded (enc->coef, cleared here) at sample (c, r) of the
 * band in component comp. */
MVoid JpgEncThumbBlock(JpgEncoder *enc, JpgEncComp *comp, MLong c, MLong r);

#endif /* CODECS_JPEG_ENC_THUMB_H */
