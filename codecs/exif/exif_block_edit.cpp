// In-memory edits of EXIF blocks. Every offset taken from the block is
// checked against its end in 64 bits before it is followed.
#include "codecs/exif/exif_block_edit.h"

#include "codecs/exif/exif_bytes.h"
#include "codecs/exif/jpeg_segment_walker.h"
#include "qmmem.h"

using namespace qmexif;

namespace {

// Edits a run of JPEG segments through its first APP1 and the TIFF directories inside it.
// FirstApp1 finds the segment, TiffOf sets up a view that points into the caller's block, and
// DirectoryAt must accept a directory before EntryAt or NextDirectory reads it, since those two
// make no checks. Frame sizes and the APP0 cut are done in place, while a new thumbnail needs a
// new block, handed over only once it is complete.
constexpr MWord kTypeShort = 3, kTypeLong = 4;

// The TIFF part of an "Exif" APP1 segment of a block.
struct Tiff {
  MByte *p;
  MInt64 size;
  bool big;
};

// Finds the first APP1 of the block: 0, QM_WALK_END without one,
// QM_WALK_MALFORMED when a segment header does not fit.
MRESULT FirstApp1(const MByte *block, MDWord length, BlockSegment *seg) {
  for (MDWord at = 0;;) {
    if (at < length && block[at] != 0xFF) return QM_WALK_MALFORMED;
    MRESULT st = BlockSegmentAt(block, length, at, seg);
    if (st != QM_OK) return st;
    if (seg->code == 0xE1) return QM_OK;
    at = seg->End();
  }
}

bool TiffOf(MByte *block, const BlockSegment &seg, Tiff *t) {
  // The segment length counts its own two bytes, so 2, 6 for the identifier and 8 for the TIFF
  // header are the least that will do; a length of 16 gives a TIFF size of 8.
  if (seg.length < 2 + 6 + 8 || MMemCmp(block + seg.payloadAt, "Exif\0\0", 6) != 0) return false;
  t->p = block + seg.payloadAt + 6;
  t->size = static_cast<MInt64>(seg.length) - 8;
  if (t->p[0] == 'I' && t->p[1] == 'I')
    t->big = false;
  else if (t->p[0] == 'M' && t->p[1] == 'M')
    t->big = true;
  else
    return false;
  return true;
}

// The offset of a directory's entry count (-1 when it does not fit).
MInt64 DirectoryAt(const Tiff &t, MInt64 offset) {
  // The count itself must fit before it is read. A directory at 8 with 3 entries ends at 8 + 2 +
  // 36 + 4 = 50, next-directory offset included, so a TIFF size of 49 is refused.
  if (offset < 8 || offset + 2 > t.size) return -1;
  MInt64 end = offset + 2 + 12 * static_cast<MInt64>(ReadU16(t.p + offset, t.big)) + 4;
  return end <= t.size ? offset : -1;
}

// The offset of the directory's entry with the tag, -1 without one.
MInt64 EntryAt(const Tiff &t, MInt64 dir, MWord tag) {
  MDWord n = ReadU16(t.p + dir, t.big);
  for (MDWord i = 0; i < n; ++i) {
    MInt64 e = dir + 2 + 12 * static_cast<MInt64>(i);
    if (ReadU16(t.p + e, t.big) == tag) return e;
  }
  return -1;
}

MInt64 NextDirectory(const Tiff &t, MInt64 dir) {
  return ReadU32(t.p + dir + 2 + 12 * static_cast<MInt64>(ReadU16(t.p + dir, t.big)), t.big);
}

// Writes a number into an entry of type SHORT or LONG.
void PutEntryValue(MByte *entry, MDWord value, bool big) {
  // A SHORT fills only the first two bytes of the four-byte value field; an entry of any other
  // type is left unchanged.
  MWord type = ReadU16(entry + 2, big);
  if (type == kTypeShort)
    PutU16(entry + 8, value, big);
  else if (type == kTypeLong)
    PutU32(entry + 8, value, big);
}

}  // namespace

namespace qmexif {

BlockShape MeasureBlock(const MByte *block, MDWord length) {
  BlockShape shape = {0, -1, false};
  BlockSegment seg;
  for (MDWord at = 0;; at = seg.End()) {
    if (at < length && block[at] != 0xFF) return shape;
    MRESULT st = BlockSegmentAt(block, length, at, &seg);
    // On the other returns whole stays false, and the count and first APP1 describe the part
    // walked so far.
    if (st == QM_WALK_END) {
      shape.whole = true;
      return shape;
    }
    if (st != QM_OK) return shape;
    if (seg.code == 0xE1 && shape.firstApp1 < 0) shape.firstApp1 = static_cast<MLong>(at);
    ++shape.segments;
  }
}

}  // namespace qmexif

MVoid MeReplaceImageSize(MByte *block, MLong blockLength, MLong width, MLong height) {
  if (block == MNull || blockLength <= 0) return;
  BlockSegment seg;
  Tiff t;
  if (FirstApp1(block, static_cast<MDWord>(blockLength), &seg) != QM_OK || !TiffOf(block, seg, &t)) return;
  MInt64 ifd0 = DirectoryAt(t, ReadU32(t.p + 4, t.big));
  if (ifd0 < 0) return;
  MInt64 pointer = EntryAt(t, ifd0, 0x8769);
  if (pointer < 0) return;
  MInt64 exif = DirectoryAt(t, ReadU32(t.p + pointer + 8, t.big));
  if (exif < 0) return;
  MInt64 x = EntryAt(t, exif, 0xA002), y = EntryAt(t, exif, 0xA003);
  if (x >= 0) PutEntryValue(t.p + x, static_cast<MDWord>(width), t.big);
  if (y >= 0) PutEntryValue(t.p + y, static_cast<MDWord>(height), t.big);
}

MRESULT MeReplaceThumbnailInExif(MByte **block, MLong *blockLength, const MByte *thumbnail, MLong thumbnailSize) {
  if (block == MNull || blockLength == MNull || *block == MNull || *blockLength <= 0 || thumbnailSize < 0 ||
      (thumbnail == MNull && thumbnailSize > 0))
    return QM_ERR_BAD_ARG;
  MByte *old = *block;
  const MDWord length = static_cast<MDWord>(*blockLength);
  BlockSegment seg;
  MRESULT st = FirstApp1(old, length, &seg);
  if (st == QM_WALK_END) return QM_OK;
  if (st != QM_OK) return QM_ERR_UNSUPPORTED;
  Tiff t;
  if (!TiffOf(old, seg, &t)) return QM_ERR_UNSUPPORTED;
  MInt64 ifd0 = DirectoryAt(t, ReadU32(t.p + 4, t.big));
  if (ifd0 < 0) return QM_ERR_UNSUPPORTED;
  MInt64 next = NextDirectory(t, ifd0);
  if (next == 0) return QM_OK;
  MInt64 ifd1 = DirectoryAt(t, next);
  if (ifd1 < 0) return QM_ERR_UNSUPPORTED;
  MInt64 start = EntryAt(t, ifd1, 0x0201), size = EntryAt(t, ifd1, 0x0202);
  if (start < 0 || size < 0) return QM_OK;
  const MInt64 tiffAt = t.p - old;
  const MInt64 thumbAt = tiffAt + ReadU32(t.p + start + 8, t.big);
  // The new block keeps everything before the old thumbnail, so IFD1 must
  // lie before it.
  const MInt64 ifd1End = tiffAt + ifd1 + 2 + 12 * static_cast<MInt64>(ReadU16(t.p + ifd1, t.big)) + 4;
  if (thumbAt > seg.End() || ifd1End > thumbAt) return QM_ERR_UNSUPPORTED;
  // The new length runs from the length field at seg.at + 2 to the end of the new thumbnail: with
  // seg.at 0, thumbAt 200 and 1000 new bytes it is 1198. Whatever followed thumbAt in the old APP1
  // is dropped.
  const MInt64 app1Length = thumbAt - (seg.at + 2) + thumbnailSize;
  if (app1Length > 0xFFFF) return QM_ERR_UNSUPPORTED;
  const MInt64 tail = static_cast<MInt64>(length) - seg.End();
  const MInt64 total = thumbAt + thumbnailSize + tail;
  if (total > 0x7FFFFFFF) return QM_ERR_UNSUPPORTED;
  MByte *out = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(total)));
  if (out == MNull) return QM_ERR_NO_MEMORY;
  MMemCpy(out, old, static_cast<MDWord>(thumbAt));
  if (thumbnailSize > 0) MMemCpy(out + thumbAt, thumbnail, static_cast<MDWord>(thumbnailSize));
  if (tail > 0) MMemCpy(out + thumbAt + thumbnailSize, old + seg.End(), static_cast<MDWord>(tail));
  PutU16BE(out + seg.at + 2, static_cast<MDWord>(app1Length));
  // The new thumbnail starts where the old one did, so only its size entry changes. t.p still
  // points into the old block, so the entry is reached through out.
  PutEntryValue(out + tiffAt + size, static_cast<MDWord>(thumbnailSize), t.big);
  // Freed last, because the copies above read from it and an error return must leave the caller's
  // block valid.
  MMemFree(MNull, old);
  *block = out;
  *blockLength = static_cast<MLong>(total);
  return QM_OK;
}

MLong _RemoveE0Tag(MByte *block, MLong blockLength) {
  if (block == MNull || blockLength <= 0) return blockLength;
  const MDWord length = static_cast<MDWord>(blockLength);
  BlockSegment seg;
  for (MDWord at = 0; BlockSegmentAt(block, length, at, &seg) == QM_OK; at = seg.End()) {
    if (seg.code != 0xE0) continue;
    MDWord cut = seg.End() - seg.at;
    // The tail can be longer than the gap, so the ranges may overlap. Cutting an 18-byte segment
    // at 0 from 100 bytes moves 82 down and returns 82.
    MMemMove(block + seg.at, block + seg.End(), length - seg.End());
    return static_cast<MLong>(length - cut);
  }
  return blockLength;
}
