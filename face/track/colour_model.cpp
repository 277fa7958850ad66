/*
 * colour_model.cpp - colour-model creation, refresh and upkeep.
 */
#include "face/track/colour_model.h"

#include <string.h>

#include "face/track/colour_hist.h"

namespace qmface {

namespace {

// Builds and updates the colour models that tell a tracked face's colours from those around it.
// HistogramMaintenance walks the tracks and either creates a model in a free slot or refreshes an
// existing one. Both paths scale the track's rectangle to detection pixels, count core and ring,
// and turn the two histograms into weights. They share tracks->scratchHist for the ring counts, so
// models have to be built one after another. histSlot and slotUsed tie tracks to slots and must
// change together.
inline MLong Min(MLong a, MLong b) { return a < b ? a : b; }
inline MLong Max(MLong a, MLong b) { return a > b ? a : b; }

}  // namespace

// The chin is on the right for FACE_ORIENT_LEFT, on the left for FACE_ORIENT_RIGHT and at the top
// for FACE_ORIENT_FLIPPED. In the default case a face 100..179 both ways has e = 10 and the core
// (110, 110, 169, 199).
void FaceCoreRegion(const MLong rect[4], MLong orientation, MLong core[4]) {
  const MLong l = rect[0], t = rect[1], r = rect[2], b = rect[3];
  const MLong e = (r + 1 - l) >> 3;
  switch (orientation) {
    case FACE_ORIENT_LEFT:
      core[0] = l + e; core[1] = t + e; core[2] = r + 2 * e; core[3] = b - e;
      break;
    case FACE_ORIENT_RIGHT:
      core[0] = l - 2 * e; core[1] = t + e; core[2] = r - e; core[3] = b - e;
      break;
    case FACE_ORIENT_FLIPPED:
      core[0] = l + e; core[1] = t - 2 * e; core[2] = r - e; core[3] = b - e;
      break;
    default:
      core[0] = l + e; core[1] = t + e; core[2] = r - e; core[3] = b + 2 * e;
      break;
  }
}

// Changes rect even when it returns 0 and may then leave it inverted, so callers test the area
// before counting pixels.
MInt64 ClipRectToImage(MLong rect[4], const afImage *image) {
  rect[0] = Max(rect[0], 0);
  rect[1] = Max(rect[1], 0);
  rect[2] = Min(rect[2], image->width - 1);
  rect[3] = Min(rect[3], image->height - 1);
  if (rect[2] < rect[0] || rect[3] < rect[1]) return 0;
  return (MInt64)(rect[2] - rect[0] + 1) * (rect[3] - rect[1] + 1);
}

void AddRectHistogram(const TrackImages &images, const MLong rect[4], MLong *histogram) {
  if (images.dark)
    fpaf_afGetRectHistogram_Darkmode(rect, histogram, images.luma, images.u, images.v);
  else
    fpaf_afGetRectHistogram(rect, histogram, images.luma, images.u, images.v);
}

void FaceAndRingHistograms(const TrackImages &images, MLong orientation, const MLong det[4],
                           MLong *face, MLong *ring) {
  const afImage *luma = images.luma;
  const MLong l = det[0], t = det[1], r = det[2], b = det[3];

  MLong core[4];
  FaceCoreRegion(det, orientation, core);
  const MInt64 coreArea = ClipRectToImage(core, luma);
  memset(face, 0, sizeof(MLong) * FACE_TRACK_HIST_BINS);
  if (coreArea > 0) AddRectHistogram(images, core, face);

  /* The ring: four bands of half the face width around it; the rows and
   * columns the bands share with each other and with the face's border are
   * counted once per band. */
  const MLong h = (r + 1 - l) >> 1;
  const MLong bands[4][4] = {{l - h, t - h, r + h, t},
                             {l - h, b, r + h, b + h},
                             {l - h, t, l, b},
                             {r, t, r + h, b}};
  memset(ring, 0, sizeof(MLong) * FACE_TRACK_HIST_BINS);
  for (const auto &band : bands) {
    MLong clipped[4] = {band[0], band[1], band[2], band[3]};
    if (ClipRectToImage(clipped, luma) > 0) AddRectHistogram(images, clipped, ring);
  }

  /* Ring area: the clipped outer box less the clipped face's interior. */
  MLong outer[4] = {l - h, t - h, r + h, b + h};
  const MInt64 outerArea = ClipRectToImage(outer, luma);
  MLong inner[4] = {l, t, r, b};
  ClipRectToImage(inner, luma);
  // The bands include the face's border rows and columns, hence - 1 and not + 1. For a face
  // 100..179 both ways, clear of the image edges, h is 40 and the ring area is 160 * 160 - 78 * 78
  // = 19516.
  MInt64 ringArea = outerArea - (MInt64)(inner[2] - inner[0] - 1) * (inner[3] - inner[1] - 1);
  /* A face of one pixel has a ring of no area of its own; count it as one
   * pixel rather than dividing by zero. */
  if (ringArea < 1) ringArea = 1;
  // Q10 factor: a core of 5400 pixels against that ring gives 283, which turns a ring count of
  // 1000 into 276.
  const MInt64 scale = (coreArea * 1024) / ringArea;
  for (MLong k = 0; k < FACE_TRACK_HIST_BINS; ++k) {
    MInt64 g = ((MInt64)ring[k] * scale) >> 10;
    ring[k] = g > 0x7FFFFFFF ? 0x7FFFFFFF : (MLong)g;
  }
}

// Adding 1 to both counts keeps an empty ring bin from dividing by zero. The ratio runs from 128
// for equal counts to the cap of 2048; face 99 against ring 24 gives 128 * 100 / 25 = 512. Each
// bin is read before it is written, which is what allows weights and ring to be one array.
void ColourModelWeights(const MLong *face, const MLong *ring, MLong *weights, bool refresh) {
  MLong largest = 0;
  for (MLong k = 0; k < FACE_TRACK_HIST_BINS; ++k) {
    const MInt64 f = face[k], g = ring[k];
    MLong w;
    if (f < g || (refresh && f == g))
      w = 0;
    else if (f + 1 > 16 * (g + 1))
      w = 2048;
    else
      w = (MLong)(128 * (f + 1) / (g + 1));
    weights[k] = w;
    if (w > largest) largest = w;
  }
  // A largest weight of 2048 gives the factor 255, so 2048 becomes 255 and 512 becomes 63. The
  // other branch avoids a division by zero when all weights are 0.
  const MLong factor = largest ? 0x7F800 / largest : 0x7F800;
  for (MLong k = 0; k < FACE_TRACK_HIST_BINS; ++k) weights[k] = (weights[k] * factor) >> 11;
}

}  // namespace qmface

namespace {

using qmface::TrackImages;

/* The scheduler's bookkeeping about faces appearing on a frame that had
 * none. */
void NoteFaceAppearance(FaceEngineContext *ctx, const FaceTrackState *tracks) {
  // Only the step from no faces to some sets the follow-up, so lastFaceCount must be updated after
  // this test.
  if (tracks->faceCount > 0 && ctx->lastFaceCount == 0) {
    if (ctx->searchMode < FACE_MODE_ROTATED) {
      ctx->newFaceFollowUp = 1;
      ctx->newFaceMode = ctx->searchMode;
      if (ctx->searchMode == FACE_MODE_FINE) ctx->scheduleQuadrant = -1;
    } else if (ctx->searchMode == FACE_MODE_ROTATED) {
      ctx->newFaceFollowUp = 0;
    }
  } else if (tracks->faceCount <= 0) {
    ctx->newFaceFollowUp = 0;
  }
  ctx->lastFaceCount = tracks->faceCount;
}

MLong FirstFreeSlot(const FaceTrackState *tracks, MLong maxFaces) {
  for (MLong s = 0; s < maxFaces; ++s)
    if (!tracks->slotUsed[s]) return s;
  return -1;
}

void TrackRectInDetection(const FaceEngineContext *ctx, const FaceTrackState *tracks, MLong i,
                          MLong det[4]) {
  const MRECT &fr = tracks->faceRect[i];
  const MLong rect[4] = {fr.left, fr.top, fr.right, fr.bottom};
  qmface::ScaleRectQ10(rect, ctx->zoomInv, det);
}

// Overwrites every bin of the slot's histogram and weights, so nothing of a former owner remains.
void CreateModel(const FaceEngineContext *ctx, FaceTrackState *tracks, const TrackImages &images,
                 MLong i, MLong slot) {
  MLong det[4];
  TrackRectInDetection(ctx, tracks, i, det);
  MLong *face = FaceTrackSlotHistogram(tracks, slot);
  qmface::FaceAndRingHistograms(images, ctx->orientation, det, face, tracks->scratchHist);
  qmface::ColourModelWeights(face, tracks->scratchHist, FaceTrackSlotWeights(tracks, slot), false);
}

void RefreshModel(const FaceEngineContext *ctx, FaceTrackState *tracks, const TrackImages &images,
                  MLong i, MLong slot) {
  MLong det[4];
  TrackRectInDetection(ctx, tracks, i, det);
  MLong *face = FaceTrackSlotHistogram(tracks, slot);
  MLong *scratch = tracks->scratchHist;
  qmface::FaceAndRingHistograms(images, ctx->orientation, det, face, scratch);
  qmface::ColourModelWeights(face, scratch, scratch, true);
  MLong *weights = FaceTrackSlotWeights(tracks, slot);
  // The histogram is replaced outright, but the weights adapt gradually: a bin at 200 whose new
  // weight is 0 drops to 100, then to 50.
  for (MLong k = 0; k < FACE_TRACK_HIST_BINS; ++k) weights[k] = (weights[k] + scratch[k]) >> 1;
}

}  // namespace

MLong HistogramMaintenance(FaceEngineContext *ctx, FaceTrackState *tracks) {
  if (!ctx || !tracks) return 0;
  NoteFaceAppearance(ctx, tracks);
  // Returning here leaves a pending dark trial running while no face is tracked.
  if (tracks->faceCount <= 0) return 0;

  const TrackImages images = qmface::ColourImages(ctx);
  const MLong maxFaces = ctx->maxFaces;
  const MLong count = tracks->faceCount < maxFaces ? tracks->faceCount : maxFaces;
  MLong status = 0;
  const bool haveImages = images.luma && images.u && images.v;
  for (MLong i = 0; haveImages && i < count; ++i) {
    const MLong slotPlusOne = tracks->histSlot[i];
    if (slotPlusOne == 0) {
      if (tracks->hitCount[i] < 1 || !tracks->confirmed[i]) continue;
      const MLong slot = FirstFreeSlot(tracks, maxFaces);
      if (slot < 0) {
        status = 1;
        continue;
      }
      // Stored plus one, so that 0 can mean no slot.
      tracks->histSlot[i] = slot + 1;
      tracks->slotUsed[slot] = 1;
      status = 0;
      CreateModel(ctx, tracks, images, i, slot);
    } else if (slotPlusOne > 0 && slotPlusOne <= maxFaces && tracks->shiftCount[i] == 0) {
      // shiftCount is above 0 while mean shift carries the track; the model then stays as it is,
      // so a drifting window cannot teach it background colours.
      RefreshModel(ctx, tracks, images, i, slotPlusOne - 1);
    }
  }
  ctx->darkTry = 0;
  ctx->darkTryCount = 0;
  return status;
}
