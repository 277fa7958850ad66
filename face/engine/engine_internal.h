/*
 * engine_internal.h - the face engine's own steps behind the public calls:
 * handle and frame checks, the frame scheduler, the per-frame driver, the
 * dark-frame stretch and the upside-down flip, and the photo conversion of
 * the still-image detection.
 */
#ifndef FACE_ENGINE_ENGINE_INTERNAL_H
#define FACE_ENGINE_ENGINE_INTERNAL_H

#include "qmcomdef.h"
#include "qmfpaf.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"

/* Region bits of the tracked faces (where they lie, for the scheduler). */
#define FACE_REGION_WHOLE 1
#define FACE_REGION_MID 2
#define FACE_REGION_FINE 4
#define FACE_REGION_QUADRANT0 8 /* 8 << q for quadrant q */
#define FACE_REGION_QUADRANTS 0x78

/* Mean brightness below which a rotated full detection turns dark mode on. */
#define FACE_DARK_LEVEL 35

namespace qm_face {

/* Smallest detection side the engine accepts: the 20-pixel window with the
 * margins of the edge maps and the window scans. */
constexpr MLong kMinDetectionSide = 24;

/* 1 when the handle and its three blocks are non-null. */
bool FaceEngineValid(const FaceEngine *engine);

/* Checks a frame or photo description: sides 1 to the largest frame side,
 * a layout the caller accepts (preview codes, or the still conversions
 * too), even sides for the 4:2:0 and 4:2:2 layouts, a pitch that holds a
 * row of a packed layout, and a pitch equal to the width for the planar and
 * semi-planar layouts (their chroma is found at width x height). */
MRESULT CheckFaceImageInfo(const FaceImageInfo *info, bool stillLayouts);

/* QMFPAF_InitialFaceEngine with the face model loaded from `table`
 * (`tableBytes` bytes of a model table; the built-in model when null):
 * for the tools that measure trained models through the whole engine. */
MRESULT InitialFaceEngineWithModel(MHandle hMemMgr, const FaceImageInfo *info, FaceResult *result,
                                   FaceEngine **engine, MLong orientationPriority,
                                   MLong faceScale, MLong maxFaces, const MByte *table,
                                   MDWord tableBytes);

/* The orientation an engine starts in for its priority (4 and 5 the quarter
 * turns, every other priority upright). */
MLong StartOrientation(MLong priority);

/* The orientation a track reset leaves (priorities up to 3 upright, 4 and 5
 * the quarter turns, 6 upside down); -1 for priorities that keep theirs. */
MLong ResetOrientation(MLong priority);

/* Scheduler pieces (exposed for the tests). */
MLong FaceRegionBits(const FaceEngineContext *ctx, const FaceTrackState *tracks);
void AdvanceSchedule(FaceEngineContext *ctx, MLong regionBits, MLong followUp);
void ChooseTrackingMode(FaceEngineContext *ctx, MLong regionBits);

/* The orientation schedule and the rotated-search advance after the search
 * of a frame (driver step 6.4); `searched` is the orientation searched. */
void AdvanceOrientation(FaceEngineContext *ctx, const FaceTrackState *tracks, MLong searched);

/* Bytes of the still-image conversion buffer of an engine whose detection
 * image is detW x detH: planar 4:2:0 of twice that size. */
MInt64 StillBufferBytes(MLong detW, MLong detH);

}  // namespace qm_face

/* Entry i = floor(ln(i + 1) * 2^20). */
extern const MLong fpaf_afLogTab[256];

/* Stretches an 8-bit image in place by the logarithmic map of its own range;
 * the map is built in the first 256 words of `table`'s pixels. */
MVoid LogTransform(afImage *image, afImage *table);
/* LogTransform that also returns the sum of the pixels before the stretch. */
MInt64 LogTransformSum(afImage *image, afImage *table);

/* Turns the search mask upside down in place (the flipped image's pixels
 * serve as scratch), then writes the grey image upside down into the
 * flipped image. */
MVoid FlipYandMask(const afImage *grayImage, afImage *searchMask, afImage *flippedImage);

/* The whole-frame zoom in single precision (see DetectZoomLevel). */
float GetZoomLevel(MLong width, MLong height, MLong scale, MLong *wideSquares);

/* The frame call behind QMFPAF_FaceFeatureDetect (arguments checked). */
MRESULT afDetectFaceAndFeature(MHandle mem, FaceEngine *engine, const MVoid *pixels,
                               FaceResult *result, MLong orientation,
                               FaceReportCallback reportCallback, MVoid *reportUser,
                               DetectorAbortCallback abortCallback, MVoid *abortUser);

/* The per-frame driver: stretch, integral images, search or re-detection,
 * post-processing, smoothing into the result and colour-model upkeep.
 * Returns the upkeep's status (0 or 1), or 4 when the engine has no model,
 * the frame storage cannot be made or a detector ran out of memory. */
MRESULT DetectFace(MHandle mem, FaceEngine *engine, FaceEngineContext *ctx,
                   FaceTrackState *tracks, FaceResult *result,
                   FaceReportCallback reportCallback, MVoid *reportUser,
                   DetectorAbortCallback abortCallback, MVoid *abortUser);

/* Resamples a photo into a planar 4:2:0 buffer of dstW x dstH luma (row
 * bytes dstPitch) at one Q10 step for both axes, keeping the photo's aspect
 * ratio: the side that does not fit is reduced, and *outW x *outH receives
 * the size written. The planes stay where a dstW x dstH image has them (U
 * at dst + dstPitch * dstH, V a quarter plane later), whatever the reduced
 * size. Returns the step, or 0 (nothing written) for a layout without a
 * conversion or a step that does not fit 32 bits. */
MLong ZoomInput2Yuv420(MByte *dst, MLong dstW, MLong dstH, MLong dstPitch, const MByte *pixels,
                       const FaceImageInfo *info, MLong *outW, MLong *outH);

#endif /* FACE_ENGINE_ENGINE_INTERNAL_H */
