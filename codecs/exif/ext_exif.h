// The extended trailing block: opaque data placed after a JPEG file's EOI,
// ending in a 12-byte trailer (the number little-endian, the version bytes
// reversed, "QM", the total L = data length + 10 big-endian, FF EA).
#ifndef CODECS_EXIF_EXT_EXIF_H
#define CODECS_EXIF_EXT_EXIF_H

#include "qmcomdef.h"
#include "qmstream.h"

// Items of the extended record (the data and its length).
#define ME_EXT_DATA 0xFFFF00F9u
#define ME_EXT_LENGTH 0xFFFF00FAu

struct MeExtExifInfo {
  MByte marker[2];   // FF EA
  MByte spare0[2];
  MDWord total;      // L: the data length + 10
  MByte tag[2];      // "QM"
  MByte version[2];  // 1, 0
  MWord number;      // 1
  MByte spare1[2];
  MByte *data;       // owned
  MDWord held;       // bytes the data holds (L - 10 may be set longer)
};

// 0; 2 for a null out pointer; 4 out of memory.
MRESULT MeCreateExtExifInfo(MeExtExifInfo **info);
MVoid MeFreeExtExifInfo(MeExtExifInfo *info);
// ME_EXT_DATA copies the data (L becomes size + 10; null data or a size of
// 0 or less releases it); ME_EXT_LENGTH takes a 32-bit length n (L = n +
// 10; 2 when that wraps, when fewer than 4 bytes are given, or with no
// data). Other ids: 0. 2 for a null record, 4 out of memory.
MRESULT MeSetExtExifFieldData(MeExtExifInfo *info, MDWord id, const MVoid *data, MLong size);
// ME_EXT_DATA: L - 10 bytes (those beyond the data held are zero);
// ME_EXT_LENGTH: L - 10 as a 32-bit number. A null buffer asks for the
// size; 2 when the given size is too small.
MRESULT MeGetExtExifFieldData(MeExtExifInfo *info, MDWord id, MVoid *buffer, MDWord *size);
// The block of L + 2 bytes, freed with MeFreeExifData. 2, 4.
MRESULT MeMakeExtExifData(const MeExtExifInfo *info, MByte **block, MLong *size);
// Writes the block after the file's EOI, or over the extended block the
// file ends in (FF fill first when the old block was longer, so the new
// one ends where it ended). QM_ERR_READ for any other ending (also a QRKM
// trailer or a false FF EA trailer; the file is not touched), 2, 4,
// QM_ERR_SEEK, QM_ERR_WRITE.
MRESULT MeAddExtExifToJpegFile(HMSTREAM stream, const MByte *block, MLong size);
// Reads the extended block the stream ends in into a new record (null on
// failure): QM_ERR_READ without one, 4, QM_ERR_SEEK.
MRESULT MeGetExtExifInfo(HMSTREAM stream, MeExtExifInfo **info);

#endif  // CODECS_EXIF_EXT_EXIF_H
