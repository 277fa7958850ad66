/*
 * face_features.h - candidate features of the face model: stored
 * rectangles as the model table holds them, the rectangles the library
 * reads at each scale (face/model's geometry, overhangs moved inward),
 * the checks that keep a feature's arithmetic inside 32 bits at every
 * scale an engine prepares, and its value and bin on a window.
 *
 * A feature is kept only when, at every scale of every ladder an engine
 * can have (10 to FACE_CASCADE_MAX_SCALES scales), its rectangles lie
 * inside the 18 x 18 variance area (scaled) and its weights keep
 * |value x inverse deviation| < 2^29: the inverse deviation is
 * 2^28 / (n dev) over the n pixels of the area, and with zero-sum weights
 * |value| <= |w| sqrt(n) dev, so |value x inverse deviation| <= 2^28 |w| /
 * sqrt(n); |w|^2 < 4 n / 3 leaves room for the integer square root.
 */
#ifndef TOOLS_CASCADE_TRAINER_FACE_FEATURES_H
#define TOOLS_CASCADE_TRAINER_FACE_FEATURES_H

#include <cstdint>
#include <random>

#include "face/model/cascade_geometry.h"
#include "face/model/face_cascade.h"
#include "tools/cascade_trainer/blob_features.h"

namespace trainer {

constexpr int kFaceWindow = 20;
constexpr int kFaceMinScales = 10; /* the fewest scales an engine prepares */

struct FaceFeature {
  int type = 0;
  FaceFeatureRects rects = {}; /* stored x, y, width, height */
};

/* What makes the feature unusable at scale factor sigma of a window of
 * `window` pixels, or null. */
const char *FaceFeatureProblem(int type, const FaceFeatureRects &rects, int window, double sigma);
/* True when the feature is usable at every scale of every ladder. */
bool FaceFeatureValid(const FaceFeature &f);

/* A random valid feature of the type (tries until one is valid). */
FaceFeature RandomFaceFeature(std::mt19937_64 &rng, int type);

/* Corner cells of a feature at one scale relative to a window's top-left
 * sum cell, for a sum image of the given stride: whole (4), part (4), and
 * for type 2 the bottom-right quarter (4). */
SlotCorners FaceFeatureCorners(const FaceFeature &f, double sigma, int stride);

/* The feature's value as the library sums it (wrapping 32-bit words). */
inline uint32_t FaceFeatureValue(int type, const SlotCorners &c, const int32_t *base) {
  auto rect = [&](int k) {
    return (uint32_t)base[c.cell[k]] - (uint32_t)base[c.cell[k + 1]] -
           (uint32_t)base[c.cell[k + 2]] + (uint32_t)base[c.cell[k + 3]];
  };
  static const uint32_t kWeight[kTypes] = {2, 3, 2, 1, 3, 4};
  if (type == 2) return 2u * (rect(4) + rect(8)) - rect(0);
  return kWeight[type] * rect(4) - rect(0);
}

/* The bin of a value: (scale x ((offset + value x invDev) >> 14) + 2^20)
 * >> 21, clamped to 0..47, with the kept offset (8192 minus the stored
 * word). */
inline int FaceBin(uint32_t value, int32_t invDev, const FaceBinMap &m) {
  const int32_t t = (int32_t)((uint32_t)m.offset + value * (uint32_t)invDev);
  int32_t bin = (int32_t)((uint32_t)m.scale * (uint32_t)(t >> 14) + (1u << 20)) >> 21;
  return bin < 0 ? 0 : bin > kBins - 1 ? kBins - 1 : bin;
}

/* A bin map spreading products lo..hi over the 48 bins, inside the
 * bounds that keep the bin arithmetic in 32 bits. */
FaceBinMap FaceBinMapFor(int64_t lo, int64_t hi);

}  // namespace trainer

#endif
