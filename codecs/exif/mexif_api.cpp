// The MExif_ handle: it keeps what one EXIF block is made of (the tag
// record, a thumbnail, APP2 data, the extended record) and the blocks it
// has built, checks arguments and hands the format work to the Me layer.
#include "codecs/exif/exif_reader.h"
#include "codecs/exif/exif_segments.h"
#include "codecs/exif/exif_writer.h"
#include "codecs/exif/ext_exif.h"
#include "codecs/exif/jpeg_surgery.h"
#include "qmexif.h"
#include "qmmem.h"

// Keeps the parts of one EXIF block on a handle and has blocks built from them on request. The
// parts come from a stream through the Init calls or singly through MExif_SetFieldData, and
// MExif_GetFieldData reads them back. A Lock call passes them to the Me layer and stores the built
// block, which belongs to the handle until the matching UnLock, the next Lock of its kind or
// MExif_Destroy. The Add calls put a finished block into a file and need no handle.
struct MExifRecord {
  MHandle memory;  // the record itself lives on it; everything else on the process heap
  MeExifInfo *info;
  MeExtExifInfo *ext;
  MByte *thumbnail;
  MLong thumbnailSize;
  // Both stay 0 for a thumbnail read from a stream whose frame size could not be found; the bytes
  // are kept all the same.
  MDWord thumbnailWidth;
  MDWord thumbnailHeight;
  MByte *app2;
  MLong app2Size;
  MByte *locked;
  MByte *lockedExt;
};

namespace {

// The bound itself is refused, so 65535 bytes is the longest thumbnail a caller can set.
constexpr MLong kMaxThumbnail = 65536;

MByte *CopyOf(const MVoid *data, MLong size) {
  MByte *p = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(size)));
  if (p != MNull) MMemCpy(p, data, static_cast<MDWord>(size));
  return p;
}

// Takes the field's address so that it ends up null: a second release, or a later MExif_UnInit,
// then finds nothing to free.
void Release(MByte **p) {
  if (*p != MNull) MMemFree(MNull, *p);
  *p = MNull;
}

void ReleaseThumbnail(MExifRecord *h) {
  Release(&h->thumbnail);
  h->thumbnailSize = 0;
  h->thumbnailWidth = h->thumbnailHeight = 0;
}

// Reads a thumbnail's frame size over a memory stream on its bytes: 0, 4
// without a memory stream, or the frame reader's status.
MRESULT ThumbnailSize(const MByte *data, MLong size, MDWord *width, MDWord *height) {
  HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<MByte *>(data), size);
  if (s == MNull) return QM_ERR_NO_MEMORY;
  MLong w = 0, h = 0;
  MRESULT st = _GetInfoFromJpegStream(s, &w, &h, MNull, MNull);
  MStreamClose(s);
  *width = st == QM_OK ? static_cast<MDWord>(w) : 0;
  *height = st == QM_OK ? static_cast<MDWord>(h) : 0;
  return st;
}

// Get of a byte item held by the handle (thumbnail, APP2 data).
MRESULT GetBytes(const MByte *item, MLong length, MVoid *buffer, MDWord *size) {
  // A missing item counts as 0 bytes: asking for its size succeeds with 0, while asking for its
  // data is refused below.
  MDWord n = item != MNull && length > 0 ? static_cast<MDWord>(length) : 0;
  if (buffer == MNull) {
    *size = n;
    return QM_OK;
  }
  // On entry the size is the buffer's capacity, on return the bytes copied: a 60-byte item in a
  // 100-byte buffer gives 60.
  if (n == 0 || *size < n) return QM_ERR_BAD_ARG;
  MMemCpy(buffer, item, n);
  *size = n;
  return QM_OK;
}

// Get of a fixed-size item of 32-bit words.
MRESULT GetWords(const MDWord *words, MDWord count, MVoid *buffer, MDWord *size) {
  if (buffer == MNull) {
    *size = 4 * count;
    return QM_OK;
  }
  // Unlike GetBytes, the size must match exactly: two words need 8, and a larger buffer is refused
  // too.
  if (*size != 4 * count) return QM_ERR_BAD_ARG;
  MMemCpy(buffer, words, 4 * count);
  return QM_OK;
}

// Stores a newly built block in a lock field, releasing the one before.
void Lock(MByte **field, MByte *block, MLong size, MByte **outBlock, MLong *outSize) {
  // The pointer handed out by the previous lock of this kind dies here, so a caller must be done
  // with that block before locking again.
  MeFreeExifData(*field);
  *field = block;
  *outBlock = block;
  *outSize = size;
}

bool BadAddArguments(HMSTREAM stream, const MByte *block, MLong length) {
  return stream == MNull || block == MNull || length <= 0;
}

}  // namespace

MRESULT MExif_Create(MHandle memory, MExifHandle *handle) {
  if (handle == MNull) return QM_ERR_BAD_ARG;
  MExifRecord *h = static_cast<MExifRecord *>(MMemAlloc(memory, sizeof(MExifRecord)));
  if (h == MNull) return QM_ERR_NO_MEMORY;
  // The zero fill matters: MExif_UnInit and the unlock calls free whatever pointers the record
  // holds.
  MMemSet(h, 0, sizeof(*h));
  h->memory = memory;
  *handle = h;
  return QM_OK;
}

// The record goes last, since the calls before it still read its fields, and it goes back to the
// memory handle it was allocated from.
MRESULT MExif_Destroy(MExifHandle handle) {
  if (handle == MNull) return QM_OK;
  MExif_UnInit(handle);
  MExif_UnLockExifData(handle);
  MExif_UnLockExtExifData(handle);
  MMemFree(handle->memory, handle);
  return QM_OK;
}

MRESULT MExif_UnInit(MExifHandle handle) {
  if (handle == MNull) return QM_ERR_BAD_ARG;
  MeFreeExifInfo(handle->info);
  handle->info = MNull;
  MeFreeExtExifInfo(handle->ext);
  handle->ext = MNull;
  ReleaseThumbnail(handle);
  Release(&handle->app2);
  handle->app2Size = 0;
  // Locked blocks stay: the host may still be writing one into a file.
  return QM_OK;
}

MRESULT MExif_InitBlank(MExifHandle handle) {
  if (handle == MNull) return QM_ERR_BAD_ARG;
  // An existing record is kept, not blanked, which lets MExif_SetFieldData call this before every
  // item.
  if (handle->info != MNull) return QM_OK;
  MVoid *record = MNull;
  MRESULT st = MeCreateExifInfo(&record, 1);
  if (st == QM_OK) handle->info = static_cast<MeExifInfo *>(record);
  return st;
}

// Replaces everything but the locked blocks. A stream without EXIF still gives QM_OK, so a caller
// learns from MEXIF_ITEM_HAS_INFO whether a record was found.
MRESULT MExif_InitFromStream(MExifHandle handle, HMSTREAM stream) {
  if (handle == MNull || stream == MNull) return QM_ERR_BAD_ARG;
  MExif_UnInit(handle);
  const MLong entry = MStreamTell(stream);
  MeGetExifInfo(stream, &handle->info, 1);  // a stream without EXIF leaves no record
  bool failed = false;
  MByte *thumb = MNull;
  MLong n = 0;
  if (MeGetThumbnailData(stream, &thumb, &n) == QM_OK && n > 0) {
    // The handle keeps its own copy because Release frees with MMemFree, while the reader's buffer
    // has to go back through MeFreeThumbnailData.
    handle->thumbnail = CopyOf(thumb, n);
    failed = handle->thumbnail == MNull;
    if (!failed) {
      handle->thumbnailSize = n;
      MRESULT st = ThumbnailSize(handle->thumbnail, n, &handle->thumbnailWidth, &handle->thumbnailHeight);
      // Only lack of memory counts as a failure here. A thumbnail with an unreadable frame header
      // is kept, with size 0 by 0.
      failed = st == QM_ERR_NO_MEMORY;
    }
  }
  MeFreeThumbnailData(thumb);
  MByte *data = MNull;
  if (!failed && MeGetExternStreamData(stream, &data, &n) == QM_OK && n > 0) {
    handle->app2 = CopyOf(data, n);
    failed = handle->app2 == MNull;
    if (!failed) handle->app2Size = n;
  }
  MeFreeExifData(data);
  // All or nothing: a failed copy also drops the record and items already read.
  if (failed) MExif_UnInit(handle);
  // A negative position means that the tell failed, so there is no place to go back to.
  if (entry >= 0) MStreamSeek(stream, STREAM_BEGIN, entry);
  return QM_OK;
}

MRESULT MExif_InitExtExifFromStream(MExifHandle handle, HMSTREAM stream) {
  if (handle == MNull || stream == MNull) return QM_ERR_BAD_ARG;
  // This also drops the tag record, thumbnail and APP2 data, so a handle cannot be filled from
  // streams by both Init calls in turn.
  MExif_UnInit(handle);
  return MeGetExtExifInfo(stream, &handle->ext);
}

MRESULT MExif_GetFieldData(MExifHandle handle, MDWord id, MVoid *buffer, MDWord *size) {
  if (handle == MNull || size == MNull) return QM_ERR_BAD_ARG;
  switch (id) {
    case MEXIF_ITEM_HAS_INFO: {
      const MDWord present = handle->info != MNull ? 1 : 0;
      return GetWords(&present, 1, buffer, size);
    }
    case MEXIF_ITEM_THUMB_SIZE: {
      const MDWord dims[2] = {handle->thumbnailWidth, handle->thumbnailHeight};
      return GetWords(dims, 2, buffer, size);
    }
    case MEXIF_ITEM_THUMBNAIL: return GetBytes(handle->thumbnail, handle->thumbnailSize, buffer, size);
    case MEXIF_ITEM_APP2_DATA:
    case MEXIF_ITEM_SET_APP2_DATA: return GetBytes(handle->app2, handle->app2Size, buffer, size);
    case MEXIF_ITEM_EXT_DATA:
    case MEXIF_ITEM_EXT_LENGTH:
      // Without an extended record the answer is QM_ERR_BAD_ARG, whereas a tag asked for without a
      // tag record gives QM_ERR_STATE.
      if (handle->ext == MNull) return QM_ERR_BAD_ARG;
      return MeGetExtExifFieldData(handle->ext, id, buffer, size);
    default:
      if (handle->info == MNull) return QM_ERR_STATE;
      return MeGetExifFieldData(handle->info, id, buffer, size);
  }
}

MRESULT MExif_SetFieldData(MExifHandle handle, MDWord id, const MVoid *data, MLong size) {
  if (handle == MNull || data == MNull || size <= 0) return QM_ERR_BAD_ARG;
  // Both records are created before the id is looked at. Even an id refused below therefore leaves
  // them behind, and MEXIF_ITEM_HAS_INFO then reads 1.
  MRESULT st = MExif_InitBlank(handle);
  if (st != QM_OK) return st;
  if (handle->ext == MNull && (st = MeCreateExtExifInfo(&handle->ext)) != QM_OK) return st;
  switch (id) {
    case MEXIF_ITEM_HAS_INFO:
    case MEXIF_ITEM_THUMB_SIZE:
    case MEXIF_ITEM_APP2_DATA: return QM_ERR_UNSUPPORTED;
    case MEXIF_ITEM_THUMBNAIL: {
      if (size >= kMaxThumbnail) return QM_ERR_BAD_ARG;
      // The old thumbnail goes before the new one is checked, so a refused one leaves the handle
      // with none.
      ReleaseThumbnail(handle);
      MDWord w = 0, h = 0;
      st = ThumbnailSize(static_cast<const MByte *>(data), size, &w, &h);
      // Stricter than reading from a stream: a thumbnail whose frame size cannot be read is
      // refused.
      if (st != QM_OK) return st;
      handle->thumbnail = CopyOf(data, size);
      if (handle->thumbnail == MNull) return QM_ERR_NO_MEMORY;
      handle->thumbnailSize = size;
      handle->thumbnailWidth = w;
      handle->thumbnailHeight = h;
      return QM_OK;
    }
    case MEXIF_ITEM_SET_APP2_DATA:
      Release(&handle->app2);
      handle->app2Size = 0;
      handle->app2 = CopyOf(data, size);
      if (handle->app2 == MNull) return QM_ERR_NO_MEMORY;
      handle->app2Size = size;
      return QM_OK;
    case MEXIF_ITEM_EXT_DATA:
    case MEXIF_ITEM_EXT_LENGTH: return MeSetExtExifFieldData(handle->ext, id, data, size);
    default: return MeSetExifFieldData(handle->info, id, data, size);
  }
}

MRESULT MExif_LockExifData(MExifHandle handle, MByte **block, MLong *size) {
  if (handle == MNull || block == MNull || size == MNull) return QM_ERR_BAD_ARG;
  // Having no record is no error: the caller gets a null block of size 0 and must check for it.
  if (handle->info == MNull) {
    *block = MNull;
    *size = 0;
    return QM_OK;
  }
  MByte *out = MNull;
  MLong n = 0;
  MRESULT st;
  // APP2 data decides first, because only this builder takes it; the thumbnail passed along may
  // then be null with size 0.
  if (handle->app2 != MNull)
    st = MeMakeExifDataWithExternStream(handle->info, handle->thumbnail, handle->thumbnailSize, handle->app2,
                                        handle->app2Size, &out, &n);
  else if (handle->thumbnail != MNull)
    st = MeMakeExifDataEx(handle->info, handle->thumbnail, handle->thumbnailSize, &out, &n);
  else
    st = MeMakeExifData(handle->info, 0, &out, &n);
  // Leaving before Lock keeps the previously locked block valid when a build fails.
  if (st != QM_OK) return st;
  Lock(&handle->locked, out, n, block, size);
  return QM_OK;
}

MRESULT MExif_UnLockExifData(MExifHandle handle) {
  if (handle != MNull) {
    MeFreeExifData(handle->locked);
    handle->locked = MNull;
  }
  return QM_OK;
}

MRESULT MExif_LockExtExifData(MExifHandle handle, MByte **block, MLong *size) {
  if (handle == MNull || block == MNull || size == MNull) return QM_ERR_BAD_ARG;
  // As in MExif_LockExifData, nothing to build gives a null block and QM_OK.
  if (handle->ext == MNull) {
    *block = MNull;
    *size = 0;
    return QM_OK;
  }
  MByte *out = MNull;
  MLong n = 0;
  MRESULT st = MeMakeExtExifData(handle->ext, &out, &n);
  if (st != QM_OK) return st;
  Lock(&handle->lockedExt, out, n, block, size);
  return QM_OK;
}

MRESULT MExif_UnLockExtExifData(MExifHandle handle) {
  if (handle != MNull) {
    MeFreeExifData(handle->lockedExt);
    handle->lockedExt = MNull;
  }
  return QM_OK;
}

// A block taken from MExif_LockExifData must stay locked until this returns, as it is read from
// the handle's own memory.
MRESULT MExif_AddExifToJpegFile(HMSTREAM stream, const MByte *block, MLong length) {
  if (BadAddArguments(stream, block, length)) return QM_ERR_BAD_ARG;
  return MeAddExifToJpegFile(stream, block, length);
}

MRESULT MExif_AddExifToReservedSpaceInJpegFile(HMSTREAM stream, const MByte *block, MLong length) {
  if (BadAddArguments(stream, block, length)) return QM_ERR_BAD_ARG;
  return MeAddExifToReservedSpaceInJpegFile(stream, block, length);
}

MRESULT MExif_AddExtExifToJpegFile(HMSTREAM stream, const MByte *block, MLong length) {
  if (BadAddArguments(stream, block, length)) return QM_ERR_BAD_ARG;
  return MeAddExtExifToJpegFile(stream, block, length);
}
