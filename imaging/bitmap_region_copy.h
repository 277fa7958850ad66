// bitmap_region_copy.h - copies a region of a bitmap, or of a stack of
// equal horizontal bands forming one picture, into caller planes.
#ifndef QM_IMAGING_BITMAP_REGION_COPY_H
#define QM_IMAGING_BITMAP_REGION_COPY_H

#include "qmdisplay.h"

namespace qmcomp {

struct RegionLayout {
  MDWord hFactor, vFactor;  // chroma factors
  MDWord bits;              // bits per pixel of plane 0
  MDWord planes;            // 1 or 3
};

// Region {left, top, right, bottom} (right and bottom exclusive, inside the
// picture). bands: the bitmaps stacked top to bottom (bandCount >= 1, all of
// the picture's width and format and of equal height). Each row moves
// ((bits x width + 31) / 32) x 4 bytes, cut where the source row or the
// destination pitch ends. A chroma row moves ((bits x (width / h) + 31) / 32)
// x 4 bytes from one bitmap, (plane-0 row bytes) / h from bands.
MVoid CopyRegion(const MBITMAP *bands, MLong bandCount, bool bandMode, MLong pictureHeight, const MLong region[4],
                 const RegionLayout &layout, MByte *const planes[3], const MLong pitches[3]);

// Whether the bands may stand for a picture of the given width, height and
// format: same width and format, equal heights adding up to the height.
bool BandsFormPicture(const MBITMAP *bands, MLong bandCount, MLong width, MLong height, MDWord format);

}  // namespace qmcomp

#endif  // QM_IMAGING_BITMAP_REGION_COPY_H
