/*
 * mask_build.h - the search-mask build that every stage member runs at its
 * end on a full-detection frame: fill the mask (closed when the track list is
 * full and the search would stop at its first faces anyway, else open), paint
 * the box of every tracked face, then close every block that is not skin.
 */
#ifndef FACE_PREP_MASK_BUILD_H
#define FACE_PREP_MASK_BUILD_H

#include "qmcomdef.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/prep/mask_skin.h"

namespace qm_face {

/* Face k paints the mark k + 2. Only the first kMaxMarkedFaces tracked faces
 * are painted, so that no mark wraps round to 0 (closed) or 1 (open). */
enum { kMaxMarkedFaces = 254 };

/* The track list is full and the search would stop at its first faces (a
 * report callback, or output priority 0): the mask is to stay closed. */
MBool SearchMaskIsFull(const FaceEngineContext *ctx, const FaceTrackState *tracks);

/* Steps 1 to 3 of the build, whatever fullDetection says: fills the whole
 * mask buffer (row bytes x height) with 0 when full, else with 1, and paints
 * the tracked faces. Returns 1 when a skin test should follow (not full). */
MBool FillAndPaintSearchMask(const FaceEngineContext *ctx, const FaceTrackState *tracks);

/* The whole build: nothing on a tracking frame; otherwise fill and paint,
 * and unless full run `fine` when maskCycle is non-zero and `fine` is given,
 * else `normal`, over (regionU, regionV, searchMask).
 *
 * Stage members that fuse the normal rule into their chroma zoom (the
 * _WithSkin zooms) call FillAndPaintSearchMask() first on a full-detection
 * frame and then zoom with the skin form when it returns 1 (the plain form
 * when it returns 0, which keeps the face marks of a full mask). */
void BuildSearchMask(FaceEngineContext *ctx, const FaceTrackState *tracks, SkinTestFn normal,
                     SkinTestFn fine);

}  // namespace qm_face

#endif
