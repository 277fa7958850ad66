/*
 * blob_features.cpp - candidate features, their checks at every slot and
 * their bin maps.
 */
#include "tools/cascade_trainer/blob_features.h"

#include <algorithm>
#include <cstring>

#include "smileblink/cascade/scaled_cascade.h"

namespace trainer {

namespace {

// Slot 0 is the table's entry kFirstScaleEntry, not entry 0. The factor goes through the library's
// own FixedScale, so Scaled and the fit check in BlobFeatureProblem see the rectangles the library
// will read, with the same rounding.
qsb::FeatureScale SlotScale(int slot) {
  return qsb::FixedScale(qsb::factorTable115[qsb::kFirstScaleEntry + slot]);
}

/* What the library reads at a slot: [0] whole, [1] part, [2] D. */
int Scaled(const BlobFeature &f, int slot, qsb::ScaledRect out[3]) {
  return (int)qsb::ScaleFeature(f.rects, f.type, SlotScale(slot), out);
}

void Set(uint8_t r[5], int x, int y, int w, int h) {
  r[0] = (uint8_t)x, r[1] = (uint8_t)y, r[2] = (uint8_t)w, r[3] = (uint8_t)h, r[4] = 0;
}

}  // namespace

// The factor is built by repeated multiplication by 1.15f widened to double, and each size is
// rounded to nearest. After two multiplications f is about 1.3225, so a 20 x 14 window gives inset
// 1, width 24 (18 x f = 23.8) and height 16 (12 x f = 15.9).
VarianceWindow SlotVarianceWindow(int windowWidth, int windowHeight, int slot) {
  double f = 1.0;
  for (int k = 0; k < qsb::kFirstScaleEntry + slot; ++k) f *= (double)1.15f;
  return {(int)(f + 0.5), (int)((windowWidth - 2) * f + 0.5), (int)((windowHeight - 2) * f + 0.5)};
}

// Weight times the part's share of the whole's area is 1, so the stored rectangles cancel on a
// flat image: a third at weight 3 in type 1, two quarters at weight 2 in type 2, equal areas in
// type 3.
const int kPartWeight[kTypes] = {2, 3, 2, 1, 3, 4};

// Weights are painted on a pixel grid so that overlapping rectangles add up before squaring. A 2 x
// 1 whole at -1 with a 1 x 1 part at 2 leaves pixels 1 and -1, norm 2; squaring each rectangle
// alone would give 6.
int64_t SquaredWeightSum(const WeightedRect *r, int n) {
  int maxX = 0, maxY = 0;
  for (int i = 0; i < n; ++i) {
    maxX = std::max(maxX, r[i].x + r[i].w);
    maxY = std::max(maxY, r[i].y + r[i].h);
  }
  std::vector<int> w((size_t)maxX * maxY, 0);
  for (int i = 0; i < n; ++i)
    for (int y = std::max(0, r[i].y); y < r[i].y + r[i].h; ++y)
      for (int x = std::max(0, r[i].x); x < r[i].x + r[i].w; ++x) w[(size_t)y * maxX + x] += r[i].weight;
  int64_t norm = 0;
  for (int v : w) norm += (int64_t)v * v;
  return norm;
}

int64_t BlobFeatureWeightNorm(const BlobFeature &f, int slot) {
  qsb::ScaledRect r[3];
  const int n = Scaled(f, slot, r);
  WeightedRect wr[3];
  for (int i = 0; i < n; ++i)
    wr[i] = {(int)r[i].x, (int)r[i].y, (int)r[i].w, (int)r[i].h, i == 0 ? -1 : kPartWeight[f.type]};
  return SquaredWeightSum(wr, n);
}

const char *BlobFeatureProblem(const BlobFeature &f, int windowWidth, int windowHeight, int slot) {
  if (!qsb::FeatureFits(f.rects, f.type, SlotScale(slot), windowWidth, windowHeight))
    return "a rectangle leaves the window";
  const VarianceWindow v = SlotVarianceWindow(windowWidth, windowHeight, slot);
  qsb::ScaledRect r[3];
  const int n = Scaled(f, slot, r);
  for (int i = 0; i < n; ++i) {
    if (r[i].w < 1 || r[i].h < 1) return "an empty rectangle";
    if (r[i].x < v.inset || r[i].y < v.inset || r[i].x + r[i].w > v.inset + v.width ||
        r[i].y + r[i].h > v.inset + v.height)
      return "a rectangle leaves the variance window";
  }
  // The bound |w| x sqrt(3 / n) < 4, squared to stay in integers: 3 |w|^2 < 16 n. A 24 x 16
  // variance window has n = 384, so the norm must stay below 2048.
  if (3 * BlobFeatureWeightNorm(f, slot) >= 16 * (int64_t)v.width * v.height)
    return "weights let value x inverse deviation reach 2^29";
  return nullptr;
}

bool BlobFeatureValid(const BlobFeature &f, int windowWidth, int windowHeight, int slots) {
  for (int slot = 0; slot < slots; ++slot)
    if (BlobFeatureProblem(f, windowWidth, windowHeight, slot)) return false;
  return true;
}

// Rejection sampling: shapes are drawn until one passes BlobFeatureValid at every slot, so the
// call does not return if the window admits no valid feature of the type. The result depends only
// on the arguments and the generator's state.
BlobFeature RandomBlobFeature(std::mt19937_64 &rng, int type, int W, int H, int slots) {
  auto pick = [&](int lo, int hi) {
    return hi <= lo ? lo : lo + (int)(rng() % (uint64_t)(hi - lo + 1));
  };
  for (;;) {
    BlobFeature f;
    f.type = type;
    const bool same = pick(0, 1) == 1; /* stacked: rectangle 1 as wide as rectangle 2 */
    const int k = type == 0 || type == 2 ? 2 : type == 3 ? 1 : type == 5 ? 4 : 3;
    const int w2 = pick(1, same || type == 2 ? W / 2 : W / k), h2 = pick(1, same ? H / k : H / 2);
    const int x = pick(0, W - 1), y = pick(0, H - 1);
    switch (type) {
      case 0:
        Set(f.rects[0], x, y, same ? w2 : 2 * w2, same ? 2 * h2 : h2);
        Set(f.rects[1], x, y, w2, h2);
        break;
      case 1:
        // The part is the middle third, so the whole starts one part before it, at a coordinate
        // that can be negative.
        Set(f.rects[0], same ? x : x - w2, same ? y - h2 : y, same ? w2 : 3 * w2, same ? 3 * h2 : h2);
        Set(f.rects[1], x, y, w2, h2);
        break;
      case 2:
        Set(f.rects[0], x, y, 2 * w2, 2 * h2);
        Set(f.rects[1], x, y, w2, h2);
        Set(f.rects[2], x + w2, y + h2, w2, h2);
        break;
      case 3: {
        // A square turned on its side is the same square, which the `same` case already draws.
        if (!same && w2 == h2) continue;
        const int x1 = pick(0, W - 1), y1 = pick(0, H - 1);
        if (x1 == x && y1 == y) continue;
        Set(f.rects[0], x1, y1, same ? w2 : h2, same ? h2 : w2);
        Set(f.rects[1], x, y, w2, h2);
        break;
      }
      default: {
        const int band = pick(0, k - 1);
        Set(f.rects[0], x, y, same ? w2 : k * w2, same ? k * h2 : h2);
        Set(f.rects[1], same ? x : x + band * w2, same ? y + band * h2 : y, w2, h2);
        break;
      }
    }
    bool sane = true;
    for (int i = 0; i < (type == 2 ? 3 : 2); ++i)
      sane = sane && f.rects[i][0] + f.rects[i][2] <= W && f.rects[i][1] + f.rects[i][3] <= H;
    // Set stores bytes, so a negative origin of the whole would have wrapped; the test therefore
    // uses x and y from before the cast.
    if (type == 1 && (same ? y < h2 : x < w2)) sane = false;
    if (sane && BlobFeatureValid(f, W, H, slots)) return f;
  }
}

SlotCorners BlobFeatureCorners(const BlobFeature &f, int slot, int stride) {
  qsb::ScaledRect r[3];
  const int n = Scaled(f, slot, r);
  SlotCorners c;
  memset(&c, 0, sizeof c);
  for (int i = 0; i < n; ++i) {
    const int x = (int)r[i].x & 255, y = (int)r[i].y & 255, w = (int)r[i].w & 255,
              h = (int)r[i].h & 255;
    // Corners go top left, top right, bottom left, bottom right, the order BlobFeatureValue adds
    // and subtracts them in. With stride 100, x 2, y 1, w 3, h 2 gives 102, 105, 302, 305. The
    // cells of D stay zero for features of two rectangles.
    int32_t *o = c.cell + 4 * i;
    o[0] = x + y * stride;
    o[1] = x + w + y * stride;
    o[2] = x + (y + h) * stride;
    o[3] = x + w + (y + h) * stride;
  }
  return c;
}

// `reach` bounds |t| in BlobBin; the extra 1 covers the shift rounding negative values down.
// Offset 0 gives 32768 + 1, hence a largest scale of 65534, and scale x t still fits in 31 bits.
int32_t MaxBlobBinScale(int32_t offset) {
  const int64_t reach = ((kProductBound + (offset < 0 ? -(int64_t)offset : offset)) >> 14) + 1;
  return (int32_t)(((int64_t(1) << 31) - 1) / reach);
}

BinMap BlobBinMapFor(int64_t lo, int64_t hi) {
  lo = std::max(lo, -kBlobOffsetBound);
  lo = std::min(lo, kBlobOffsetBound);
  // Keeps the division below from meeting a zero or negative range, as when all products are
  // equal.
  if (hi <= lo) hi = lo + 1;
  BinMap m;
  m.offset = (int32_t)lo;
  /* 48 bins over hi - lo: scale x (hi - lo) / 2^34 = 48. */
  int64_t scale = ((int64_t)kBins << 34) / (hi - lo);
  // The cap can leave a narrow range on few bins: lo 0 and hi 2^20 ask for scale 786432 but get
  // 65534, and product 2^20 then lands in bin 3. With hi 2^24 the scale is 49152, uncapped, and
  // product 2^23 lands in bin 24.
  scale = std::max<int64_t>(1, std::min<int64_t>(scale, MaxBlobBinScale(m.offset)));
  m.scale = (int32_t)scale;
  return m;
}

}  // namespace trainer
