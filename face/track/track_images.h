/*
 * track_images.h - the images the colour tracker reads on this frame and the
 * Q10 mapping of track rectangles between image and detection pixels.
 */
#ifndef FACE_TRACK_TRACK_IMAGES_H
#define FACE_TRACK_TRACK_IMAGES_H

#include "face/core/face_context.h"

namespace qmface {

struct TrackImages {
  const afImage *luma;
  const afImage *u;
  const afImage *v;
  bool dark; /* the detection image was stretched: dark-mode bins */
};

/* The searched region's images when the whole frame is the searched region
 * (search mode 0) and no pending dark trial stretched it, else the whole
 * frame's. */
TrackImages ColourImages(const FaceEngineContext *ctx);

/* Each coordinate v to (v * factor + 512) >> 10. */
void ScaleRectQ10(const MLong in[4], MLong factor, MLong out[4]);

}  // namespace qmface

#endif /* FACE_TRACK_TRACK_IMAGES_H */
