/*
 * qmexif.h - EXIF data of JPEG files: tagged APP2 "FPXR" data segments.
 *
 * Data too large for one JPEG segment travels in a run of APP2 segments,
 * each 22 + n bytes: FF E2, the big-endian length n + 20, "FPXR", 0 0,
 * "QM", 0 0, the item's 16-bit id, its 32-bit total and the segment's
 * 16-bit sequence number (little-endian), then n data bytes (at most
 * 65514). Filler segments (id 0, bytes FF) may pad a run to a total.
 */
#ifndef QMEXIF_H
#define QMEXIF_H

#include "qmcomdef.h"

/* Data bytes of one segment. */
#define QM_EXIF_APP2_PIECE 65514

QM_EXTERN_C_BEGIN

/* Writes ceil(dataLength / 65514) data segments and then
 * ceil((total - dataLength) / 65514) filler segments into buffer, whose
 * capacity is bufferSize bytes. 0 (also when there is nothing to write);
 * 2 for a null buffer, or null data with a positive length; 9 when the
 * segments do not fit (nothing is written). */
QM_API MRESULT MeWriteExifApp2(MByte *buffer, MDWord bufferSize, MWord id, const MByte *data, MLong dataLength,
                               MLong total);

/* Collects the data of every segment of the id in a block of segments, in
 * block order, into a new zero-filled buffer on the process heap (freed with
 * MMemFree(MNull, data)); *total gets the total of the last such segment.
 * 0; 2 for a null argument; 3 for a malformed block (a segment header or
 * length outside the block, an APP2 segment shorter than its header or not
 * "FPXR") or when the id has no data; 4 out of memory. The outputs are
 * cleared first. */
QM_API MRESULT MeReadExifApp2(const MByte *block, MLong blockLength, MWord id, MByte **data, MLong *dataLength,
                              MLong *total);

QM_EXTERN_C_END

#endif /* QMEXIF_H */
