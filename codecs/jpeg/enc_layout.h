/*
 * enc_layout.h - where each component's samples are in the caller's planes
 * of an input layout.
 */
#ifndef CODECS_JPEG_ENC_LAYOUT_H
#define CODECS_JPEG_ENC_LAYOUT_H

#include "codecs/jpeg/enc_record.h"

/* Points the components (or the RGB channels, or the coefficient plane) at
 * row start of the caller's planes. For the coefficient plane pitch 0 is
 * taken in bytes when coefUnits is 0, in 16-bit units otherwise. */
MVoid JpgEncPointComponents(JpgEncoder *enc, MByte *const *planes, const MLong *pitches, MLong start,
                            MBool coefUnits);

#endif /* CODECS_JPEG_ENC_LAYOUT_H */
