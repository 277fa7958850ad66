/*
 * blob_features.h - candidate features of the smile and blink cascades:
 * their stored rectangles, the rectangles the library reads at each slot,
 * the checks that keep a feature's arithmetic inside 32 bits, and its
 * value and bin on a training window.
 *
 * A feature is kept only when, at every slot, its rectangles fit the
 * window as the loader wants and lie inside the variance window, and its
 * weights are small enough that |value x inverse deviation| < 2^29: the
 * weights sum to zero, so |value| <= |w| x sqrt(n var) and, with the
 * integer square root, |value x 2^27 / dev| < |w| x sqrt(3 / n) x 2^27.
 */
#ifndef TOOLS_CASCADE_TRAINER_BLOB_FEATURES_H
#define TOOLS_CASCADE_TRAINER_BLOB_FEATURES_H

#include <cstdint>
#include <random>
#include <vector>

#include "smileblink/cascade/cascade_geometry.h"

namespace trainer {

constexpr int kBins = 48;
constexpr int kTypes = 6;
constexpr int kMaxSlots = 8;

struct BlobFeature {
  int type = 0;
  uint8_t rects[3][5] = {}; /* stored x, y, width, height, 0 */
};

/* Corner cells of a feature at one slot relative to a window's top-left
 * sum cell, for a sum image of the given stride: whole, part, D. */
struct SlotCorners {
  int32_t cell[12];
};

struct BinMap {
  int32_t offset; /* stored as used: t = (value x invDev - offset) >> 14 */
  int32_t scale;  /* bin = (scale x t) >> 20, clamped to 0..47 */
};

/* The variance window of a slot: inset a, size wv x hv. */
struct VarianceWindow {
  int inset, width, height;
};
VarianceWindow SlotVarianceWindow(int windowWidth, int windowHeight, int slot);

/* What makes the feature unusable at a slot (see above), or null. */
const char *BlobFeatureProblem(const BlobFeature &f, int windowWidth, int windowHeight, int slot);
/* True when the feature is usable at slots 0..slots-1. */
bool BlobFeatureValid(const BlobFeature &f, int windowWidth, int windowHeight, int slots);
/* Weight of the part (and of type 2's D) in value = k I(part) - I(whole). */
extern const int kPartWeight[kTypes];
/* Sum over pixels of the squared summed weights of the rectangles. */
struct WeightedRect {
  int x, y, w, h, weight;
};
int64_t SquaredWeightSum(const WeightedRect *rects, int count);

/* Sum of squared pixel weights of the feature at a slot. */
int64_t BlobFeatureWeightNorm(const BlobFeature &f, int slot);

/* A random valid feature of the type (tries until one is valid). */
BlobFeature RandomBlobFeature(std::mt19937_64 &rng, int type, int windowWidth, int windowHeight,
                              int slots);

SlotCorners BlobFeatureCorners(const BlobFeature &f, int slot, int stride);

/* The feature's value on the window whose top-left sum cell is `base`,
 * on wrapping 32-bit words as the library sums them. */
inline uint32_t BlobFeatureValue(int type, const SlotCorners &c, const int32_t *base) {
  auto rect = [&](int k) {
    return (uint32_t)base[c.cell[k]] - (uint32_t)base[c.cell[k + 1]] -
           (uint32_t)base[c.cell[k + 2]] + (uint32_t)base[c.cell[k + 3]];
  };
  const uint32_t W = rect(0), P = rect(4);
  switch (type) {
    case 0: return 2u * P - W;
    case 1: return 3u * P - W;
    case 2: return 2u * P + 2u * rect(8) - W;
    case 3: return P - W;
    case 4: return 3u * P - W;
    default: return 4u * P - W;
  }
}

/* The product the bins are taken from. */
inline int32_t BlobProduct(uint32_t value, int32_t invDev) {
  return (int32_t)(value * (uint32_t)invDev);
}

inline int BlobBin(int32_t product, const BinMap &m) {
  const int32_t t = (int32_t)((uint32_t)product - (uint32_t)m.offset) >> 14;
  int32_t bin = (int32_t)((uint32_t)m.scale * (uint32_t)t) >> 20;
  return bin < 0 ? 0 : bin > kBins - 1 ? kBins - 1 : bin;
}

/* Bounds that keep every step of the bin computation inside 32 bits for
 * products below 2^29: |offset| and the largest scale for an offset. */
constexpr int64_t kProductBound = int64_t(1) << 29;
constexpr int64_t kBlobOffsetBound = (int64_t(1) << 31) - kProductBound - 1;
int32_t MaxBlobBinScale(int32_t offset);

/* A bin map spreading products lo..hi over the 48 bins, within the
 * bounds above. */
BinMap BlobBinMapFor(int64_t lo, int64_t hi);

}  // namespace trainer

#endif
