// The JPEG segment walker shared by every reader of a JPEG file's header
// area: it steps from marker to marker by the segments' big-endian lengths,
// skips fill bytes (FF) before a marker, and checks every length against the
// stream's size, so a crafted length never sends a reader past the end.
//
//   JpegSegmentWalker w;
//   MRESULT st = JpegWalkStart(&w, stream, 0);      // checks SOI
//   JpegSegment seg;
//   while (st == 0 && (st = JpegWalkNext(&w, &seg)) == 0) {
//     if (seg.code == 0xDA) break;                   // start of scan
//     // the stream stands at seg.payloadAt; read up to seg.End()
//   }
#ifndef CODECS_EXIF_JPEG_SEGMENT_WALKER_H
#define CODECS_EXIF_JPEG_SEGMENT_WALKER_H

#include "qmcomdef.h"
#include "qmstream.h"

namespace qmexif {

// Results of the walker besides 0 (a segment) and the stream's
// QM_ERR_SEEK and QM_ERR_READ.
#define QM_WALK_END 1        // the stream ends before another marker
#define QM_WALK_MALFORMED 3  // no SOI, a length below 2, or a segment past the end

struct JpegSegment {
  MByte code;       // the marker's second byte: E1 for APP1, DB for DQT, ...
  MLong markerAt;   // stream position of the marker's FF (after any fill bytes)
  MLong length;     // the length field (2 or more); 0 for a marker without one
  MLong payloadAt;  // position after the length field (after the marker when it has none)
  // Position just after the segment.
  MLong End() const { return payloadAt + (length > 0 ? length - 2 : 0); }
};

struct JpegSegmentWalker {
  HMSTREAM stream;
  MLong size;  // the stream's size
  MLong next;  // where the search for the next marker starts
};

// True for markers without a length field: TEM, RSTn, SOI, EOI.
bool JpegMarkerIsStandalone(MByte code);

// True for the start-of-frame markers (C0 to CF except DHT, JPG and DAC).
inline bool IsFrameHeader(MByte code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Seeks to start and checks for SOI (FF D8). 0; QM_ERR_SEEK; QM_ERR_READ when
// two bytes cannot be read; QM_WALK_MALFORMED when they are not SOI.
MRESULT JpegWalkStart(JpegSegmentWalker *walker, HMSTREAM stream, MLong start);

// Finds the next marker after the previous segment and reads its length;
// bytes before a marker that are not FF are passed over, as a tolerant
// decoder does. On 0 the stream stands at seg->payloadAt. QM_WALK_END when
// no marker is left, QM_WALK_MALFORMED for a length below 2 or a segment
// that runs past the stream's end, QM_ERR_SEEK when the stream cannot be
// positioned.
MRESULT JpegWalkNext(JpegSegmentWalker *walker, JpegSegment *seg);

// A segment of a block of segments copied one after another (marker,
// length, payload; no fill bytes), as the collected header segments are.
struct BlockSegment {
  MByte code;
  MDWord at;         // offset of the marker's FF
  MDWord length;     // the length field
  MDWord payloadAt;  // at + 4
  MDWord End() const { return at + 2 + length; }
};

// The segment at offset at of a block of size bytes: 0; QM_WALK_END when at
// is the block's end; QM_WALK_MALFORMED when its header or its length (below
// 2, or past the block) does not fit.
MRESULT BlockSegmentAt(const MByte *block, MDWord size, MDWord at, BlockSegment *seg);

}  // namespace qmexif

#endif  // CODECS_EXIF_JPEG_SEGMENT_WALKER_H
