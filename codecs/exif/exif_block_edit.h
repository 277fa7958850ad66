// Edits of an EXIF block in memory (a run of whole JPEG segments, an APP1
// "Exif" first in the writer's blocks): the frame size in the Exif
// directory, the thumbnail of IFD1, and the removal of an APP0 segment.
#ifndef CODECS_EXIF_EXIF_BLOCK_EDIT_H
#define CODECS_EXIF_EXIF_BLOCK_EDIT_H

#include "qmcomdef.h"

// Writes width and height into PixelXDimension (0xA002) and PixelYDimension
// (0xA003) of the first APP1's Exif directory, each in its entry's own type
// (SHORT or LONG) and the block's byte order. Anything missing or outside
// the block leaves the block as it was.
MVoid MeReplaceImageSize(MByte *block, MLong blockLength, MLong width, MLong height);

// Replaces the thumbnail of IFD1 in the first APP1: a new block on the
// process heap holds the old one up to the old thumbnail, the new thumbnail
// and the segments that followed the APP1; the old block is freed. 0 (also
// without an APP1, IFD1 or thumbnail entries: the block stays); 2 for bad
// arguments; 3 for a malformed block or an APP1 that would outgrow its
// 16-bit length; 4 out of memory (the block stays).
MRESULT MeReplaceThumbnailInExif(MByte **block, MLong *blockLength, const MByte *thumbnail, MLong thumbnailSize);

// Cuts the first APP0 segment out of the block; the new length (the old one
// when there is none).
MLong _RemoveE0Tag(MByte *block, MLong blockLength);

namespace qmexif {

// The segments of a block: their number, the offset of the first APP1 (-1
// without one), and whether they fill the block exactly.
struct BlockShape {
  MDWord segments;
  MLong firstApp1;
  bool whole;
};
BlockShape MeasureBlock(const MByte *block, MDWord length);

}  // namespace qmexif

#endif  // CODECS_EXIF_EXIF_BLOCK_EDIT_H
