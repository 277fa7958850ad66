// detect_geometry.h - the detection geometry of a face engine: the size of the
// grey detection image, the Q10 zooms of the three search regions and their
// inverses, the region origins, the centre box that the window scans visit
// first, and where the quadrant window of search mode 3 really lies.
//
// Initialisation computes this once from the preview size and the requested
// face scale and copies it into the engine context; the quadrant origin is
// asked for by the quadrant stages and by the coordinate transform, so that
// both agree on the window the detector searched.
#ifndef QM_FACE_PREP_DETECT_GEOMETRY_H
#define QM_FACE_PREP_DETECT_GEOMETRY_H

#include "qmcomdef.h"

namespace qm_face {

// Largest frame side the geometry accepts. Every Q10 product of the engine
// (zoom x detection side, diagonal factors, region extents) then fits 32 bits.
constexpr MLong kMaxFrameSide = 16384;

struct DetectGeometry {
  MLong faceScale;    // requested scale, lowered to longSide / 20 when too large
  MLong detW, detH;   // detection image, both even
  MLong scaleCount;   // scales of the cascade ladder (at least 10)
  MLong wideSquares;  // 1 when the squared integral needs 64-bit sums
  MLong zoom, zoomInv;          // whole frame, Q10 input pixels per detection pixel
  MLong midZoom, midZoomInv;    // mid-scale region
  MLong fineZoom, fineZoomInv;  // fine region and quadrants
  MLong zoomDiag, midZoomDiag, fineZoomDiag;           // Q10 factor x 181
  MLong zoomInvDiag, midZoomInvDiag, fineZoomInvDiag;  // inverse x 181
  MLong fineLeft, fineTop;  // top-left input pixel of the fine region
  MLong midLeft, midTop;    // top-left input pixel of the mid-scale region
  MLong centreBox[4];       // x0, y0, x1, y1 in detection pixels
};

// Whole-frame zoom in single precision: the long side over the target side
// (160 for scales 9 to 16, 40 below 2, else 20 x scale), 1.0 when the frame
// fits the target. Sets *wideSquares to 1 when the target side exceeds 200
// (never clears it); wideSquares may be null.
float DetectZoomLevel(MLong width, MLong height, MLong scale, MLong *wideSquares);

// Fills *out for a width x height frame and a requested face scale.
// QM_ERR_BAD_ARG for a null out, sides below 1, or a frame so thin that a
// detection side rounds to 0; QM_ERR_UNSUPPORTED for a side above
// kMaxFrameSide. *out is written only on success.
MRESULT ComputeDetectGeometry(MLong width, MLong height, MLong scale, DetectGeometry *out);

// Input pixels covered by `count` detection samples at Q10 step `zoom`: one
// more than the offset of the last sample, (512 + (count - 1) zoom) >> 10.
MLong SampledExtent(MLong count, MLong zoom);

// Top-left input pixel of quadrant q (bit 0 lower half, bit 1 right half) of
// search mode 3 for a frame of the given layout. The start is the frame's
// half point ((W + 1) >> 1, (H + 1) >> 1), on a whole 2-pixel group for the
// packed 4:2:2 layouts, against the lower and right edges for a 4:2:0 frame
// whose long side is at most 320, and always moved back far enough that the
// detW x detH window at fineZoom ends inside the frame. The planar chroma
// window of the 4:2:0 layouts starts at (left >> 1, top >> 1).
void QuadrantOrigin(MLong width, MLong height, MLong detW, MLong detH, MLong fineZoom,
                    MLong pixelFormat, MLong q, MLong *left, MLong *top);

}  // namespace qm_face

#endif
