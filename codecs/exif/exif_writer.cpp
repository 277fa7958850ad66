// The EXIF block writer. The block is sized and filled from one plan of the
// entries: each directory's entries with their type, count, value bytes and
// data-area reservation, so the size computed is the size written.
#include "codecs/exif/exif_writer.h"

#include "codecs/exif/exif_bytes.h"
#include "qmmem.h"

using namespace qmexif;

namespace {

constexpr MWord kTypeByte = 1, kTypeAscii = 2, kTypeShort = 3, kTypeLong = 4, kTypeRational = 5,
                kTypeUndefined = 7, kTypeSRational = 10;
constexpr MByte kAsciiCode[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
constexpr MByte kEmptyText[1] = {0};
// IFD1 has 6 entries: 2 + 6 * 12 + 4 = 78 bytes, then two rationals of 8. WriteThumbnailDirectory
// uses the same numbers for its offsets, so a seventh entry means changing both.
constexpr MDWord kThumbnailIfdBytes = 78 + 16;  // IFD1 and its two rationals
constexpr MDWord kThumbnailSpare = 8;
constexpr MDWord kAbsentInteropBytes = 18;      // zeros standing in for the directory
constexpr MDWord kAbsentGpsBytes = 6;           // counted, never written
constexpr MDWord kApp1HeaderBytes = 10;         // FF E1, length, "Exif" 0 0
constexpr MByte kPlaceholderThumbnail[10] = {0};

// One planned entry. Its value is prefix, body and words in that order, with unused parts of
// length 0. The pointers borrow from the record, the constants or the entry's own scratch, so the
// record must outlive the plan and an entry must not be copied elsewhere: body would still point
// into the old scratch.
struct Entry {
  MWord tag;
  MWord type;
  MDWord count;
  const MByte *prefix;  // the character code of a coded text
  MDWord prefixLength;
  const MByte *body;
  MDWord bodyLength;
  const MWord *words;  // ISOSpeedRatings, written little-endian
  MDWord wordCount;
  MDWord reserve;      // data-area bytes; 0 when the value stands in the field
  MByte scratch[24];   // numbers already in file order
  bool pointer;        // an IFD offset filled in once the layout is known
  ExifIfd target;
};

struct Directory {
  // PlanDirectory adds entries without a count test, so no directory may have more than 48 rows
  // that can be written. The Exif IFD comes closest with 42.
  Entry entries[48];
  MLong count;
  MDWord dataBytes;
  // Entry count, 12 bytes an entry, offset of the next IFD, then the data area: 3 entries with 10
  // data bytes take 2 + 36 + 4 + 10 = 52.
  MDWord Size() const { return 2 + 12 * static_cast<MDWord>(count) + 4 + dataBytes; }
};

MDWord Word32(const MByte *p) {
  MDWord v;
  MMemCpy(&v, p, 4);
  return v;
}

// A host-order MDWord or MWord slot.
MDWord Word32Or16(const MByte *p, bool dword) {
  if (dword) return Word32(p);
  MWord w;
  MMemCpy(&w, p, 2);
  return w;
}

bool AnyByte(const MByte *p, MDWord n) {
  for (MDWord i = 0; i < n; ++i)
    if (p[i] != 0) return true;
  return false;
}

bool Wanted(const MeExifInfo *info, MLong index) {
  const ExifTagRow &row = TagRows()[index];
  const MByte *slot = SlotOf(info, row);
  MWord count = info->counts[index];
  switch (row.when) {
    case kNever: return false;
    case kAlways: return true;
    case kTextNonEmpty: return TextLength(TextOf(info, row)) > 0;
    // An ISO row also needs a count, because Plan takes the number of its values from there and a
    // count of 0 would make an empty entry.
    case kTextPresent: return TextOf(info, row) != MNull && (row.slot != kSlotIso || count > 0);
    case kValueNonZero: return AnyByte(slot, row.width);
    case kFirstByte: return slot[0] != 0;
    // The slot holds numerator then denominator, so 0/1 is written while x/0 counts as not set.
    case kDenomNonZero: return Word32(slot + 4) != 0;
    case kSecondNonZero: return info->subjectLocation[1] != 0;
    // A zero is a real value for these tags, so a non-zero count gets it written: flash 0 with
    // count 1 makes an entry, flash 0 with count 0 does not.
    case kValueOrCount: return count != 0 || AnyByte(slot, row.width);
    case kDenomOrCount: return count != 0 || Word32(slot + 4) != 0;
    case kCountSet: return count != 0;
    case kHasGps: return bExistGps(info) != 0;
    case kHasInterop: return bExistInteroperabilty(info) != 0;
  }
  return false;
}

// Type, count and value bytes of one entry from its row.
void Plan(const MeExifInfo *info, MLong index, Entry *e) {
  const ExifTagRow &row = TagRows()[index];
  const MByte *slot = SlotOf(info, row);
  const MChar *text = row.slot == kSlotText ? TextOf(info, row) : MNull;
  MDWord length = TextLength(text);
  MMemSet(e, 0, sizeof(*e));
  e->tag = row.fileTag;
  switch (row.form) {
    case kFormAscii:
    case kFormInteropIndex:
      e->type = kTypeAscii;
      // The count includes the terminating zero: "ABC" gives 4 and fits the entry's value field,
      // "ABCD" gives 5 and moves to the data area.
      e->count = length + 1;
      e->body = text != MNull ? reinterpret_cast<const MByte *>(text) : kEmptyText;
      e->bodyLength = length + 1;
      break;
    case kFormMakerNote:
      e->type = kTypeUndefined;
      e->count = length;
      e->body = reinterpret_cast<const MByte *>(text);
      e->bodyLength = length;
      break;
    case kFormCodedText:
      e->type = kTypeUndefined;
      e->count = 8 + length;
      e->prefix = kAsciiCode;
      e->prefixLength = 8;
      e->body = reinterpret_cast<const MByte *>(text);
      e->bodyLength = length;
      break;
    case kFormDate:
      e->type = kTypeAscii;
      e->count = row.width;
      e->body = slot;
      e->bodyLength = row.width;
      break;
    case kFormUndefined:
    case kFormByteArray:
      e->type = row.form == kFormUndefined ? kTypeUndefined : kTypeByte;
      e->count = row.width;
      e->body = slot;
      e->bodyLength = row.width;
      break;
    case kFormRef:
      e->type = kTypeAscii;
      e->count = 2;
      // The second byte stays 0 from the MMemSet above and ends the one-letter text.
      e->scratch[0] = slot[0];
      e->body = e->scratch;
      e->bodyLength = 2;
      break;
    case kFormShort: {
      e->type = kTypeShort;
      if (row.slot == kSlotWords) {
        e->count = 2;
        PutU16LE(e->scratch, info->subjectLocation[0]);
        PutU16LE(e->scratch + 2, info->subjectLocation[1]);
      } else {
        e->count = 1;
        MDWord v = Word32Or16(slot, row.slot == kSlotDWord);
        PutU16LE(e->scratch, v & 0xFFFF);
      }
      e->body = e->scratch;
      e->bodyLength = 2 * e->count;
      break;
    }
    case kFormShortArray:
      e->type = kTypeShort;
      e->count = info->counts[index];
      e->words = info->isoSpeedRatings;
      e->wordCount = e->count;
      break;
    case kFormRational:
    case kFormSRational:
      e->type = row.form == kFormRational ? kTypeRational : kTypeSRational;
      // Width 24, a GPS latitude, gives 3 rationals and 6 numbers, which just fill scratch; a
      // wider row would need a larger array.
      e->count = row.width / 8u;
      for (MDWord i = 0; i < row.width / 4u; ++i) PutU32LE(e->scratch + 4 * i, Word32(slot + 4 * i));
      e->body = e->scratch;
      e->bodyLength = row.width;
      break;
    case kFormIfdPointer:
    case kFormLong:
      e->type = kTypeLong;
      e->count = 1;
      // The value is still 0 here; _MakeExif1EX stores the real offset in scratch once all
      // directory sizes are known, and body already points there.
      e->pointer = row.form == kFormIfdPointer;
      e->target = row.fileTag == 0x8769 ? kIfdExif : row.fileTag == 0x8825 ? kIfdGps : kIfdInterop;
      e->body = e->scratch;
      e->bodyLength = 4;
      break;
  }
  MDWord valueBytes = e->prefixLength + e->bodyLength + 2 * e->wordCount;
  // A maker note reserves its length plus 8 even when it is short enough for the value field. For
  // the other forms the limit of 4 must match the one WriteDirectory tests: a value sent to the
  // data area without a reservation would be overwritten by the next one.
  if (row.form == kFormMakerNote)
    e->reserve = length + 8;
  else
    e->reserve = valueBytes > 4 ? valueBytes : 0;
}

void PlanDirectory(const MeExifInfo *info, ExifIfd ifd, Directory *dir) {
  dir->count = 0;
  dir->dataBytes = 0;
  for (MLong i = 0; i < ME_EXIF_TAG_COUNT; ++i) {
    if (TagRows()[i].ifd != ifd || !Wanted(info, i)) continue;
    Entry &e = dir->entries[dir->count++];
    Plan(info, i, &e);
    dir->dataBytes += e.reserve;
  }
}

void PutValue(MByte *dst, const Entry &e) {
  if (e.prefixLength != 0) MMemCpy(dst, e.prefix, e.prefixLength);
  dst += e.prefixLength;
  if (e.bodyLength != 0) MMemCpy(dst, e.body, e.bodyLength);
  dst += e.bodyLength;
  for (MDWord i = 0; i < e.wordCount; ++i) PutU16LE(dst + 2 * i, e.words[i]);
}

void PutEntryHeader(MByte *p, MWord tag, MWord type, MDWord count) {
  PutU16LE(p, tag);
  PutU16LE(p + 2, type);
  PutU32LE(p + 4, count);
}

// Writes a directory at its TIFF offset with its data area right behind it.
void WriteDirectory(MByte *tiff, MDWord offset, const Directory &dir, MDWord next) {
  MByte *p = tiff + offset;
  PutU16LE(p, static_cast<MDWord>(dir.count));
  p += 2;
  MDWord data = offset + 2 + 12 * static_cast<MDWord>(dir.count) + 4;
  for (MLong i = 0; i < dir.count; ++i, p += 12) {
    const Entry &e = dir.entries[i];
    PutEntryHeader(p, e.tag, e.type, e.count);
    if (e.prefixLength + e.bodyLength + 2 * e.wordCount <= 4) {
      PutValue(p + 8, e);
    } else {
      PutU32LE(p + 8, data);
      PutValue(tiff + data, e);
    }
    // Advances by the reservation, not the value's length, so the gap after a maker note stays
    // zero and the directory ends where Size() said it would.
    data += e.reserve;
  }
  PutU32LE(p, next);
}

void WriteThumbnailDirectory(MByte *tiff, MDWord offset, const MByte *thumbnail, MDWord size) {
  MByte *p = tiff + offset;
  PutU16LE(p, 6);
  p += 2;
  // The values 6 and 2 are the TIFF codes for JPEG compression and inches; the resolution written
  // behind the entries is 72/1. With IFD1 at 1000 the rationals are at 1078 and 1086 and the
  // thumbnail at 1094.
  struct { MWord tag, type; MDWord value; } const entries[6] = {
      {0x0103, kTypeShort, 6},
      {0x011A, kTypeRational, offset + 78},
      {0x011B, kTypeRational, offset + 86},
      {0x0128, kTypeShort, 2},
      {0x0201, kTypeLong, offset + kThumbnailIfdBytes},
      {0x0202, kTypeLong, size},
  };
  for (const auto &e : entries) {
    PutEntryHeader(p, e.tag, e.type, 1);
    if (e.type == kTypeShort)
      PutU16LE(p + 8, e.value);
    else
      PutU32LE(p + 8, e.value);
    p += 12;
  }
  PutU32LE(p, 0);
  for (MDWord r = 0; r < 2; ++r) {
    PutU32LE(tiff + offset + 78 + 8 * r, 72);
    PutU32LE(tiff + offset + 82 + 8 * r, 1);
  }
  if (size != 0) MMemCpy(tiff + offset + kThumbnailIfdBytes, thumbnail, size);
}

void WriteFpxrSegments(MByte *p, const MByte *extra, MDWord size) {
  for (MDWord index = 0, done = 0; done < size; ++index) {
    MDWord piece = size - done < ME_FPXR_PIECE ? size - done : ME_FPXR_PIECE;
    p[0] = 0xFF;
    p[1] = 0xE2;
    // The length counts itself and the 13-byte header but not the marker, hence 15. It is
    // big-endian as in any JPEG segment, while the piece's index below is little-endian. Header
    // bytes not set here keep the zeros _MakeExif1EX filled in.
    PutU16BE(p + 2, piece + 15);
    MMemCpy(p + 4, "FPXR", 4);
    p[10] = 2;
    PutU16LE(p + 11, index);
    MMemCpy(p + ME_FPXR_HEADER, extra + done, piece);
    p += ME_FPXR_HEADER + piece;
    done += piece;
  }
}

}  // namespace

// Plans all directories, derives every offset from their sizes, allocates the block once and then
// writes into it. The outputs are set only on success, so callers should initialise them.
MRESULT _MakeExif1EX(const MeExifInfo *info, const MByte *thumbnail, MLong thumbnailSize, const MByte *extra,
                     MLong extraSize, MByte **block, MLong *blockSize) {
  if (info == MNull || block == MNull || blockSize == MNull) return QM_ERR_BAD_ARG;
  if (thumbnail != MNull && thumbnailSize < 0) return QM_ERR_BAD_ARG;
  // Directories are planned on the heap: a plan is a few kilobytes.
  Directory *dirs = static_cast<Directory *>(MMemAlloc(MNull, 4 * sizeof(Directory)));
  if (dirs == MNull) return QM_ERR_NO_MEMORY;
  Directory &ifd0 = dirs[0], &exif = dirs[1], &interop = dirs[2], &gps = dirs[3];
  PlanDirectory(info, kIfd0, &ifd0);
  PlanDirectory(info, kIfdExif, &exif);
  bool hasInterop = bExistInteroperabilty(info) != 0, hasGps = bExistGps(info) != 0;
  PlanDirectory(info, kIfdInterop, &interop);
  PlanDirectory(info, kIfdGps, &gps);

  // TIFF-relative layout.
  MInt64 ifd0At = 8, exifAt = ifd0At + ifd0.Size(), interopAt = exifAt + exif.Size();
  // With nothing set but the two entries always written, IFD0 and the Exif IFD take 18 bytes each:
  // IFD0 is at 8, Exif at 26, interoperability at 44, GPS at 62, the end at 68, and the APP1 has
  // 78 bytes.
  MInt64 gpsAt = interopAt + (hasInterop ? interop.Size() : kAbsentInteropBytes);
  MInt64 ifd1At = gpsAt + (hasGps ? gps.Size() : kAbsentGpsBytes);
  MInt64 tiffEnd = ifd1At;
  if (thumbnail != MNull) tiffEnd += kThumbnailIfdBytes + thumbnailSize + kThumbnailSpare;
  MInt64 app1Size = kApp1HeaderBytes + tiffEnd;
  MInt64 segments = extra != MNull && extraSize > 0 ? (extraSize + ME_FPXR_PIECE - 1) / ME_FPXR_PIECE : 0;
  MInt64 total = app1Size + (segments != 0 ? segments * ME_FPXR_HEADER + extraSize : 0);
  // The APP1 length field holds the segment size minus 2 in 16 bits.
  if (app1Size - 2 > 0xFFFF || total > 0x7FFFFFFF) {
    MMemFree(MNull, dirs);
    return QM_ERR_UNSUPPORTED;
  }
  MByte *out = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(total)));
  if (out == MNull) {
    MMemFree(MNull, dirs);
    return QM_ERR_NO_MEMORY;
  }
  // The zeros are relied on: the 2 bytes after "Exif", the room kept for an absent directory, the
  // gap after a maker note and the spare bytes behind the thumbnail are not written later.
  MMemSet(out, 0, static_cast<MDWord>(total));
  out[0] = 0xFF;
  out[1] = 0xE1;
  PutU16BE(out + 2, static_cast<MDWord>(app1Size - 2));
  MMemCpy(out + 4, "Exif", 4);
  MByte *tiff = out + kApp1HeaderBytes;
  tiff[0] = 'I';
  tiff[1] = 'I';
  PutU16LE(tiff + 2, 42);
  PutU32LE(tiff + 4, static_cast<MDWord>(ifd0At));

  // Must come before the WriteDirectory calls, which copy scratch into the block. The GPS and
  // interoperability pointers are planned under the same tests as hasGps and hasInterop, so no
  // pointer leads to a directory that was not written.
  for (Directory *dir = dirs; dir != dirs + 4; ++dir)
    for (MLong i = 0; i < dir->count; ++i) {
      Entry &e = dir->entries[i];
      if (!e.pointer) continue;
      MInt64 at = e.target == kIfdExif ? exifAt : e.target == kIfdGps ? gpsAt : interopAt;
      PutU32LE(e.scratch, static_cast<MDWord>(at));
    }
  // A next offset of 0 ends the chain, so IFD1 is linked from IFD0 only when there is a thumbnail.
  WriteDirectory(tiff, static_cast<MDWord>(ifd0At), ifd0, thumbnail != MNull ? static_cast<MDWord>(ifd1At) : 0);
  WriteDirectory(tiff, static_cast<MDWord>(exifAt), exif, 0);
  if (hasInterop) WriteDirectory(tiff, static_cast<MDWord>(interopAt), interop, 0);
  if (hasGps) WriteDirectory(tiff, static_cast<MDWord>(gpsAt), gps, 0);
  if (thumbnail != MNull)
    WriteThumbnailDirectory(tiff, static_cast<MDWord>(ifd1At), thumbnail, static_cast<MDWord>(thumbnailSize));
  if (segments != 0) WriteFpxrSegments(out + app1Size, extra, static_cast<MDWord>(extraSize));
  MMemFree(MNull, dirs);
  *block = out;
  *blockSize = static_cast<MLong>(total);
  return QM_OK;
}

MRESULT _MakeExif1(const MeExifInfo *info, const MByte *thumbnail, MLong thumbnailSize, MByte **block,
                   MLong *blockSize) {
  return _MakeExif1EX(info, thumbnail, thumbnailSize, MNull, 0, block, blockSize);
}

MRESULT MeMakeExifDataEx(const MeExifInfo *info, const MByte *thumbnail, MLong thumbnailSize, MByte **block,
                         MLong *blockSize) {
  return _MakeExif1(info, thumbnail, thumbnailSize, block, blockSize);
}

MRESULT MeMakeExifData(const MeExifInfo *info, MBool placeholderThumbnail, MByte **block, MLong *blockSize) {
  if (placeholderThumbnail)
    return _MakeExif1(info, kPlaceholderThumbnail, sizeof(kPlaceholderThumbnail), block, blockSize);
  return _MakeExif1(info, MNull, 0, block, blockSize);
}

MRESULT MeMakeExifDataWithExternStream(const MeExifInfo *info, const MByte *thumbnail, MLong thumbnailSize,
                                       const MByte *extra, MLong extraSize, MByte **block, MLong *blockSize) {
  return _MakeExif1EX(info, thumbnail, thumbnailSize, extra, extraSize, block, blockSize);
}

// Null is accepted, which MeSetExifInfo needs: its block stays null for a record whose kind is not
// 1.
MVoid MeFreeExifData(MVoid *block) {
  if (block != MNull) MMemFree(MNull, block);
}
