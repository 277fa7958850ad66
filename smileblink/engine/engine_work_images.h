/*
 * engine_work_images.h - what the smile and blink engines' inits and
 * destroys share: the kWorkWidth-wide 8-bit work image of the engine's
 * height with its sum and squared-sum images one column and one row
 * larger, and a cascade's tables prepared on those sums.
 */
#ifndef SMILEBLINK_ENGINE_ENGINE_WORK_IMAGES_H
#define SMILEBLINK_ENGINE_ENGINE_WORK_IMAGES_H

#include <string.h>

#include "qmcomdef.h"
#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/detect/detector_records.h"

namespace qsb {

/* Makes the engine's workImage, sumImage and sqSumImage, in that order;
 * each is null when memory runs out. */
template <class Engine>
MVoid CreateWorkImages(Engine *e, MLong height, MHandle mem) {
  e->workImage = qafCreateImage(kWorkWidth, height, AF_DEPTH_8U, 1, mem);
  e->sumImage = qafCreateImage(kWorkWidth + 1, height + 1, AF_DEPTH_32S, 1, mem);
  e->sqSumImage = qafCreateImage(kWorkWidth + 1, height + 1, AF_DEPTH_32S, 1, mem);
}

/* Zeroes the three images (all of them made). */
template <class Engine>
MVoid ClearWorkImages(Engine *e) {
  afImage *const images[3] = {e->workImage, e->sumImage, e->sqSumImage};
  for (afImage *img : images) memset(img->data, 0, (size_t)img->rowBytes * img->height);
}

/* Releases those of the three images that were made. */
template <class Engine>
MVoid ReleaseWorkImages(Engine *e, MHandle mem) {
  qafReleaseImage(&e->workImage, mem);
  qafReleaseImage(&e->sumImage, mem);
  qafReleaseImage(&e->sqSumImage, mem);
}

/* The cascade's variance windows and Q24 corner tables on the engine's
 * sums, for `scales` slots of ratio 1.15 from kFirstScaleEntry on. */
template <class Engine>
MVoid PrepareCascadeOnSums(ScaledHaarCascade *c, const Engine *e, MLong scales) {
  afInitialOneTimeForSetImages(c, e->sumImage, e->sqSumImage, 1.15f, scales, kFirstScaleEntry);
  afInitialSetImagesFix(c, e->sumImage, e->sqSumImage, factorTable115, scales, kFirstScaleEntry);
}

}  // namespace qsb

#endif
