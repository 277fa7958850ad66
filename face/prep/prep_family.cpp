/*
 * Runs the preparation of one frame through a record of function pointers chosen by pixel format.
 * RunPreparation looks the record up; RunPreparationWith zooms the whole frame where the mode asks
 * for it and then calls one stage member. ZoomWholeFrame unpacks the context's images for
 * ZoomFramePlanes, which takes the zoom shape from the first pointer that is set. The zooms run
 * before the stage member, since its mask build tests the chroma planes. Results are left in the
 * context's images and no status is returned.
 */
#include "face/prep/prep_family.h"

#include <stddef.h>

#include "face/prep/layouts.h"

namespace qm_face {

void ZoomFramePlanes(const PrepFamily *family, const MByte *src, MLong width, MLong height,
                     MLong pitch, MLong s, MByte *dstY, MLong dstPitch, MLong dstWidth,
                     MLong dstHeight, MByte *dstU, MByte *dstV, MLong dstChromaPitch) {
  if (family == nullptr || src == nullptr) return;
  if (family->zoomPacked != nullptr) {
    family->zoomPacked(dstY, dstU, dstV, pitch, s, dstPitch, src, dstWidth, dstHeight,
                       dstChromaPitch);
    return;
  }
  if (family->zoom16 != nullptr) {
    family->zoom16(dstY, pitch, s, dstPitch, src, dstWidth, dstHeight, dstU, dstV,
                   dstChromaPitch);
    return;
  }
  if (family->zoomLuma == nullptr) return;
  ChromaPlanes planes;
  // The chroma lookup comes before the luma zoom, so a failure leaves all three destination planes
  // as they were, not new luma beside old chroma.
  if (!GetChromaPlanes(GetPixelLayout(family->pixelFormat), width, height, pitch, &planes)) return;
  family->zoomLuma(dstY, pitch, s, dstPitch, src, dstWidth, dstHeight);
  // The halves round down: a luma width of 161 gives 80 chroma columns.
  const MLong chromaWidth = dstWidth >> 1;
  const MLong chromaHeight = dstHeight >> 1;
  if (family->zoomPlanarChroma != nullptr) {
    family->zoomPlanarChroma(dstU, dstV, 2 * s, dstChromaPitch, src + (ptrdiff_t)planes.uOffset,
                             src + (ptrdiff_t)planes.vOffset, chromaWidth, chromaHeight,
                             planes.pitch);
  } else if (family->zoomPairChroma != nullptr) {
    family->zoomPairChroma(dstU, dstV, 2 * s, dstChromaPitch, src + (ptrdiff_t)planes.pairsOffset,
                           chromaWidth, chromaHeight, planes.pitch);
  }
}

void ZoomWholeFrame(const PrepFamily *family, const FaceEngineContext *ctx, afImage *y,
                    afImage *u, afImage *v) {
  const afImage *in = ctx->inputImage;
  // One chroma pitch serves both planes, and it is taken from u, so v must have the same row
  // bytes.
  ZoomFramePlanes(family, in->data, in->width, in->height, in->rowBytes, ctx->zoom, y->data,
                  y->rowBytes, y->width, y->height, u->data, v->data, u->rowBytes);
}

void RunPreparationWith(const PrepFamily *family, FaceEngineContext *ctx, FaceTrackState *tracks) {
  if (family == nullptr) return;
  const bool darkTrial = ctx->stillImageMode == 0 && ctx->darkTry != 0 &&
                         ctx->orientation == FACE_ORIENT_UPRIGHT && ctx->fullDetection != 0 &&
                         ctx->darkTryMode == 0;
  if (ctx->searchMode != FACE_MODE_WHOLE || darkTrial) {
    ZoomWholeFrame(family, ctx, ctx->frameY, ctx->frameU, ctx->frameV);
  }
  PrepStageFn stage = nullptr;
  switch (ctx->searchMode) {
    case FACE_MODE_WHOLE:
      if (family->zoom16 != nullptr) {
        ZoomWholeFrame(family, ctx, ctx->grayImage, ctx->regionU, ctx->regionV);
      }
      stage = family->wholeFrame;
      break;
    case FACE_MODE_MID: stage = family->midScale; break;
    case FACE_MODE_FINE: stage = family->fineRegion; break;
    case FACE_MODE_QUADRANT: stage = family->quadrant; break;
    case FACE_MODE_ROTATED:
      stage = ctx->rotatedScale == FACE_ROTATED_MID     ? family->rotatedMid
              : ctx->rotatedScale == FACE_ROTATED_WHOLE ? family->rotatedRough
                                                        : family->rotatedFine;
      break;
    default: break;
  }
  // An unknown searchMode ends here with a null stage, yet the frame planes have been zoomed by
  // then, because it is not FACE_MODE_WHOLE.
  if (stage != nullptr) stage(ctx, tracks);
}

}  // namespace qm_face

namespace qm_face {

void RunPreparation(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RunPreparationWith(GetPrepFamily(ctx->pixelFormat), ctx, tracks);
}

}  // namespace qm_face
