// Putting an EXIF block (an APP1 "Exif" segment, possibly followed by APP2
// "FPXR" segments) into a JPEG file held in a read-write stream, in place.
//
// The file is walked segment by segment from SOI to its frame header. The
// region the block replaces is the first "Exif" APP1 with the "FPXR" APP2
// segments right behind it; without one, an APP0 right after SOI; without
// that, nothing (the block goes right after SOI). It runs up to the next
// marker, taking fill bytes behind it along. Every other segment stays byte
// for byte. Every check (the walk, the block, the buffer) runs before
// the first byte is written, so a refused file is left as it was; only a
// failing write or seek of the stream itself can leave it partly rewritten.
#ifndef CODECS_EXIF_JPEG_SURGERY_H
#define CODECS_EXIF_JPEG_SURGERY_H

#include "codecs/exif/exif_info.h"
#include "qmstream.h"

// 0 (also when nothing is left to write once the block's APP0 is dropped
// for a file with one, or a block not longer than the region has no APP1);
// 2 for bad arguments or a block that is not whole segments; 3 for a file
// without SOI or frame header, one that reaches SOS or EOI first, or a
// malformed segment; 4 without a work buffer; QM_ERR_SEEK, QM_ERR_READ,
// QM_ERR_WRITE. The stream's position is restored.
MRESULT MeAddExifToJpegFile(HMSTREAM stream, const MByte *block, MLong blockLength);

// For a file whose "Exif" APP1 holds reserved room: a block of one APP1
// that fits is written into it behind the file's own length field; a
// longer block, or one with more segments, replaces the region as above.
// 3 also for a file without an "Exif" APP1. The stream is left after the
// bytes written, or at the new end of a file that grew.
MRESULT MeAddExifToReservedSpaceInJpegFile(HMSTREAM stream, const MByte *block, MLong blockLength);

// Writes into the destination the source with a new APP1 block built from
// the record (and thumbnail) in place of its APP0, "Exif" APP1 and "FPXR"
// APP2 segments; every other segment is copied. 2 (also for one stream as
// both), 3 (a source that does not walk to its SOS), 4, the writer's
// failures, the stream codes.
MRESULT MeSetExifInfo(HMSTREAM destination, HMSTREAM source, const MeExifInfo *info, const MByte *thumbnail,
                      MLong thumbnailSize);

// 1 when an APP0 segment comes before the first DQT, frame header or SOS;
// else 0. The stream's position is restored.
MBool _HasE0Tag(HMSTREAM stream);

namespace qmexif {

// What a segment of the stream is, from the first bytes of its payload.
bool IsExifApp1(HMSTREAM stream, MByte code, MLong payloadAt, MLong length);
bool IsFpxrApp2(HMSTREAM stream, MByte code, MLong payloadAt, MLong length);

}  // namespace qmexif

#endif  // CODECS_EXIF_JPEG_SURGERY_H
