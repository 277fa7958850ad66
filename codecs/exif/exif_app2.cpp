// Tagged APP2 "FPXR" data segments with the 22-byte "QM" header (the block
// writer's 17-byte FPXR header is another layout, kept in the writer).
#include "qmexif.h"

#include "codecs/exif/exif_bytes.h"
#include "codecs/exif/jpeg_segment_walker.h"
#include "qmmem.h"

using namespace qmexif;

namespace {

// The two header constants differ by the 2 marker bytes, which a JPEG length field does not count.
constexpr MDWord kHeader = 22;      // marker to sequence number
constexpr MDWord kMinLength = 20;   // length field of a segment without data
constexpr MWord kFillerId = 0;

// Rounds up, so one byte more than a full piece needs a second segment; zero or negative counts
// need none.
MDWord Segments(MInt64 bytes) {
  return bytes > 0 ? static_cast<MDWord>((bytes + QM_EXIF_APP2_PIECE - 1) / QM_EXIF_APP2_PIECE) : 0;
}

// Writes one segment and returns the address just past it, where the next one starts. The length
// field is big-endian as JPEG requires, while id, total and sequence are little-endian. For n =
// 100 the length field holds 120 and the result is p + 122. Null data fills the payload with 0xFF.
MByte *PutSegment(MByte *p, MWord id, MLong total, MDWord sequence, const MByte *data, MDWord n) {
  p[0] = 0xFF;
  p[1] = 0xE2;
  PutU16BE(p + 2, n + kMinLength);
  MMemCpy(p + 4, "FPXR", 4);
  p[8] = p[9] = 0;
  p[10] = 'Q';
  p[11] = 'M';
  p[12] = p[13] = 0;
  PutU16LE(p + 14, id);
  PutU32LE(p + 16, static_cast<MDWord>(total));
  PutU16LE(p + 20, sequence);
  if (data != MNull)
    MMemCpy(p + kHeader, data, n);
  else
    MMemSet(p + kHeader, 0xFF, n);
  return p + kHeader + n;
}

}  // namespace

MRESULT MeWriteExifApp2(MByte *buffer, MDWord bufferSize, MWord id, const MByte *data, MLong dataLength,
                        MLong total) {
  MInt64 dataBytes = dataLength > 0 ? dataLength : 0;
  // Filler makes up the difference between total and the data. Data of 100 and a total of 150 give
  // 50 filler bytes; a total at or below the data length gives none.
  MInt64 fillerBytes = static_cast<MInt64>(total) - dataBytes > 0 ? static_cast<MInt64>(total) - dataBytes : 0;
  MDWord dataSegments = Segments(dataBytes), fillerSegments = Segments(fillerBytes);
  // Nothing to write succeeds even with a null buffer.
  if (dataSegments + fillerSegments == 0) return QM_OK;
  if (buffer == MNull || (data == MNull && dataSegments != 0)) return QM_ERR_BAD_ARG;
  // Data and filler never share a segment, so each has its own headers. The size is checked before
  // the first byte is written, which leaves a buffer that is too small untouched.
  MInt64 need = static_cast<MInt64>(kHeader) * (dataSegments + fillerSegments) + dataBytes + fillerBytes;
  if (need > bufferSize) return QM_ERR_BUFFER_SMALL;
  MByte *p = buffer;
  MDWord sequence = 0;
  for (MInt64 done = 0; done < dataBytes; ++sequence) {
    MDWord n = static_cast<MDWord>(dataBytes - done < QM_EXIF_APP2_PIECE ? dataBytes - done : QM_EXIF_APP2_PIECE);
    p = PutSegment(p, id, total, sequence, data + done, n);
    done += n;
  }
  // The sequence number runs on from the data segments instead of restarting.
  for (MInt64 done = 0; done < fillerBytes; ++sequence) {
    MDWord n = static_cast<MDWord>(fillerBytes - done < QM_EXIF_APP2_PIECE ? fillerBytes - done : QM_EXIF_APP2_PIECE);
    p = PutSegment(p, kFillerId, total, sequence, MNull, n);
    done += n;
  }
  return QM_OK;
}

namespace {

// Walks the block; calls take(segment) for each segment of the id.
template <typename Take>
MRESULT WalkApp2(const MByte *block, MDWord size, MWord id, Take take) {
  BlockSegment seg;
  for (MDWord pos = 0;; pos = seg.End()) {
    MRESULT st = BlockSegmentAt(block, size, pos, &seg);
    if (st == QM_WALK_END) return QM_OK;
    if (st != QM_OK) return QM_ERR_UNSUPPORTED;
    if (seg.code != 0xE2) continue;
    // An APP2 segment of another layout ends the walk with an error, while other markers are
    // skipped. The minimum length also keeps length - kMinLength in the callers from wrapping
    // below zero.
    if (seg.length < kMinLength || MMemCmp(block + seg.payloadAt, "FPXR", 4) != 0) return QM_ERR_UNSUPPORTED;
    if (ReadU16(block + seg.at + 14, false) == id) take(seg);
  }
}

}  // namespace

MRESULT MeReadExifApp2(const MByte *block, MLong blockLength, MWord id, MByte **data, MLong *dataLength,
                       MLong *total) {
  // Outputs are cleared before the arguments are checked, so a failed call leaves no stale values
  // in them.
  if (data != MNull) *data = MNull;
  if (dataLength != MNull) *dataLength = 0;
  if (total != MNull) *total = 0;
  if (block == MNull || blockLength < 0 || data == MNull || dataLength == MNull || total == MNull)
    return QM_ERR_BAD_ARG;
  MDWord size = static_cast<MDWord>(blockLength);
  MInt64 bytes = 0;
  MLong lastTotal = 0;
  // The first pass checks the block and adds up the payload sizes; the second copies into a buffer
  // of exactly that size. Pieces are joined in block order without consulting their sequence
  // numbers, and the last matching segment supplies the total.
  MRESULT st = WalkApp2(block, size, id, [&](const BlockSegment &seg) {
    bytes += seg.length - kMinLength;
    lastTotal = static_cast<MLong>(ReadU32(block + seg.at + 16, false));
  });
  if (st != QM_OK) return st;
  // Covers both an absent id and matching segments that carry no data.
  if (bytes == 0) return QM_ERR_UNSUPPORTED;
  // On success this allocation passes to the caller, who releases it on the same MNull handle.
  MByte *out = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(bytes)));
  if (out == MNull) return QM_ERR_NO_MEMORY;
  MMemSet(out, 0, static_cast<MDWord>(bytes));
  MInt64 done = 0;
  WalkApp2(block, size, id, [&](const BlockSegment &seg) {
    MDWord n = seg.length - kMinLength;
    MMemCpy(out + done, block + seg.at + kHeader, n);
    done += n;
  });
  *data = out;
  *dataLength = static_cast<MLong>(bytes);
  *total = lastTotal;
  return QM_OK;
}
