// The EXIF reader. Every position inside the TIFF data is computed in 64
// bits and checked against its end before a byte is read.
#include "codecs/exif/exif_reader.h"

#include "codecs/exif/exif_bytes.h"
#include "codecs/exif/jpeg_segment_walker.h"
#include "qmmem.h"
#include "qmstring.h"

using namespace qmexif;

namespace {

enum ParseStep { kGoOn, kStop, kFail };  // kStop keeps the record, kFail drops it

struct Tiff {
  const MByte *data;
  MDWord size;
  bool big;
  bool Has(MInt64 at, MInt64 n) const { return at >= 0 && n >= 0 && at + n <= size; }
  MWord U16(MInt64 at) const { return ReadU16(data + at, big); }
  MDWord U32(MInt64 at) const { return ReadU32(data + at, big); }
};

// One entry's value: where its bytes are and how many there are.
struct Value {
  MWord type;
  MDWord count;
  MInt64 size;       // count times the type's unit
  const MByte *at;   // the value field, or the data it points to
  MInt64 available;  // bytes readable from at (4 for a value in the field)
};

MDWord TypeUnit(MWord type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// Element i of a numeric value in the file's byte order (0 past its end).
MDWord Element(const Value &v, MDWord i, bool big) {
  MDWord unit = TypeUnit(v.type);
  if (static_cast<MInt64>(i + 1) * unit > v.available) return 0;
  const MByte *p = v.at + static_cast<MInt64>(i) * unit;
  if (unit == 1) return p[0];
  if (unit == 2) return ReadU16(p, big);
  return ReadU32(p, big);
}

bool IsUnicodeCode(const MByte *code) {
  static const char kUnicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
  for (int i = 0; i < 8; ++i) {
    MByte c = code[i];
    if (c >= 'a' && c <= 'z') c = static_cast<MByte>(c - 'a' + 'A');
    if (c != static_cast<MByte>(kUnicode[i])) return false;
  }
  return true;
}

void PutSlotNumber(MByte *slot, SlotKind kind, MDWord v) {
  if (kind == kSlotDWord) {
    MMemCpy(slot, &v, 4);
  } else {
    MWord w = static_cast<MWord>(v);
    MMemCpy(slot, &w, 2);
  }
}

// A text made of the bytes after an 8-byte character code; none for Unicode.
ParseStep KeepCodedText(MeExifInfo *info, const ExifTagRow &row, const Value &v) {
  if (v.size < 8 || IsUnicodeCode(v.at)) return kGoOn;
  return ReplaceOwnedBytes(TextSlot(info, row), v.at + 8, static_cast<MDWord>(v.size - 8)) ? kGoOn : kFail;
}

ParseStep Keep(MeExifInfo *info, MLong index, const Value &v, bool big) {
  const ExifTagRow &row = TagRows()[index];
  MByte *slot = SlotOf(info, row);
  MWord &count = info->counts[index];
  // Sizes are bounded by the TIFF data (under 64 KB) once located.
  MWord size16 = static_cast<MWord>(v.size);
  switch (row.form) {
    case kFormAscii:
    case kFormMakerNote:
      if (!ReplaceOwnedBytes(TextSlot(info, row), v.at, static_cast<MDWord>(v.size))) return kFail;
      count = size16;
      return kGoOn;
    case kFormDate:
      if (v.count == 20) {
        MMemCpy(slot, v.at, 20);
        count = 20;
      }
      return kGoOn;
    case kFormCodedText:
      count = size16;
      return KeepCodedText(info, row, v);
    case kFormInteropIndex:
      if (v.size <= 4) {
        count = size16;
        return ReplaceOwnedBytes(TextSlot(info, row), v.at, static_cast<MDWord>(v.size)) ? kGoOn : kFail;
      }
      if (v.size < 8) {
        count = 0;
        return kGoOn;
      }
      count = size16;
      return KeepCodedText(info, row, v);
    case kFormUndefined:
    case kFormByteArray:
    case kFormRef: {
      // Byte values keep the file's order in either byte order.
      MDWord n = row.form == kFormRef ? 1 : row.width;
      MMemSet(slot, 0, row.width);
      MMemCpy(slot, v.at, static_cast<MDWord>(n < v.available ? n : v.available));
      count = static_cast<MWord>(row.form == kFormByteArray ? row.width : 1);
      return kGoOn;
    }
    case kFormShort:
      if (row.slot == kSlotWords) {
        info->subjectLocation[0] = static_cast<MWord>(Element(v, 0, big));
        info->subjectLocation[1] = static_cast<MWord>(Element(v, 1, big));
        count = 2;
      } else {
        PutSlotNumber(slot, row.slot, Element(v, 0, big));
        count = 1;
      }
      return kGoOn;
    case kFormShortArray: {
      if (v.count < 1) return kFail;
      MWord *values = static_cast<MWord *>(MMemAlloc(MNull, 2 * v.count));
      if (values == MNull) return kFail;
      for (MDWord i = 0; i < v.count; ++i) values[i] = static_cast<MWord>(Element(v, i, big));
      MMemFree(MNull, info->isoSpeedRatings);
      info->isoSpeedRatings = values;
      count = static_cast<MWord>(v.count);
      return kGoOn;
    }
    case kFormRational:
    case kFormSRational: {
      MDWord words[6] = {0, 0, 0, 0, 0, 0};
      MDWord n = row.width / 4u;
      for (MDWord i = 0; i < n && static_cast<MInt64>(4) * (i + 1) <= v.available; ++i)
        words[i] = ReadU32(v.at + 4 * i, big);
      MMemCpy(slot, words, row.width);
      count = 1;
      return kGoOn;
    }
    case kFormIfdPointer:
    case kFormLong:
      PutSlotNumber(slot, kSlotDWord, Element(v, 0, big));
      count = size16;
      return kGoOn;
  }
  return kGoOn;
}

// Parses one directory; *next receives its next-IFD offset (0 when absent).
ParseStep ParseDirectory(const Tiff &t, MInt64 offset, ExifIfd ifd, MeExifInfo *info, MDWord *next) {
  *next = 0;
  if (!t.Has(offset, 2)) return kStop;
  MDWord n = t.U16(offset);
  if (n == 0) return kGoOn;
  for (MDWord i = 0; i < n; ++i) {
    MInt64 at = offset + 2 + 12 * static_cast<MInt64>(i);
    if (!t.Has(at, 12)) return kStop;
    MLong index = FindFileRow(ifd, t.U16(at));
    if (index < 0 || (TagRows()[index].access & kRead) == 0) continue;
    Value v;
    v.type = t.U16(at + 2);
    v.count = t.U32(at + 4);
    MDWord unit = TypeUnit(v.type);
    if (unit == 0) continue;
    v.size = static_cast<MInt64>(v.count) * unit;
    SlotKind slot = TagRows()[index].slot;
    if ((slot == kSlotText) && v.size > 0x7FFFFFFF) return kFail;  // a negative size in 32 bits
    if (v.size <= 4) {
      v.at = t.data + at + 8;
      v.available = 4;
    } else {
      MInt64 where = t.U32(at + 8);
      if (!t.Has(where, v.size)) return kStop;
      v.at = t.data + where;
      v.available = v.size;
    }
    ParseStep step = Keep(info, index, v, t.big);
    if (step != kGoOn) return step;
  }
  MInt64 nextAt = offset + 2 + 12 * static_cast<MInt64>(n);
  if (t.Has(nextAt, 4)) *next = t.U32(nextAt);
  return kGoOn;
}

}  // namespace

namespace qmexif {

MRESULT ParseExifTiff(const MByte *data, MDWord size, MeExifInfo *info) {
  Tiff t{data, size, true};
  if (!t.Has(0, 8)) return QM_OK;
  t.big = !(data[0] == 'I' && data[1] == 'I');
  MDWord ifd1 = 0, unused = 0;
  ParseStep step = ParseDirectory(t, t.U32(4), kIfd0, info, &ifd1);
  if (step == kGoOn && info->exifIfdOffset != 0) {
    step = ParseDirectory(t, info->exifIfdOffset, kIfdExif, info, &unused);
    if (step == kGoOn && info->interoperabilityIfdOffset != 0)
      step = ParseDirectory(t, info->interoperabilityIfdOffset, kIfdInterop, info, &unused);
  }
  if (step == kGoOn && info->gpsIfdOffset != 0) step = ParseDirectory(t, info->gpsIfdOffset, kIfdGps, info, &unused);
  if (step == kGoOn && ifd1 != 0) step = ParseDirectory(t, ifd1, kIfd1, info, &unused);
  return step == kFail ? ME_ERR_NO_EXIF : QM_OK;
}

}  // namespace qmexif

namespace {

// Finds the APP1 segment whose payload starts with "Exif" 0 0 among the
// header segments, passing over other APP1 kinds (XMP and the like); the
// search ends at DQT, the start of scan or the end of the image.
MRESULT FindExifTiff(HMSTREAM stream, JpegSegment *found) {
  JpegSegmentWalker walker;
  MRESULT st = JpegWalkStart(&walker, stream, 0);
  if (st != QM_OK) return st == QM_ERR_SEEK ? QM_ERR_SEEK : ME_ERR_NO_EXIF;
  JpegSegment seg;
  while ((st = JpegWalkNext(&walker, &seg)) == QM_OK) {
    if (seg.code == 0xDB || seg.code == 0xDA || seg.code == 0xD9) return ME_ERR_NO_EXIF;
    if (seg.code != 0xE1 || seg.length < 8) continue;
    MByte id[6];
    if (MStreamRead(stream, id, 6) != 6) return QM_ERR_READ;
    if (MMemCmp(id, "Exif\0\0", 6) != 0) continue;
    *found = seg;
    return QM_OK;
  }
  return st == QM_ERR_SEEK ? QM_ERR_SEEK : ME_ERR_NO_EXIF;
}

}  // namespace

MRESULT MeGetExifInfo(HMSTREAM stream, MeExifInfo **record, MDWord kind) {
  if (record == MNull) return QM_ERR_BAD_ARG;
  *record = MNull;
  if (stream == MNull || kind != 1) return ME_ERR_NO_EXIF;
  MVoid *made = MNull;
  if (MeCreateExifInfo(&made, 1) != QM_OK) return QM_ERR_NO_MEMORY;
  MeExifInfo *info = static_cast<MeExifInfo *>(made);
  // The record starts zero-filled: the reader sets what the file holds.
  MMemSet(info, 0, sizeof(*info));
  info->kind = 1;
  JpegSegment seg = {};
  MRESULT st = FindExifTiff(stream, &seg);
  MByte *tiff = MNull;
  MDWord size = seg.length > 8 && st == QM_OK ? static_cast<MDWord>(seg.length - 8) : 0;
  if (st == QM_OK && size == 0) st = ME_ERR_NO_EXIF;
  if (st == QM_OK) {
    tiff = static_cast<MByte *>(MMemAlloc(MNull, size));
    if (tiff == MNull || MStreamRead(stream, tiff, static_cast<MLong>(size)) != static_cast<MLong>(size))
      st = ME_ERR_NO_EXIF;
  }
  if (st == QM_OK) st = ParseExifTiff(tiff, size, info);
  MMemFree(MNull, tiff);
  if (st != QM_OK) {
    MeFreeExifInfo(info);
    return st;
  }
  *record = info;
  return QM_OK;
}
