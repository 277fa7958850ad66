// The EXIF information record: creation with its defaults, release, and
// field access by tag through the tag table.
#include "codecs/exif/exif_info.h"

#include "qmmem.h"
#include "qmstring.h"

namespace qmexif {

// Creates, releases and edits the record, whose fields are reached through the row that FindApiRow
// yields for a tag. The same row index selects the entry in counts, and a successful set brings
// that count up to date, because the presence tests look at counts and not at values. Text and ISO
// slots own heap copies, while the other slots lie in the record itself. Code that writes slots
// directly has to call MeUpdateTagLength or MeUpdateTagLengthAll for the counts to follow.
MDWord TextLength(const MChar *text) { return text == MNull ? 0 : static_cast<MDWord>(MSCsLen(text)); }

bool ReplaceOwnedBytes(MChar **slot, const MByte *bytes, MDWord size) {
  // The copy is complete before the old value is freed, so a failed allocation changes nothing and
  // bytes may even lie inside the old value.
  MChar *copy = static_cast<MChar *>(MMemAlloc(MNull, size + 1));
  if (copy == MNull) return false;
  MMemCpy(copy, bytes, size);
  copy[size] = 0;
  MMemFree(MNull, *slot);
  *slot = copy;
  return true;
}

}  // namespace qmexif

using namespace qmexif;

namespace {

// The version tag 0x0000 is left out, which ends the nested set in MeSetExifFieldData after one
// level.
bool IsGpsValueTag(MDWord tag) { return (tag >= 0x0001 && tag <= 0x0006) || tag == 0x001C; }

// Length of the bytes a caller gives for a text, up to its first NUL.
MDWord GivenTextLength(const MByte *data, MDWord size) {
  MDWord n = 0;
  while (n < size && data[n] != 0) ++n;
  return n;
}

}  // namespace

MRESULT MeCreateExifInfo(MVoid **record, MDWord kind) {
  if (record == MNull) return QM_ERR_BAD_ARG;
  *record = MNull;
  if (kind == 0) {
    MeExifThumbInfo *thumb = static_cast<MeExifThumbInfo *>(MMemAlloc(MNull, sizeof(MeExifThumbInfo)));
    if (thumb == MNull) return QM_ERR_NO_MEMORY;
    MMemSet(thumb, 0, sizeof(*thumb));
    thumb->xResolution = 300;
    thumb->yResolution = 300;
    thumb->resolutionUnit = 2;
    *record = thumb;
    return QM_OK;
  }
  if (kind != 1) return QM_ERR_NO_MEMORY;
  MeExifInfo *info = static_cast<MeExifInfo *>(MMemAlloc(MNull, sizeof(MeExifInfo)));
  if (info == MNull) return QM_ERR_NO_MEMORY;
  MMemSet(info, 0, sizeof(*info));
  info->kind = 1;
  // Four characters without a NUL fill each of these slots. The defaults leave counts at 0, so
  // they can be read but are not marked as set.
  MMemCpy(info->exifVersion, "0210", 4);
  MMemCpy(info->componentsConfiguration, "0021", 4);
  MMemCpy(info->flashpixVersion, "0100", 4);
  info->colorSpace = 1;
  info->pixelXDimension = 1;
  info->pixelYDimension = 1;
  *record = info;
  return QM_OK;
}

MVoid MeFreeExifInfo(MeExifInfo *info) {
  // A thumbnail record has kind 0 and is left alone: the table's offsets belong to MeExifInfo and
  // would reach past its end.
  if (info == MNull || info->kind != 1) return;
  const ExifTagRow *rows = TagRows();
  for (MLong i = 0; i < ME_EXIF_TAG_COUNT; ++i)
    if (rows[i].slot == kSlotText || rows[i].slot == kSlotIso) MMemFree(MNull, *TextSlot(info, rows[i]));
  MMemFree(MNull, info);
}

MRESULT MeGetExifFieldData(MeExifInfo *info, MDWord tag, MVoid *buffer, MDWord *size) {
  if (info == MNull || size == MNull) return QM_ERR_BAD_ARG;
  MLong index = FindApiRow(tag);
  if (index < 0 || (TagRows()[index].access & kGet) == 0) return QM_ERR_UNSUPPORTED;
  const ExifTagRow &row = TagRows()[index];
  if (row.slot == kSlotText) {
    const MChar *text = TextOf(info, row);
    MDWord length = TextLength(text);
    if (length == 0) {
      *size = 0;
      return QM_OK;
    }
    // A null buffer asks for the size: a text of 3 characters reports 4, with its NUL. When the
    // text is copied, *size is not changed.
    if (buffer == MNull) {
      *size = length + 1;
      return QM_OK;
    }
    if (*size < length + 1) return QM_ERR_BAD_ARG;
    MMemCpy(buffer, text, length + 1);
    return QM_OK;
  }
  if (row.slot == kSlotIso) {
    MDWord count = info->counts[index];
    if (count > 2) return QM_ERR_BAD_ARG;
    if (info->isoSpeedRatings == MNull || count == 0) {
      *size = 0;
      return QM_OK;
    }
    if (buffer == MNull) {
      *size = 2 * count;
      return QM_OK;
    }
    if (2 * count > *size) return QM_ERR_BAD_ARG;
    MMemCpy(buffer, info->isoSpeedRatings, 2 * count);
    return QM_OK;
  }
  if (buffer == MNull) {
    *size = row.width;
    return QM_OK;
  }
  // A fixed slot needs its exact width, where texts and ISO values also accept a larger buffer.
  if (*size != row.width) return QM_ERR_BAD_ARG;
  MMemCpy(buffer, SlotOf(info, row), row.width);
  return QM_OK;
}

MRESULT MeSetExifFieldData(MeExifInfo *info, MDWord tag, const MVoid *data, MLong size) {
  if (info == MNull) return QM_ERR_BAD_ARG;
  MLong index = FindApiRow(tag);
  if (index < 0 || (TagRows()[index].access & kSet) == 0) return QM_ERR_UNSUPPORTED;
  const ExifTagRow &row = TagRows()[index];
  const MByte *bytes = static_cast<const MByte *>(data);
  bool storesValue = bytes != MNull && size > 0;
  if (row.slot == kSlotText || row.slot == kSlotIso) {
    // Counts are 16-bit: a text or array they cannot count is refused.
    MDWord n = storesValue ? static_cast<MDWord>(size) : 0;
    // Only the bytes before the first NUL count, so a 70000-byte buffer whose text ends after 10
    // passes.
    if (row.slot == kSlotText && GivenTextLength(bytes, n) > 0xFFFF) return QM_ERR_UNSUPPORTED;
    // 131071 bytes make 65535 values and pass; 131072 make one too many.
    if (row.slot == kSlotIso && n / 2 > 0xFFFF) return QM_ERR_UNSUPPORTED;
  } else if (!storesValue || size != row.width) {
    return QM_ERR_BAD_ARG;
  }
  // A first GPS value brings the GPS version with it. This runs before the value is stored, so the
  // version stays even if the copy below fails.
  if (storesValue && IsGpsValueTag(tag) && info->counts[FindApiRow(0x0000)] == 0) {
    static const MByte kVersion[4] = {2, 2, 0, 0};
    MeSetExifFieldData(info, 0x0000, kVersion, 4);
  }
  if (row.slot == kSlotText || row.slot == kSlotIso) {
    MChar **slot = TextSlot(info, row);
    if (storesValue) {
      if (!ReplaceOwnedBytes(slot, bytes, static_cast<MDWord>(size))) return QM_ERR_NO_MEMORY;
    } else {
      MMemFree(MNull, *slot);
      *slot = MNull;
    }
    // The array carries no length of its own, so its count is fixed here; 5 bytes count as 2
    // values.
    if (row.slot == kSlotIso) {
      info->counts[index] = static_cast<MWord>(storesValue ? size / 2 : 0);
      return QM_OK;
    }
  } else {
    MMemCpy(SlotOf(info, row), bytes, row.width);
  }
  return MeUpdateTagLength(info, tag);
}

MRESULT MeUpdateTagLength(MeExifInfo *info, MDWord tag) {
  if (info == MNull) return QM_ERR_BAD_ARG;
  MLong index = FindApiRow(tag);
  if (index < 0 || (TagRows()[index].access & kSet) == 0) return QM_ERR_UNSUPPORTED;
  const ExifTagRow &row = TagRows()[index];
  MWord &count = info->counts[index];
  if (row.slot == kSlotText)
    count = static_cast<MWord>(TextLength(TextOf(info, row)));
  else if (row.slot == kSlotIso)
    ;  // keeps the number of values its set stored
  else if (tag == 0x0000)
    count = 4;
  else if (tag == 0x0002 || tag == 0x0004)
    count = 3;
  else if (row.slot == kSlotWords)
    count = 2;
  else
    count = 1;
  return QM_OK;
}

MRESULT MeUpdateTagLengthAll(MeExifInfo *info) {
  if (info == MNull) return QM_ERR_BAD_ARG;
  const ExifTagRow *rows = TagRows();
  // Fixed slots get a non-zero count whatever they hold, so a settable field left at zero is
  // marked as set too.
  for (MLong i = 0; i < ME_EXIF_TAG_COUNT; ++i)
    if ((rows[i].access & kSet) != 0) MeUpdateTagLength(info, rows[i].apiTag);
  return QM_OK;
}

MBool bExistGps(const MeExifInfo *info) {
  if (info == MNull) return MFalse;
  for (MDWord tag = 0x0000; tag <= 0x0006; ++tag)
    if (info->counts[FindApiRow(tag)] != 0) return MTrue;
  return MFalse;
}

MBool bExistInteroperabilty(const MeExifInfo *info) {
  if (info == MNull) return MFalse;
  // Either the index text or the directory pointer 0xA005 is enough.
  return info->counts[FindApiRow(ME_TAG_INTEROPERABILITY_INDEX)] != 0 ||
                 info->counts[FindFileRow(kIfdExif, 0xA005)] != 0
             ? MTrue
             : MFalse;
}
