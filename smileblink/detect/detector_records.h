/*
 * detector_records.h - what the smile and blink detect calls share: the
 * argument check, the result's preparation, the widening of a face box,
 * the mapping of a find in the work image back into the frame, the abort
 * poll, and the small record fillers of the scans.
 */
#ifndef SMILEBLINK_DETECT_DETECTOR_RECORDS_H
#define SMILEBLINK_DETECT_DETECTOR_RECORDS_H

#include "face/core/af_candidate.h"
#include "face/core/af_storage.h"
#include "qmsmileblink.h"
#include "smileblink/cascade/hit_group.h"

namespace qsb {

constexpr MLong kMaxFaces = 20;
constexpr MLong kMaxFrameSide = 32767;  /* 16.16 band positions must fit */
constexpr MLong kWorkWidth = 72;

/* 0 when the detect call may go on, 2 when any argument is bad. */
MRESULT CheckDetectArgs(const MVoid *engine, const DetectorFrame *frame,
                        const DetectorFaceList *faces, const DetectorResult *result);

/* Sets the result to `count` faces without hits, frees the engine's arrays
 * of the previous call (clearing its pointers), makes zeroed new ones for
 * the result and the engine, and empties the engine's storage. 4 when the
 * arrays cannot be had (result and engine then hold none), else 0. */
MRESULT PrepareDetectorResult(DetectorResult *result, MLong count, MLong **engineRects,
                              MLong **engineFlags, afMemStorage *storage, MHandle mem);
/* Frees the engine's arrays and clears its pointers (uninit). */
MVoid FreeDetectorArrays(MLong **engineRects, MLong **engineFlags, MHandle mem);

/* The face box (l, t, r, b) widened by a 1/divisor of its width and
 * height on every side, or unchanged when that would touch or pass a
 * frame edge. */
MVoid WidenFaceBox(const MLong box[4], MLong divisor, MLong frameWidth, MLong frameHeight,
                   MLong out[4]);

/* The band a find was cut from, and the work image's height. */
struct BandGeometry {
  MLong x0, y0, bw, bh;
  MLong workHeight;  /* 57 smile, 65 blink; the width is 72 */
  MLong orientation; /* 1 to 3 */
  MLong mirrored;
};
/* A find (x, y, w, h) in work pixels as frame (left, top, right, bottom). */
MVoid MapFindToFrame(const BandGeometry &band, MLong x, MLong y, MLong w, MLong h, MLong out[4]);

/* 1 when the host's callback asks to stop (answers exactly 1). */
MLong AbortRequested(DetectorAbortCallback callback, MVoid *user);

/* (0, x, y, width, height, 0). */
MVoid qafRect(afCandidate *out, MLong x, MLong y, MLong width, MLong height);
/* (x, y, width, height). */
MVoid afRectB(afMiniHit *out, MLong x, MLong y, MLong width, MLong height);

}  // namespace qsb

#endif
