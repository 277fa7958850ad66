// stage_region.h - what the search stages of modes 0 to 3 share: where each
// mode's region starts in the frame, whether its samples stay inside the
// frame, and the few plane operations that are not whole-frame zooms (row
// copies, the inline 16-bit conversion, clearing).
#ifndef QM_FACE_PREP_STAGE_REGION_H
#define QM_FACE_PREP_STAGE_REGION_H

#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "qmcomdef.h"

namespace qm_face {

// The sampled region of one stage: its first input pixel and its Q10 step.
struct StageRegion {
  MLong left, top;
  MLong step;
};

StageRegion WholeFrameRegion(const FaceEngineContext *ctx);
StageRegion MidScaleRegion(const FaceEngineContext *ctx);
StageRegion FineRegion(const FaceEngineContext *ctx);
// The quadrant of this frame: scheduleQuadrant on a full-detection frame,
// trackQuadrant on a tracking frame, at the window QuadrantOrigin gives.
StageRegion QuadrantRegion(const FaceEngineContext *ctx);

// True when detW x detH samples from the region's first pixel stay inside
// the frame. Initialisation and the scheduler only choose regions that do;
// a stage given another one clears its planes instead of reading outside.
bool RegionFits(const FaceEngineContext *ctx, const StageRegion &r);

// Sets grayImage (and with `chroma` regionU and regionV) to 0 everywhere.
void ClearStagePlanes(FaceEngineContext *ctx, bool chroma);

// Bytes of one pixel in the packed and RGB layouts (the first pixel of a
// packed 4:2:2 region is on a whole 4-byte group: callers pass an even left).
const MByte *FramePixel(const FaceEngineContext *ctx, MLong x, MLong y, MLong bytesPerPixel);

// 16-bit RGB regions converted inline: luma of every sample, and on even
// output rows the colour-difference chroma of each odd column's sample at
// column i >> 1 of chroma row j >> 1. kRedHigh selects R5G6B5.
void ConvertRgb16Region(FaceEngineContext *ctx, const StageRegion &r, bool redHigh);

// Copies detH rows of detW bytes from `src` (rows `pitch` apart) into
// `dst` (an engine image, its own row bytes), as the 1:1 4:2:0 stages do.
void CopyRows(const MByte *src, MLong pitch, afImage *dst);

}  // namespace qm_face

#endif
