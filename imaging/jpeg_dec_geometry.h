// jpeg_dec_geometry.h - the JPEG decoder component's region arithmetic:
// MCU-aligned regions at a scale, plane sizes and pitches for a block
// transfer, the scale that yields a wanted size, and the repair of the
// right and bottom samples the scaled decoder leaves unwritten.
#ifndef QM_IMAGING_JPEG_DEC_GEOMETRY_H
#define QM_IMAGING_JPEG_DEC_GEOMETRY_H

#include "qmcomdef.h"

namespace qmcomp {

struct JpegGeometry {
  MLong imageW, imageH;  // image pixels
  MLong mcuW, mcuH;      // unscaled MCU size
  MLong bits;            // bits per sample
  MLong hf, vf;          // chroma factors of the native format
  MDWord rgb;            // 1: B,G,R rows of 3 bytes are delivered
  MLong scale;           // 1, 2, 4 or 8
  MLong requested[4];    // left, top, right, bottom in image pixels
  MLong effective[4];    // MCU-aligned, image pixels
  MLong scaled[4];       // MCU-aligned, output pixels
  MLong outW, outH;
  MDWord whole;          // the region still covers the whole image
  MLong planeSize[3], pitch[3];
  MDWord sizesFit;       // the three plane sizes add up to at most 2^31 - 1
};

// The image bound: the whole image at scale 1, output size rounded up to even.
MVoid GeometryStart(JpegGeometry *g);
// Plane sizes and pitches of the scaled region (computed in 64 bits).
MVoid PlaneSizes(JpegGeometry *g);
// The requested region at the current scale {l / s, t / s, ceil(r / s), ceil(b / s)}.
MVoid ScaledRequest(const JpegGeometry &g, MLong out[4]);
// Aligns a region in output pixels to whole MCUs inside the image; the
// result is written back and becomes the scaled and effective regions.
MVoid SetCropRegion(JpegGeometry *g, MLong region[4]);
// Whether the requested region at scale s has the size w x h.
bool ScaleGives(const JpegGeometry &g, MLong s, MLong w, MLong h);
// Fills the unwritten last column and row of planes in `format`
// (PixelArrayFormat) after a decode of `lines` rows of the scaled region.
MVoid RepairEdges(const JpegGeometry &g, MDWord format, MByte *const planes[3], const MLong pitches[3], MLong lines);
// Chroma factors of a PixelArrayFormat; other formats leave them.
MVoid SamplingFactors(MDWord format, MLong *h, MLong *v);

}  // namespace qmcomp

#endif  // QM_IMAGING_JPEG_DEC_GEOMETRY_H
