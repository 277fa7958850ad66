/*
 * enc_header.h - the header writer: SOI, APP0 or the caller's data block,
 * DQT, SOF, DHT, DRI and SOS, in that order.
 */
#ifndef CODECS_JPEG_ENC_HEADER_H
#define CODECS_JPEG_ENC_HEADER_H

#include "codecs/jpeg/enc_record.h"

/* The whole header once; afterwards nothing, or in header-at-create mode a
 * further frame header and scan header. 0, 0x8001 (null), 0x8020. */
MLong JpgEncWriteHeader(JpgEncoder *enc);
MLong PutSOF(JpgEncoder *enc, MByte marker);
MLong PutDHT(JpgEncoder *enc, MLong table, MBool ac);
MLong PutSOS(JpgEncoder *enc);
/* SOF0 for baseline; SOF1 when a quantisation table needs 16-bit entries or
 * a component uses Huffman table 2 or 3. */
MByte JpgEncFrameMarker(const JpgEncoder *enc);
MBool JpgQuantNeeds16Bit(const JpgQuantTable *t);

#endif /* CODECS_JPEG_ENC_HEADER_H */
