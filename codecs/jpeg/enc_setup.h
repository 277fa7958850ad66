/*
 * enc_setup.h - building and releasing the encoder: component geometry,
 * quality and quantisation, Huffman code tables, the create sequence.
 */
#ifndef CODECS_JPEG_ENC_SETUP_H
#define CODECS_JPEG_ENC_SETUP_H

#include "codecs/jpeg/enc_record.h"


/* Allocation through the encoder's memory contract, zero-filled. */
MVoid *JpgEncAlloc(JpgEncoder *enc, MDWord size);
MVoid JpgEncFree(JpgEncoder *enc, MVoid *block);

/* Create sequence; decoder may be null. 0, 0x8001, 0x8002. */
MLong JpgEncInit(JpgEncoder **out, const JpgEncCreateParams *params, MVoid *decoder, MLong huffMode);
MVoid JpgEncUninit(JpgEncoder *enc);

MLong JpgEncSetCompInfo(JpgEncoder *enc, MLong width, MLong height);
MLong JpgEncSetCompInfoWithoutQH(JpgEncoder *enc, MLong width, MLong height);
MVoid JpgEncSetImageProp(JpgEncoder *enc, MLong width, MLong height);
/* Component widths, band heights and block offsets for a band of lines. */
MVoid JpgEncLayoutBand(JpgEncoder *enc, MLong lines);

MVoid JpgSetQuality(JpgEncoder *enc, MLong quality);
MVoid GetStdQuantTable(MWord *dst, const MByte *std, MLong scale);
MVoid JpgEncCreateQuantScale(JpgEncoder *enc);
MVoid JpgEncCreateDeQuantScale(JpgEncoder *enc);
MLong JpgEncRotateDQT(JpgEncoder *enc, MLong angle);
/* Divisor of a quantisation entry: round(32768 / q), 32768 for 0. */
MDWord JpgEncReciprocal(MDWord q);

MVoid GetStdHuffTable(JpgEncHuffTable *dst, const MByte *bits, const MByte *vals);
MLong MakeStdHuffCodeTable(JpgEncoder *enc, JpgEncHuffTable *table, JpgHuffCode *codes, MLong entries);
MLong JpgEncCreateHuffTable(JpgEncoder *enc);
/* The four standard tables of the typical set into DC/AC 0 and 1. */
MVoid JpgEncSetStdHuffTables(JpgEncoder *enc, MBool reducedAC);

#endif /* CODECS_JPEG_ENC_SETUP_H */
