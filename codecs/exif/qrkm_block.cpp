// The "QRKM" maker-data block: a 16-byte header ("QRKM", header size 16,
// version 0x0101, entry count, 0), 12-byte entries (tag, 0, length, offset
// from the block's start) and the data, all little-endian; in a file it is
// followed by a 20-byte trailer (the header again and the bytes from the
// block's start to the file's end).
#include "codecs/exif/exif_bytes.h"
#include "codecs/exif/jpeg_file_io.h"
#include "codecs/exif/trailing_blocks.h"
#include "qmexif.h"
#include "qmmem.h"

using namespace qmexif;

namespace {

constexpr MWord kVersion = 0x0101;
constexpr MDWord kEntry = 12;
constexpr MDWord kMinTotal = ME_QRKM_HEADER + ME_QRKM_TRAILER;  // a block of its header alone
constexpr MLong kZeroBuffer = 16384;

bool IsHeader(const MByte *h) { return MMemCmp(h, "QRKM", 4) == 0 && ReadU16LE(h + 4) == ME_QRKM_HEADER; }

// The item of a tag: its data and length slots (null for other tags).
MByte **ItemData(MeQRKMInfo *info, MDWord tag, MDWord **length) {
  if (tag == MEQRKM_TAG_1) {
    *length = &info->length1001;
    return &info->data1001;
  }
  if (tag == MEQRKM_TAG_2) {
    *length = &info->length1002;
    return &info->data1002;
  }
  return MNull;
}

// Replaces an item by a copy of the bytes (false when out of memory: the
// old item stays).
bool CopyItem(MByte **data, MDWord *length, const MByte *bytes, MDWord n) {
  MByte *copy = static_cast<MByte *>(MMemAlloc(MNull, n));
  if (copy == MNull) return false;
  MMemCpy(copy, bytes, n);
  if (*data != MNull) MMemFree(MNull, *data);
  *data = copy;
  *length = n;
  return true;
}

bool Counted(const MByte *data, MDWord length) { return data != MNull && length != 0; }
bool Stored(const MByte *data, MDWord length) { return data != MNull && length > 4; }

}  // namespace

MRESULT MeCreateQRKMInfo(MeQRKMInfo **info, const MByte *block, MLong blockSize) {
  if (info == MNull) return QM_ERR_BAD_ARG;
  *info = MNull;
  MeQRKMInfo *r = static_cast<MeQRKMInfo *>(MMemAlloc(MNull, sizeof(MeQRKMInfo)));
  if (r == MNull) return QM_ERR_NO_MEMORY;
  MMemSet(r, 0, sizeof(*r));
  *info = r;
  if (block == MNull || blockSize <= static_cast<MLong>(ME_QRKM_HEADER)) return QM_OK;
  if (!IsHeader(block)) return QM_ERR_BAD_ARG;
  if (ReadU16LE(block + 6) != kVersion) return QM_OK;
  const MInt64 size = blockSize;
  const MDWord count = ReadU16LE(block + 8);
  if (ME_QRKM_HEADER + static_cast<MInt64>(kEntry) * count > size) return QM_ERR_BAD_ARG;
  for (MDWord i = 0; i < count; ++i) {
    const MByte *e = block + ME_QRKM_HEADER + kEntry * i;
    MDWord *length = MNull;
    MByte **data = ItemData(r, ReadU16LE(e), &length);
    MDWord n = ReadU32LE(e + 4), at = ReadU32LE(e + 8);
    if (data == MNull || n <= 4) continue;
    if (static_cast<MInt64>(at) + n > size) return QM_ERR_BAD_ARG;
    if (!CopyItem(data, length, block + at, n)) return QM_ERR_NO_MEMORY;
  }
  return QM_OK;
}

MRESULT MeDestoryQRKMInfo(MeQRKMInfo *info) {
  if (info == MNull) return QM_OK;
  if (info->data1001 != MNull) MMemFree(MNull, info->data1001);
  if (info->data1002 != MNull) MMemFree(MNull, info->data1002);
  MMemFree(MNull, info);
  return QM_OK;
}

MRESULT MeSetQRKMFieldData(MeQRKMInfo *info, MDWord tag, const MByte *data, MLong length) {
  if (info == MNull) return QM_ERR_BAD_ARG;
  MDWord *itemLength = MNull;
  MByte **item = ItemData(info, tag, &itemLength);
  if (item == MNull) return QM_OK;
  if (data != MNull && length > 0)
    return CopyItem(item, itemLength, data, static_cast<MDWord>(length)) ? QM_OK : QM_ERR_NO_MEMORY;
  if (*item != MNull) MMemFree(MNull, *item);
  *item = MNull;  // the length is left as it was
  return QM_OK;
}

MRESULT MeGetQRKMFieldData(MeQRKMInfo *info, MDWord tag, MByte *buffer, MDWord *length) {
  if (info == MNull) return QM_ERR_BAD_ARG;
  MDWord *itemLength = MNull;
  MByte **item = ItemData(info, tag, &itemLength);
  if (item == MNull) return QM_OK;
  // A released item has no bytes, whatever its length field still says.
  const MDWord n = *item != MNull ? *itemLength : 0;
  if (buffer == MNull) {
    if (length != MNull) *length = n;
    return QM_OK;
  }
  if (length == MNull || *length < n) return QM_ERR_BAD_ARG;
  if (n > 0) MMemCpy(buffer, *item, n);
  if (tag == MEQRKM_TAG_1) *length = n;
  return QM_OK;
}

MRESULT MeMakeQRKMData(const MeQRKMInfo *info, MByte **block, MLong *size) {
  if (block != MNull) *block = MNull;
  if (info == MNull || block == MNull || size == MNull) return QM_ERR_BAD_ARG;
  const MByte *data[2] = {info->data1001, info->data1002};
  const MDWord lengths[2] = {info->length1001, info->length1002};
  const MWord tags[2] = {MEQRKM_TAG_1, MEQRKM_TAG_2};
  MDWord count = 0;
  MInt64 dataBytes = 0;
  for (int i = 0; i < 2; ++i) {
    if (Counted(data[i], lengths[i])) ++count;
    if (Stored(data[i], lengths[i])) dataBytes += lengths[i];
  }
  const MInt64 total = ME_QRKM_HEADER + static_cast<MInt64>(kEntry) * count + dataBytes;
  if (total > 0x7FFFFFFF - static_cast<MInt64>(ME_QRKM_TRAILER)) return QM_ERR_UNSUPPORTED;
  MByte *out = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(total)));
  if (out == MNull) return QM_ERR_NO_MEMORY;
  MMemSet(out, 0, static_cast<MDWord>(total));
  MMemCpy(out, "QRKM", 4);
  PutU16LE(out + 4, ME_QRKM_HEADER);
  PutU16LE(out + 6, kVersion);
  PutU32LE(out + 8, count & 0xFFFF);
  // An item of 1 to 4 bytes is counted but its table slot stays zero.
  MDWord slot = 0, at = ME_QRKM_HEADER + kEntry * count;
  for (int i = 0; i < 2; ++i) {
    if (!Stored(data[i], lengths[i])) continue;
    MByte *e = out + ME_QRKM_HEADER + kEntry * slot++;
    PutU16LE(e, tags[i]);
    PutU32LE(e + 4, lengths[i]);
    PutU32LE(e + 8, at);
    MMemCpy(out + at, data[i], lengths[i]);
    at += lengths[i];
  }
  *block = out;
  *size = static_cast<MLong>(total);
  return QM_OK;
}

MRESULT sGotoEOISegment(HMSTREAM stream, MLong *position) {
  if (stream == MNull || position == MNull) return QM_ERR_BAD_ARG;
  const MLong size = MStreamGetSize(stream);
  *position = size;
  MByte t[ME_QRKM_TRAILER], h[ME_QRKM_HEADER];
  if (size <= static_cast<MLong>(ME_QRKM_TRAILER) || !ReadTail(stream, size, t, ME_QRKM_TRAILER) || !IsHeader(t))
    return QM_ERR_UNSUPPORTED;
  const MDWord total = ReadU32LE(t + ME_QRKM_HEADER);
  // The block's start must lie inside the file and repeat the trailer's
  // header: a file that only ends in similar bytes has no block.
  if (total < kMinTotal || static_cast<MInt64>(total) >= size) return QM_ERR_UNSUPPORTED;
  const MLong start = size - static_cast<MLong>(total);
  if (MStreamSeek(stream, STREAM_BEGIN, start) != 0 || MStreamRead(stream, h, ME_QRKM_HEADER) != ME_QRKM_HEADER ||
      MMemCmp(h, t, ME_QRKM_HEADER) != 0)
    return QM_ERR_UNSUPPORTED;
  *position = start;
  return QM_OK;
}

MRESULT MeAddedQRKMTOStream(HMSTREAM stream, const MByte *block, MLong size) {
  if (stream == MNull || block == MNull || size <= static_cast<MLong>(ME_QRKM_HEADER)) return QM_ERR_BAD_ARG;
  const MLong fileSize = MStreamGetSize(stream);
  if (fileSize < 0) return QM_ERR_SEEK;
  MDWord extTotal = 0;
  // An extended block must stay last, or it could no longer be found.
  if (EndsInExtBlock(stream, fileSize, &extTotal)) return QM_ERR_BAD_ARG;
  MLong at = fileSize;
  sGotoEOISegment(stream, &at);
  const MInt64 rest = static_cast<MInt64>(fileSize) - at - size;
  const MInt64 padding = rest < ME_QRKM_TRAILER ? 0 : rest - ME_QRKM_TRAILER;
  const MInt64 total = rest < ME_QRKM_TRAILER ? static_cast<MInt64>(size) + ME_QRKM_TRAILER : size + rest;
  if (at + total > 0x7FFFFFFF) return QM_ERR_UNSUPPORTED;
  MByte *zeros = MNull;
  if (padding > 0) {
    zeros = static_cast<MByte *>(MMemAlloc(MNull, kZeroBuffer));
    if (zeros == MNull) return QM_ERR_NO_MEMORY;
  }
  MByte trailer[ME_QRKM_TRAILER];
  MMemCpy(trailer, block, ME_QRKM_HEADER);
  PutU32LE(trailer + ME_QRKM_HEADER, static_cast<MDWord>(total));
  MRESULT st = WriteAt(stream, at, block, size);
  if (st == QM_OK) st = WriteRepeated(stream, 0, padding, zeros, kZeroBuffer);
  if (st == QM_OK && MStreamWrite(stream, trailer, ME_QRKM_TRAILER) != static_cast<MLong>(ME_QRKM_TRAILER))
    st = QM_ERR_WRITE;
  if (zeros != MNull) MMemFree(MNull, zeros);
  return st == QM_OK ? FinishWrites(stream) : st;
}

MRESULT MeReadQRKMFormStream(HMSTREAM stream, MByte **block, MLong *size) {
  if (block == MNull || size == MNull) return QM_ERR_BAD_ARG;
  MLong start = 0;
  if (stream == MNull || *block == MNull) {
    MRESULT st = sGotoEOISegment(stream, &start);
    if (st != QM_OK) return st;
  }
  *block = MNull;
  *size = 0;
  const MLong fileSize = MStreamGetSize(stream);
  MByte h[ME_QRKM_HEADER];
  if (MStreamSeek(stream, STREAM_BEGIN, start) != 0) return QM_ERR_SEEK;
  if (MStreamRead(stream, h, ME_QRKM_HEADER) != ME_QRKM_HEADER) return QM_ERR_READ;
  if (!IsHeader(h)) return QM_ERR_BAD_ARG;
  MInt64 total = ME_QRKM_HEADER;
  const MDWord count = ReadU16LE(h + 8);
  if (ReadU16LE(h + 6) == kVersion && count != 0) {
    const MInt64 table = static_cast<MInt64>(kEntry) * count;
    if (start + ME_QRKM_HEADER + table > fileSize) return QM_ERR_READ;
    MByte e[kEntry];
    for (MDWord i = 0; i < count; ++i) {
      if (MStreamRead(stream, e, kEntry) != static_cast<MLong>(kEntry)) return QM_ERR_READ;
      total += kEntry + static_cast<MInt64>(ReadU32LE(e + 4));
    }
  }
  // A total beyond the file's end could never be read: refused before any
  // allocation of that size.
  if (start + total > fileSize) return QM_ERR_READ;
  MByte *out = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(total)));
  if (out == MNull) return QM_ERR_NO_MEMORY;
  if (MStreamSeek(stream, STREAM_BEGIN, start) != 0 ||
      MStreamRead(stream, out, static_cast<MLong>(total)) != static_cast<MLong>(total)) {
    MMemFree(MNull, out);
    return QM_ERR_READ;
  }
  *block = out;
  *size = static_cast<MLong>(total);
  return QM_OK;
}
