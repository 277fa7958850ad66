// The JPEG segment walker over a stream and over a block of segments.
#include "codecs/exif/jpeg_segment_walker.h"

#include "codecs/exif/exif_bytes.h"

namespace qmexif {

// Steps through JPEG segments, either in a stream or in a memory block, and checks each length
// before handing a segment out. For a stream, JpegWalkStart must succeed first; JpegWalkNext then
// continues from the walker's next position, which moves only when a segment is found. It seeks
// there itself, so a caller may read or seek between calls.
bool JpegMarkerIsStandalone(MByte code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD9); }

MRESULT JpegWalkStart(JpegSegmentWalker *walker, HMSTREAM stream, MLong start) {
  walker->stream = stream;
  walker->size = MStreamGetSize(stream);
  walker->next = start + 2;
  if (MStreamSeek(stream, STREAM_BEGIN, start) != 0) return QM_ERR_SEEK;
  MByte soi[2];
  if (MStreamRead(stream, soi, 2) != 2) return QM_ERR_READ;
  return soi[0] == 0xFF && soi[1] == 0xD8 ? QM_OK : QM_WALK_MALFORMED;
}

MRESULT JpegWalkNext(JpegSegmentWalker *walker, JpegSegment *seg) {
  if (walker->next >= walker->size) return QM_WALK_END;
  if (MStreamSeek(walker->stream, STREAM_BEGIN, walker->next) != 0) return QM_ERR_SEEK;
  MInt64 pos = walker->next;
  MByte byte = 0;
  // Up to a marker: an FF, any fill FFs, and a code that is not 00 (a
  // stuffed zero in entropy data).
  for (;;) {
    do {
      if (MStreamRead(walker->stream, &byte, 1) != 1) return QM_WALK_END;
      ++pos;
    } while (byte != 0xFF);
    do {
      if (MStreamRead(walker->stream, &byte, 1) != 1) return QM_WALK_END;
      ++pos;
    } while (byte == 0xFF);
    if (byte != 0x00) break;
  }
  seg->code = byte;
  // For FF FF E1 00 10 at position 2, pos is 5 after the code: the marker is at 3, the payload at
  // 7, and a length of 16 puts the end at 21.
  seg->markerAt = static_cast<MLong>(pos - 2);
  seg->payloadAt = static_cast<MLong>(pos);
  seg->length = 0;
  if (!JpegMarkerIsStandalone(byte)) {
    MByte field[2];
    if (MStreamRead(walker->stream, field, 2) != 2) return QM_WALK_MALFORMED;
    MInt64 length = ReadU16BE(field);
    // The length counts its own two bytes, so it is measured from pos, before the field.
    if (length < 2 || pos + length > walker->size) return QM_WALK_MALFORMED;
    seg->length = static_cast<MLong>(length);
    seg->payloadAt = static_cast<MLong>(pos + 2);
  }
  walker->next = seg->End();
  return QM_OK;
}

MRESULT BlockSegmentAt(const MByte *block, MDWord size, MDWord at, BlockSegment *seg) {
  if (at == size) return QM_WALK_END;
  // An offset beyond the block also fails here, before any byte is read.
  if (static_cast<MInt64>(at) + 4 > size) return QM_WALK_MALFORMED;
  seg->code = block[at + 1];
  seg->at = at;
  seg->length = ReadU16BE(block + at + 2);
  seg->payloadAt = at + 4;
  if (seg->length < 2 || static_cast<MInt64>(at) + 2 + seg->length > size) return QM_WALK_MALFORMED;
  return QM_OK;
}

}  // namespace qmexif
