// The EXIF reader: finds the APP1 "Exif" segment of a JPEG stream and
// parses its TIFF structure into a new information record.
#ifndef CODECS_EXIF_EXIF_READER_H
#define CODECS_EXIF_EXIF_READER_H

#include "codecs/exif/exif_info.h"
#include "qmstream.h"

// Status of a stream without a usable EXIF segment (callers test non-zero).
#define ME_ERR_NO_EXIF (-1)

// 0 with a record (holding what could be parsed: a structural fault inside
// the TIFF data ends the parse and keeps the record); 4 when no record can be
// made; QM_ERR_SEEK, QM_ERR_READ; ME_ERR_NO_EXIF for a stream without SOI or
// without an APP1 "Exif" segment before DQT, a TIFF part that cannot be read,
// a text that cannot be allocated, an ISOSpeedRatings entry without values,
// and a kind other than 1. The record is null on every failure.
MRESULT MeGetExifInfo(HMSTREAM stream, MeExifInfo **record, MDWord kind);

namespace qmexif {
// Parses TIFF data (from its byte-order mark on) into a record: 0, or
// ME_ERR_NO_EXIF for the faults above that fail the whole read.
MRESULT ParseExifTiff(const MByte *tiff, MDWord size, MeExifInfo *info);
}  // namespace qmexif

#endif  // CODECS_EXIF_EXIF_READER_H
