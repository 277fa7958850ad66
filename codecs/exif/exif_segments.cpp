// The header-area readers. The stream readers walk segments with the
// shared walker; the block readers check every segment header against the
// collected block before reading it.
#include "codecs/exif/exif_segments.h"

#include "codecs/exif/exif_bytes.h"
#include "codecs/exif/jpeg_segment_walker.h"
#include "qmmem.h"

using namespace qmexif;

namespace {

// Both passes of WalkCollected select segments through this test, so the size measured and the
// bytes copied agree. A code added here also reaches the thumbnail and FPXR readers, which search
// the same block.
bool IsCollected(MByte code) {
  return code == 0xE0 || code == 0xE1 || code == 0xE2 || code == 0xED || code == 0xEE || code == 0xFE;
}

// A walk that fails before the start of scan ran out of header bytes.
MRESULT HeaderWalkFailure(MRESULT st) { return st == QM_ERR_SEEK ? QM_ERR_SEEK : QM_ERR_READ; }

// Walks the header segments, summing the collected ones, and copies them
// into out when it is not null.
MRESULT WalkCollected(HMSTREAM stream, MByte *out, MInt64 *total, bool *dqtFirst) {
  JpegSegmentWalker walker;
  MRESULT st = JpegWalkStart(&walker, stream, 0);
  if (st != QM_OK) return st == QM_WALK_MALFORMED ? QM_ERR_UNSUPPORTED : st;
  *total = 0;
  JpegSegment seg;
  for (bool first = true;; first = false) {
    st = JpegWalkNext(&walker, &seg);
    if (st != QM_OK) return HeaderWalkFailure(st);
    // DQT as the very first segment ends the walk with a total of 0 and no error; MeGetExifData
    // then reports size 0 and leaves the block null. A DQT that comes later is skipped like other
    // segments that are not collected.
    if (first && seg.code == 0xDB) {
      *dqtFirst = true;
      return QM_OK;
    }
    if (seg.code == 0xDA || seg.code == 0xD9) return QM_OK;
    if (!IsCollected(seg.code)) continue;
    if (out != MNull) {
      // Each piece takes 2 marker bytes plus the length field's value, which counts itself: a
      // segment of length 16 fills 18 bytes, 4 rebuilt here and 14 read from the stream. The read
      // relies on the walker leaving the stream at the payload.
      MByte *p = out + *total;
      p[0] = 0xFF;
      p[1] = seg.code;
      PutU16BE(p + 2, static_cast<MDWord>(seg.length));
      if (MStreamRead(stream, p + 4, seg.length - 2) != seg.length - 2) return QM_ERR_READ;
    }
    *total += 2 + seg.length;
  }
}

bool StartsWith(const MByte *block, const BlockSegment &seg, const char *id, MDWord n) {
  return seg.length - 2 >= n && MMemCmp(block + seg.payloadAt, id, n) == 0;
}

}  // namespace

MRESULT MeGetExifData(HMSTREAM stream, MByte **block, MLong *size) {
  if (block != MNull) *block = MNull;
  if (size != MNull) *size = 0;
  if (stream == MNull || size == MNull) return QM_ERR_BAD_ARG;
  MInt64 total = 0;
  bool dqtFirst = false;
  // The first walk only sums, so the block gets its exact size. The second starts over at offset 0
  // and fills it; a failure from the allocation on leaves no block and puts the size back to 0.
  MRESULT st = WalkCollected(stream, MNull, &total, &dqtFirst);
  if (st != QM_OK) return st;
  *size = static_cast<MLong>(total);
  if (total == 0 || block == MNull) return QM_OK;
  MByte *out = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(total)));
  if (out == MNull) {
    *size = 0;
    return QM_ERR_NO_MEMORY;
  }
  MInt64 copied = 0;
  st = WalkCollected(stream, out, &copied, &dqtFirst);
  if (st == QM_OK && copied != total) st = QM_ERR_READ;  // the stream changed under us
  if (st != QM_OK) {
    MMemFree(MNull, out);
    *size = 0;
    return st;
  }
  *block = out;
  return QM_OK;
}

namespace {

// Clears a block reader's outputs and collects the header segments: 3 when
// there are none, else the failures of MeGetExifData.
MRESULT CollectForReader(HMSTREAM stream, MByte **out, MLong *outSize, MByte **block, MLong *total) {
  // The outputs are cleared before the argument test, so a caller sees null and 0 on failure; the
  // readers set them only once a whole copy exists.
  if (out != MNull) *out = MNull;
  if (outSize != MNull) *outSize = 0;
  if (stream == MNull || out == MNull || outSize == MNull) return QM_ERR_BAD_ARG;
  MRESULT st = MeGetExifData(stream, block, total);
  if (st != QM_OK) return st;
  return *block != MNull ? QM_OK : QM_ERR_UNSUPPORTED;
}

// Finds the thumbnail in a collected block: its offset and size.
MRESULT LocateThumbnail(const MByte *block, MDWord total, MDWord *at, MDWord *size) {
  BlockSegment seg;
  MDWord pos = 0;
  for (;;) {
    MRESULT st = BlockSegmentAt(block, total, pos, &seg);
    if (st != QM_OK) return QM_ERR_UNSUPPORTED;
    if (seg.code == 0xE1 && StartsWith(block, seg, "Exif\0\0", 6)) break;
    pos = seg.End();
  }
  const MByte *tiff = block + seg.payloadAt + 6;
  // The length counts its own 2 bytes and the 6 of the identifier: length 108 leaves 100 bytes of
  // TIFF. The offsets below are MInt64, so adding to a 32-bit file value cannot wrap past the
  // bounds tests.
  MInt64 tiffSize = static_cast<MInt64>(seg.length) - 8;
  MDWord tiffAt = seg.payloadAt + 6;
  if (tiffSize < 8) return QM_ERR_UNSUPPORTED;
  bool big = !(tiff[0] == 'I' && tiff[1] == 'I');
  MInt64 ifd0 = ReadU32(tiff + 4, big);
  if (ifd0 + 2 > tiffSize) return QM_ERR_UNSUPPORTED;
  // The offset of IFD1 stands behind the last 12-byte entry: with IFD0 at 8 and 5 entries it is
  // read at 8 + 2 + 60 = 70.
  MInt64 nextAt = ifd0 + 2 + 12 * static_cast<MInt64>(ReadU16(tiff + ifd0, big));
  if (nextAt + 4 > tiffSize) return QM_ERR_UNSUPPORTED;
  MInt64 ifd1 = ReadU32(tiff + nextAt, big);
  if (ifd1 == 0 || ifd1 > seg.length || ifd1 + 2 > tiffSize) return QM_ERR_UNSUPPORTED;
  MDWord entries = ReadU16(tiff + ifd1, big);
  MInt64 found = -1, length = 0;
  for (MDWord i = 0; i < entries; ++i) {
    MInt64 e = ifd1 + 2 + 12 * static_cast<MInt64>(i);
    if (e + 12 > tiffSize) return QM_ERR_UNSUPPORTED;
    MWord tag = ReadU16(tiff + e, big);
    MDWord value = ReadU32(tiff + e + 8, big);
    // Tag values count from the TIFF header, found from the block's start. If the Exif segment
    // opens the block, tiffAt is 10 and a value of 500 gives 510. An offset at or past the block's
    // end is ignored, and without a usable one found stays -1.
    if (tag == 0x0201 && tiffAt + static_cast<MInt64>(value) < total) found = tiffAt + static_cast<MInt64>(value);
    if (tag == 0x0202) length = value;
  }
  if (found < 0) return QM_ERR_UNSUPPORTED;
  // At least 1, since found is below total. A length of 0, or one beyond the block, is replaced by
  // all that remains: total 1000, found 900 and length 300 give 100 bytes.
  MInt64 available = total - found;
  *at = static_cast<MDWord>(found);
  *size = static_cast<MDWord>(length > 0 && length <= available ? length : available);
  return *size > 0 ? QM_OK : ME_ERR_EMPTY_THUMBNAIL;
}

}  // namespace

MRESULT MeGetThumbnailData(HMSTREAM stream, MByte **thumbnail, MLong *size) {
  MByte *block = MNull;
  MLong total = 0;
  MRESULT st = CollectForReader(stream, thumbnail, size, &block, &total);
  if (st != QM_OK) return st;
  MDWord at = 0, n = 0;
  st = LocateThumbnail(block, static_cast<MDWord>(total), &at, &n);
  if (st == QM_OK) {
    MByte *copy = static_cast<MByte *>(MMemAlloc(MNull, n));
    if (copy == MNull) {
      st = QM_ERR_NO_MEMORY;
    } else {
      MMemCpy(copy, block + at, n);
      *thumbnail = copy;
      *size = static_cast<MLong>(n);
    }
  }
  MMemFree(MNull, block);
  return st;
}

MVoid MeFreeThumbnailData(MByte *thumbnail) {
  if (thumbnail != MNull) MMemFree(MNull, thumbnail);
}

namespace {

constexpr MDWord kFpxrHeader = 17;  // marker, length and the 13-byte "FPXR" header

// Checks the collected segments and finds where the APP2 data starts (after
// the last APP1) and how many bytes it has.
MRESULT MeasureFpxr(const MByte *block, MDWord total, MDWord *from, MInt64 *size) {
  BlockSegment seg;
  *from = 0;
  // This pass checks the segments up to the end of the block, including APP2 ones before the last
  // APP1, whose data is not joined. Without an APP1 the start stays 0 and all APP2 segments count.
  for (MDWord pos = 0;; pos = seg.End()) {
    MRESULT st = BlockSegmentAt(block, total, pos, &seg);
    if (st == QM_WALK_END) break;
    if (st != QM_OK) return QM_ERR_UNSUPPORTED;
    if (seg.code == 0xE1) {
      if (!StartsWith(block, seg, "Exif", 4)) return QM_ERR_UNSUPPORTED;
      *from = seg.End();
    }
    if (seg.code == 0xE2 && (!StartsWith(block, seg, "FPXR", 4) || seg.length + 2 < kFpxrHeader))
      return QM_ERR_UNSUPPORTED;
  }
  *size = 0;
  for (MDWord pos = *from; BlockSegmentAt(block, total, pos, &seg) == QM_OK; pos = seg.End())
    if (seg.code == 0xE2) *size += seg.length + 2 - kFpxrHeader;
  return *size > 0 ? QM_OK : QM_ERR_UNSUPPORTED;
}

}  // namespace

MRESULT MeGetExternStreamData(HMSTREAM stream, MByte **data, MLong *size) {
  MByte *block = MNull;
  MLong total = 0;
  MRESULT st = CollectForReader(stream, data, size, &block, &total);
  if (st != QM_OK) return st;
  MDWord from = 0;
  MInt64 n = 0;
  st = MeasureFpxr(block, static_cast<MDWord>(total), &from, &n);
  MByte *out = MNull;
  if (st == QM_OK) {
    out = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(n)));
    if (out == MNull) st = QM_ERR_NO_MEMORY;
  }
  if (st == QM_OK) {
    MInt64 done = 0;
    BlockSegment seg;
    for (MDWord pos = from; BlockSegmentAt(block, static_cast<MDWord>(total), pos, &seg) == QM_OK; pos = seg.End()) {
      if (seg.code != 0xE2) continue;
      // The same scan and subtraction as in MeasureFpxr, so the pieces add up to n: a segment of
      // length 115 gives 115 + 2 - 17 = 100 bytes.
      MDWord piece = seg.length + 2 - kFpxrHeader;
      MMemCpy(out + done, block + seg.at + kFpxrHeader, piece);
      done += piece;
    }
    *data = out;
    *size = static_cast<MLong>(n);
  }
  MMemFree(MNull, block);
  return st;
}

MRESULT _GetInfoFromJpegStream(HMSTREAM stream, MLong *width, MLong *height, MLong *bitsPerPixel, MLong *kind) {
  if (stream == MNull) return QM_ERR_BAD_ARG;
  JpegSegmentWalker walker;
  MRESULT st = JpegWalkStart(&walker, stream, MStreamTell(stream));
  if (st == QM_ERR_SEEK) return st;
  if (st != QM_OK) return QM_ERR_UNSUPPORTED;
  JpegSegment seg;
  for (;;) {
    st = JpegWalkNext(&walker, &seg);
    if (st != QM_OK) return HeaderWalkFailure(st);
    if (seg.code == 0xD9 || seg.code == 0xDA) return QM_ERR_UNSUPPORTED;
    if (IsFrameHeader(seg.code)) break;
  }
  // The length must cover its own 2 bytes and the 6 read below: precision, height, width and
  // component count. Height comes before width, both big-endian.
  if (seg.length < 8) return QM_ERR_UNSUPPORTED;
  MByte frame[6];
  if (MStreamRead(stream, frame, 6) != 6) return QM_ERR_READ;
  MLong components = frame[5];
  // The outputs are written only from here on, so a failed call leaves them untouched. For the
  // depth, one component gives 8, three give 24, and four are also reported as 24.
  if (height != MNull) *height = ReadU16BE(frame + 1);
  if (width != MNull) *width = ReadU16BE(frame + 3);
  if (bitsPerPixel != MNull) *bitsPerPixel = components == 4 ? 24 : 8 * components;
  if (kind != MNull) *kind = seg.code == 0xC0 ? 4 : (seg.code == 0xC2 || seg.code == 0xC6 || seg.code == 0xCA) ? 5 : 1;
  return QM_OK;
}
