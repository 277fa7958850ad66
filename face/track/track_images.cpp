/*
 * track_images.cpp - image set and coordinate scaling of the colour tracker.
 */
#include "face/track/track_images.h"

namespace qmface {

// Picks the luma and chroma planes the tracker reads, as pointers borrowed from the context, and
// separately rescales rectangles.
TrackImages ColourImages(const FaceEngineContext *ctx) {
  // Once a stretch is applied the trial stops counting as pending, so mode 0 uses the region
  // planes.
  const bool trialPending = ctx->darkTry && ctx->fullDetection && ctx->darkTryMode == 0 &&
                            ctx->stretchApplied == 0;
  TrackImages im;
  if (ctx->searchMode == FACE_MODE_WHOLE && !trialPending) {
    im.luma = ctx->grayImage;
    im.u = ctx->regionU;
    im.v = ctx->regionV;
  } else {
    im.luma = ctx->frameY;
    im.u = ctx->frameU;
    im.v = ctx->frameV;
  }
  im.dark = ctx->stretchApplied != 0;
  return im;
}

void ScaleRectQ10(const MLong in[4], MLong factor, MLong out[4]) {
  // The 64-bit product avoids overflow; halves round up: 3 at factor 512 gives 2, -3 gives -1.
  for (int k = 0; k < 4; ++k) out[k] = (MLong)(((MInt64)in[k] * factor + 512) >> 10);
}

}  // namespace qmface
