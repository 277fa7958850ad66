// The EXIF block writer: an information record becomes one JPEG APP1
// segment in little-endian TIFF form, optionally with a JPEG thumbnail in
// IFD1 and followed by APP2 "FPXR" segments carrying extra data.
#ifndef CODECS_EXIF_EXIF_WRITER_H
#define CODECS_EXIF_EXIF_WRITER_H

#include "codecs/exif/exif_info.h"
#include "qmexif.h"  // MeFreeExifData

// Extra data per APP2 segment of the writer, and its 17-byte header.
#define ME_FPXR_PIECE 65518
#define ME_FPXR_HEADER 17

// 0; 2 for a null record or outputs; 3 when the APP1 part would not fit its
// 16-bit length field (or the block its 32-bit size); 4 when the block
// cannot be allocated. The block is freed with MeFreeExifData.
MRESULT _MakeExif1EX(const MeExifInfo *info, const MByte *thumbnail, MLong thumbnailSize, const MByte *extra,
                     MLong extraSize, MByte **block, MLong *blockSize);
MRESULT _MakeExif1(const MeExifInfo *info, const MByte *thumbnail, MLong thumbnailSize, MByte **block,
                   MLong *blockSize);
MRESULT MeMakeExifDataEx(const MeExifInfo *info, const MByte *thumbnail, MLong thumbnailSize, MByte **block,
                         MLong *blockSize);
// A non-zero placeholder flag writes a 10-byte zero thumbnail so that IFD1
// exists and the thumbnail can later be replaced in the block.
MRESULT MeMakeExifData(const MeExifInfo *info, MBool placeholderThumbnail, MByte **block, MLong *blockSize);
MRESULT MeMakeExifDataWithExternStream(const MeExifInfo *info, const MByte *thumbnail, MLong thumbnailSize,
                                       const MByte *extra, MLong extraSize, MByte **block, MLong *blockSize);

#endif  // CODECS_EXIF_EXIF_WRITER_H
