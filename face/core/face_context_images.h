/*
 * face_context_images.h - the work images of FaceEngineContext: their
 * sizes for a detection image of detW x detH pixels, the arena budget they
 * need on this target, and their creation in the work arena.
 */
#ifndef FACE_CORE_FACE_CONTEXT_IMAGES_H
#define FACE_CORE_FACE_CONTEXT_IMAGES_H

#include "qmcomdef.h"
#include "qmfpaf.h"
#include "face/core/face_context.h"

/* Arena bytes of every work image and the input header (0 when the
 * detection size is below 6 x 6 or too large). wideSquares selects 64-bit
 * squared sums. */
MDWord FaceContextArenaBytes(MLong detW, MLong detH, MBool wideSquares);

/* Creates the work images in the arena and stores them in the context:
 * the input header (info's width x height, depth 8, `channels` channels,
 * row bytes = pitch, no pixels), the 8-bit planes, and the integral images
 * with their zeroed guards. QM_ERR_BAD_ARG for bad sizes, QM_ERR_NO_MEMORY
 * when the arena cannot hold them (nothing is taken from the heap). */
MRESULT FaceContextCreateImages(FaceEngineContext *ctx, afMemManager *arena,
                                const FaceImageInfo *info, MLong channels, MLong detW,
                                MLong detH, MBool wideSquares);

#endif /* FACE_CORE_FACE_CONTEXT_IMAGES_H */
