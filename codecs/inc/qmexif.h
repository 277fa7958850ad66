/*
 * qmexif.h - EXIF data of JPEG files: the MExif_ handle that builds an EXIF
 * block and puts it into a saved photo, the blocks that may follow the JPEG
 * data (extended data ending FF EA, "QRKM" maker data) and tagged APP2
 * "FPXR" data segments.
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
#include "qmstream.h"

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

/* ---- The EXIF handle --------------------------------------------------- */

/* Items passed in place of a tag number. */
#define MEXIF_ITEM_HAS_INFO 0xFFFF00F2u        /* get: 4 bytes, 1 with an info record */
#define MEXIF_ITEM_THUMB_SIZE 0xFFFF00F3u      /* get: 8 bytes, width then height */
#define MEXIF_ITEM_THUMBNAIL 0xFFFF00F4u       /* the thumbnail's JPEG stream */
#define MEXIF_ITEM_APP2_DATA 0xFFFF00F6u       /* get: the APP2 data */
#define MEXIF_ITEM_SET_APP2_DATA 0xFFFF00F7u   /* get and set: the APP2 data */
#define MEXIF_ITEM_INTEROP_INDEX 0xFFFF00F8u   /* the text InteroperabilityIndex */
#define MEXIF_ITEM_EXT_DATA 0xFFFF00F9u        /* the extended data */
#define MEXIF_ITEM_EXT_LENGTH 0xFFFF00FAu      /* its length (32 bits) */

typedef struct MExifRecord *MExifHandle;

/* Results: 0; 2 bad argument; 3 unsupported (a file that is not JPEG or has
 * no frame header, an item that cannot be set); 4 out of memory; 5 no
 * information record; QM_ERR_SEEK, QM_ERR_READ, QM_ERR_WRITE (0x1005 to
 * 0x1007) for the stream.
 *
 * After saving a photo:
 *   MExif_Create, MExif_InitBlank, MExif_SetFieldData for each value,
 *   MExif_LockExifData, MExif_AddExifToJpegFile with the block,
 *   MExif_UnLockExifData, MExif_Destroy.
 *
 * The Add functions edit the caller's stream in place (a read-write file or
 * memory stream holding the photo). Every check (the file's segments, the
 * block, memory) is made before the first byte is written, so a refused
 * photo is left byte for byte as it was; a write or seek of the stream
 * itself that fails on the way (a full disk) can leave it extended or
 * partly rewritten, and is reported as QM_ERR_SEEK, QM_ERR_READ or
 * QM_ERR_WRITE. */
QM_API MRESULT MExif_Create(MHandle memory, MExifHandle *handle);
/* Releases everything, also blocks still locked. A null handle: 0. */
QM_API MRESULT MExif_Destroy(MExifHandle handle);
/* Releases the information, thumbnail, APP2 data and extended record; a
 * locked block stays valid until it is unlocked. */
QM_API MRESULT MExif_UnInit(MExifHandle handle);
/* A record of default values (0 at once when the handle has one). */
QM_API MRESULT MExif_InitBlank(MExifHandle handle);
/* The information, thumbnail and APP2 data of a JPEG stream; parts that
 * cannot be read are absent. 0 after the argument check. */
QM_API MRESULT MExif_InitFromStream(MExifHandle handle, HMSTREAM stream);
/* The extended block the stream ends in (the handle is cleared first). */
QM_API MRESULT MExif_InitExtExifFromStream(MExifHandle handle, HMSTREAM stream);
/* A null buffer asks for the size; with a buffer *size is its capacity. */
QM_API MRESULT MExif_GetFieldData(MExifHandle handle, MDWord id, MVoid *buffer, MDWord *size);
QM_API MRESULT MExif_SetFieldData(MExifHandle handle, MDWord id, const MVoid *data, MLong size);
/* The APP1 block of the handle (with its APP2 segments when it holds APP2
 * data), kept by the handle until unlocked; null and 0 without an
 * information record. Locking again releases the block locked before. */
QM_API MRESULT MExif_LockExifData(MExifHandle handle, MByte **block, MLong *size);
QM_API MRESULT MExif_UnLockExifData(MExifHandle handle);
QM_API MRESULT MExif_LockExtExifData(MExifHandle handle, MByte **block, MLong *size);
QM_API MRESULT MExif_UnLockExtExifData(MExifHandle handle);
/* Puts the block in place of the photo's EXIF APP1 and its "FPXR" APP2
 * segments (or of a JFIF APP0 right after SOI, or right after SOI); ICC
 * profiles, XMP and every other segment stay. The block's image size is
 * set to the frame's. */
QM_API MRESULT MExif_AddExifToJpegFile(HMSTREAM stream, const MByte *block, MLong length);
/* The same for a photo whose EXIF APP1 holds reserved room for the block. */
QM_API MRESULT MExif_AddExifToReservedSpaceInJpegFile(HMSTREAM stream, const MByte *block, MLong length);
/* Appends the extended block after the JPEG data (or rewrites the one the
 * file ends in). A file that ends otherwise, also in a QRKM block, is
 * refused with QM_ERR_READ. */
QM_API MRESULT MExif_AddExtExifToJpegFile(HMSTREAM stream, const MByte *block, MLong length);

/* ---- The "QRKM" maker-data block ------------------------------------- */

#define MEQRKM_TAG_1 0x1001
#define MEQRKM_TAG_2 0x1002

/* Two opaque items, owned by the record (on the process heap). */
typedef struct {
  MByte *data1001;
  MDWord length1001;
  MByte *data1002;
  MDWord length1002;
} MeQRKMInfo;

/* A record from a block (null, or 16 bytes or less: an empty record). The
 * record is returned in every case and destroyed by the caller. 0; 2 for a
 * null out pointer, a block that is not "QRKM" or has entries outside it;
 * 4 out of memory. */
QM_API MRESULT MeCreateQRKMInfo(MeQRKMInfo **info, const MByte *block, MLong blockSize);
QM_API MRESULT MeDestoryQRKMInfo(MeQRKMInfo *info);
/* Copies the item (null data or a length of 0 or less releases it); other
 * tags: 0. */
QM_API MRESULT MeSetQRKMFieldData(MeQRKMInfo *info, MDWord tag, const MByte *data, MLong length);
/* A null buffer: *length gets the item's length. With a buffer *length is
 * its capacity (2 when smaller than the item); tag 0x1001 writes the
 * length back. */
QM_API MRESULT MeGetQRKMFieldData(MeQRKMInfo *info, MDWord tag, MByte *buffer, MDWord *length);
/* The block on the process heap, freed with MeFreeExifData. */
QM_API MRESULT MeMakeQRKMData(const MeQRKMInfo *info, MByte **block, MLong *size);
/* Writes the block at the end of a JPEG file, over the QRKM block the file
 * already ends in (the file keeps its size when the new one is not longer).
 * 2 also for a file that ends in an extended block (nothing is written). */
QM_API MRESULT MeAddedQRKMTOStream(HMSTREAM stream, const MByte *block, MLong size);
/* The block the file ends in (pass *block null), freed with
 * MeFreeExifData: 0; 3 without one; 2 for a bad header; 4; QM_ERR_READ. */
QM_API MRESULT MeReadQRKMFormStream(HMSTREAM stream, MByte **block, MLong *size);
/* *position: the start of the QRKM block the stream ends in (0), or the
 * stream's size (3). */
QM_API MRESULT sGotoEOISegment(HMSTREAM stream, MLong *position);

/* Frees a block made by the EXIF functions (null is ignored). */
QM_API MVoid MeFreeExifData(MVoid *block);

QM_EXTERN_C_END

#endif /* QMEXIF_H */
