/*
 * enc_writer.h - the encoder's output side: the Huffman writer's buffer,
 * byte and marker writers, restart markers, the trailer and the rewrite of
 * the frame size.
 */
#ifndef CODECS_JPEG_ENC_WRITER_H
#define CODECS_JPEG_ENC_WRITER_H

#include "codecs/jpeg/enc_record.h"

/* Resets the writer on stream: buffer and reserve zero-filled, nothing
 * pending, the whole buffer free. */
MVoid JpgEncHufInit(JpgHufWriter *w, MVoid *stream);
/* Hands the filled part of the buffer to the stream and moves a partly
 * filled byte to the start. 0, or 0x8020 when the stream took less. */
MLong JpgHufFlush(JpgHufWriter *w);
/* Stores bytes unstuffed, flushing whenever the buffer fills; 0 or 0x8020. */
MLong JpgHufDump(JpgHufWriter *w, const MByte *bytes, MLong count);
MLong PutMarker(JpgHufWriter *w, MByte code);
/* Pads a partly filled byte with 1-bits (stuffing a resulting 0xFF). */
MVoid JpgEncPadBits(JpgHufWriter *w);
/* Padding, RSTn, DC predictions cleared, countdown re-armed. */
MLong JpgEncRestart(JpgEncoder *enc);
/* Padding, EOI, flush (its 0x8020 returned), stream flush. */
MLong JpgEncWriteFileTrailer(JpgEncoder *enc);
/* Writes the final height and width into the frame header; 0 or 0x8010. */
MLong JpgEncReWriteImageSize(JpgEncoder *enc);
/* New output buffer of size bytes (plus the reserve) before the header. */
MLong JpgEncResizeHuffBuffer(JpgEncoder *enc, MLong size);

#endif /* CODECS_JPEG_ENC_WRITER_H */
