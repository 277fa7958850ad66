// The extended trailing block: its record, the block maker, the writer and
// the reader.
#include "codecs/exif/ext_exif.h"

#include "codecs/exif/exif_bytes.h"
#include "codecs/exif/exif_writer.h"
#include "codecs/exif/jpeg_file_io.h"
#include "codecs/exif/trailing_blocks.h"
#include "qmmem.h"

using namespace qmexif;

namespace {

// Turns a record of opaque data into a block closed by a fixed trailer, puts such a block at the
// end of a JPEG stream, and reads one back. Data is copied into the record, laid out by
// MeMakeExtExifData and written by MeAddExtExifToJpegFile; MeGetExtExifInfo goes the other way.
// They share total, the L of the trailer, which must not drop below 10 because the data length is
// taken as total minus 10.
constexpr MDWord kTrailerOnly = 10;  // L of a block without data
constexpr MLong kFillBuffer = 32768;

// With 5 data bytes in an otherwise new record the trailer is 01 00 00 01 51 4D 00 00 00 0F FF EA:
// L is 15 and leaves out the two marker bytes.
void PutTrailer(MByte *t, const MeExtExifInfo *info) {
  PutU16LE(t, info->number);
  t[2] = info->version[1];
  t[3] = info->version[0];
  t[4] = info->tag[0];
  t[5] = info->tag[1];
  PutU32BE(t + 6, info->total);
  t[10] = info->marker[0];
  t[11] = info->marker[1];
}

void ReleaseData(MeExtExifInfo *info) {
  if (info->data != MNull) MMemFree(MNull, info->data);
  info->data = MNull;
  info->held = 0;
}

}  // namespace

MRESULT MeCreateExtExifInfo(MeExtExifInfo **info) {
  if (info == MNull) return QM_ERR_BAD_ARG;
  MeExtExifInfo *r = static_cast<MeExtExifInfo *>(MMemAlloc(MNull, sizeof(MeExtExifInfo)));
  if (r == MNull) return QM_ERR_NO_MEMORY;
  MMemSet(r, 0, sizeof(*r));
  r->marker[0] = 0xFF;
  r->marker[1] = 0xEA;
  // An empty record already has a valid L, so total minus 10 gives 0 instead of wrapping.
  r->total = kTrailerOnly;
  r->tag[0] = 'Q';
  r->tag[1] = 'M';
  r->version[0] = 1;
  r->number = 1;
  *info = r;
  return QM_OK;
}

MVoid MeFreeExtExifInfo(MeExtExifInfo *info) {
  if (info == MNull) return;
  ReleaseData(info);
  MMemFree(MNull, info);
}

MRESULT MeSetExtExifFieldData(MeExtExifInfo *info, MDWord id, const MVoid *data, MLong size) {
  if (info == MNull) return QM_ERR_BAD_ARG;
  if (id == ME_EXT_DATA) {
    if (data == MNull || size <= 0) {
      ReleaseData(info);
      return QM_OK;
    }
    // The copy is made before the old data goes, so a failed allocation leaves the record
    // unchanged, and data may point into the record's own buffer.
    MByte *copy = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(size)));
    if (copy == MNull) return QM_ERR_NO_MEMORY;
    MMemCpy(copy, data, static_cast<MDWord>(size));
    ReleaseData(info);
    info->data = copy;
    info->held = static_cast<MDWord>(size);
    info->total = static_cast<MDWord>(size) + kTrailerOnly;
    return QM_OK;
  }
  if (id == ME_EXT_LENGTH) {
    // A length of nothing would leave L below the trailer's own 10 bytes.
    if (data == MNull || size < 4) return QM_ERR_BAD_ARG;
    MDWord n;
    MMemCpy(&n, data, 4);
    // The largest n accepted is 0xFFFFFFF5, which gives an L of 0xFFFFFFFF; one more would wrap to
    // 0.
    if (n > 0xFFFFFFFFu - kTrailerOnly) return QM_ERR_BAD_ARG;
    info->total = n + kTrailerOnly;
    return QM_OK;
  }
  return QM_OK;
}

MRESULT MeGetExtExifFieldData(MeExtExifInfo *info, MDWord id, MVoid *buffer, MDWord *size) {
  if (info == MNull || size == MNull) return QM_ERR_BAD_ARG;
  const MDWord length = info->total - kTrailerOnly;
  if (id == ME_EXT_DATA) {
    if (buffer == MNull) {
      *size = length;
      return QM_OK;
    }
    if (*size < length) return QM_ERR_BAD_ARG;
    // The two lengths can differ either way: with 4 bytes held, a length of 6 gives those 4 and
    // two zeros, a length of 3 gives the first 3.
    MDWord held = info->held < length ? info->held : length;
    if (held > 0) MMemCpy(buffer, info->data, held);
    if (length > held) MMemSet(static_cast<MByte *>(buffer) + held, 0, length - held);
    return QM_OK;
  }
  if (id == ME_EXT_LENGTH) {
    if (buffer == MNull) {
      *size = 4;
      return QM_OK;
    }
    if (*size < 4) return QM_ERR_BAD_ARG;
    MMemCpy(buffer, &length, 4);
    return QM_OK;
  }
  return QM_OK;
}

MRESULT MeMakeExtExifData(const MeExtExifInfo *info, MByte **block, MLong *size) {
  if (block != MNull) *block = MNull;
  if (info == MNull || block == MNull || size == MNull) return QM_ERR_BAD_ARG;
  // L - 10 data bytes and the 12 of the trailer make L + 2. The sum is 64-bit because L may be
  // near 0xFFFFFFFF.
  const MInt64 total = static_cast<MInt64>(info->total) + 2;
  if (info->total < kTrailerOnly || total > 0x7FFFFFFF) return QM_ERR_NO_MEMORY;
  MByte *out = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(total)));
  if (out == MNull) return QM_ERR_NO_MEMORY;
  const MDWord length = info->total - kTrailerOnly;
  // Only the bytes held are copied; a longer length set apart is zero.
  const MDWord held = info->held < length ? info->held : length;
  if (held > 0) MMemCpy(out, info->data, held);
  MMemSet(out + held, 0, length - held);
  PutTrailer(out + length, info);
  *block = out;
  *size = static_cast<MLong>(total);
  return QM_OK;
}

MRESULT MeAddExtExifToJpegFile(HMSTREAM stream, const MByte *block, MLong size) {
  if (stream == MNull || block == MNull || size <= 0) return QM_ERR_BAD_ARG;
  const MLong fileSize = MStreamGetSize(stream);
  MByte end[2];
  if (fileSize < 2 || !ReadTail(stream, fileSize, end, 2)) return QM_ERR_READ;
  MLong at = fileSize;
  MInt64 fill = 0;
  MDWord old = 0;
  if (end[0] == 0xFF && end[1] == 0xEA) {
    if (!EndsInExtBlock(stream, fileSize, &old)) return QM_ERR_READ;
    // The old block takes up the last L + 2 bytes. With an old L of 110 and a new block of 62
    // bytes, writing starts 112 bytes before the end with 50 bytes of fill, and the file keeps its
    // size. A longer block makes fill negative: it starts in the same place and extends the file.
    at = static_cast<MLong>(fileSize - (static_cast<MInt64>(old) + 2));
    fill = static_cast<MInt64>(old) + 2 - size;
  } else if (end[0] != 0xFF || end[1] != 0xD9) {
    return QM_ERR_READ;
  }
  if (static_cast<MInt64>(at) + (fill > 0 ? fill : 0) + size > 0x7FFFFFFF) return QM_ERR_UNSUPPORTED;
  MByte *buffer = MNull;
  MLong bufferSize = kFillBuffer;
  if (fill > 0) {
    buffer = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(bufferSize)));
    if (buffer == MNull) return QM_ERR_NO_MEMORY;
  }
  // Nothing has been written before this point, so the earlier returns leave the file untouched.
  // Fill and block then follow each other from this position.
  MRESULT st = MStreamSeek(stream, STREAM_BEGIN, at) == 0 && MStreamTell(stream) == at ? QM_OK : QM_ERR_SEEK;
  if (st == QM_OK && fill > 0) st = WriteRepeated(stream, 0xFF, fill, buffer, bufferSize);
  if (st == QM_OK && MStreamWrite(stream, block, size) != size) st = QM_ERR_WRITE;
  if (buffer != MNull) MMemFree(MNull, buffer);
  return st == QM_OK ? FinishWrites(stream) : st;
}

MRESULT MeGetExtExifInfo(HMSTREAM stream, MeExtExifInfo **info) {
  if (info != MNull) *info = MNull;
  if (stream == MNull || info == MNull) return QM_ERR_BAD_ARG;
  MeExtExifInfo *r = MNull;
  MRESULT st = MeCreateExtExifInfo(&r);
  if (st != QM_OK) return st;
  const MLong fileSize = MStreamGetSize(stream);
  MByte t[ME_EXT_TRAILER];
  MDWord total = 0;
  if (!EndsInExtBlock(stream, fileSize, &total) || !ReadTail(stream, fileSize, t, ME_EXT_TRAILER)) {
    MeFreeExtExifInfo(r);
    return QM_ERR_READ;
  }
  const MDWord length = total - kTrailerOnly;
  r->marker[0] = t[10];
  r->marker[1] = t[11];
  r->total = total;
  r->tag[0] = t[4];
  r->tag[1] = t[5];
  r->version[0] = t[3];
  r->version[1] = t[2];
  r->number = ReadU16LE(t);
  // Failures from here on fall through to the one release below, which also frees the data.
  if (length > 0) {
    r->data = static_cast<MByte *>(MMemAlloc(MNull, length));
    if (r->data == MNull) st = QM_ERR_NO_MEMORY;
    if (st == QM_OK && MStreamSeek(stream, STREAM_BEGIN, static_cast<MLong>(fileSize - (static_cast<MInt64>(total) + 2))) != 0)
      st = QM_ERR_SEEK;
    if (st == QM_OK && MStreamRead(stream, r->data, static_cast<MLong>(length)) != static_cast<MLong>(length))
      st = QM_ERR_READ;
    r->held = length;
  }
  if (st != QM_OK) {
    MeFreeExtExifInfo(r);
    return st;
  }
  *info = r;
  return QM_OK;
}
