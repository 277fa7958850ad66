/*
 * face_features.cpp - face model features: generation, checks, corners.
 */
#include "tools/cascade_trainer/face_features.h"

#include <algorithm>
#include <cmath>

namespace trainer {

namespace {

void Set(FaceFeatureRects *r, int k, int x, int y, int w, int h) {
  r->rect[k][0] = (MByte)x;
  r->rect[k][1] = (MByte)y;
  r->rect[k][2] = (MByte)w;
  r->rect[k][3] = (MByte)h;
}

/* Sum of squared pixel weights of the scaled rectangles (value = weight x
 * I(part) - I(whole); type 2: 2 I(TL) + 2 I(BR) - I(whole)): the sum over
 * rectangle pairs of their weights times their overlap, so windows of any
 * scale cost the same. */
int64_t WeightNorm(int type, const facemodel::ScaledRect *r) {
  // Rectangle 0 is the whole with weight -1, the others are parts. With part weight 2, a 4 x 2
  // whole and a 2 x 2 half give 8 - 16 + 16 = 8, which is eight pixels of weight 1 or -1.
  const int used = type == 2 ? 3 : 2;
  int64_t norm = 0;
  for (int i = 0; i < used; ++i)
    for (int j = 0; j < used; ++j) {
      const int64_t wi = i == 0 ? -1 : kPartWeight[type], wj = j == 0 ? -1 : kPartWeight[type];
      const int64_t ox = std::min(r[i].x + r[i].w, r[j].x + r[j].w) - std::max(r[i].x, r[j].x);
      const int64_t oy = std::min(r[i].y + r[i].h, r[j].y + r[j].h) - std::max(r[i].y, r[j].y);
      // Both overlaps must be positive: two negative ones would multiply to a false positive area.
      if (ox > 0 && oy > 0) norm += wi * wj * ox * oy;
    }
  return norm;
}

}  // namespace

// Runs its checks from cheap to costly and returns the first problem found. The weight test comes
// last and works on the scaled rectangles, because rounding changes their areas.
const char *FaceFeatureProblem(int type, const FaceFeatureRects &rects, int window, double sigma) {
  const MLong s = facemodel::ScaleQ10(sigma);
  const MLong side = facemodel::WindowSide(window, sigma);
  if (!facemodel::FeatureInsideWindow(type, rects, s, side)) return "a rectangle leaves the window";
  facemodel::ScaledRect r[5];
  const int n = (int)facemodel::ScaleFeatureRects(type, rects, s, side, r);
  // The variance area starts at the rounded factor and spans the rounded inner side. For a window
  // of 20 at sigma 1.5 that is m = 2 and wv = 27, so rectangles must stay within 2..29.
  const int m = (int)(sigma + 0.5), wv = (int)((window - 2) * sigma + 0.5);
  for (int q = 0; q < n; ++q)
    if (r[q].w < 1 || r[q].h < 1 || r[q].x < m || r[q].y < m || r[q].x + r[q].w > m + wv ||
        r[q].y + r[q].h > m + wv)
      return "a rectangle leaves the variance window";
  // This is |w|^2 < 4 n / 3 without a division. At sigma 1, wv is 18 and the norm must stay below
  // 432: a half-split over all 324 pixels passes with 324, while a middle third of weight 3 over
  // the same area gives 648 and fails.
  if (3 * WeightNorm(type, r) >= 4 * (int64_t)wv * wv)
    return "weights let value x inverse deviation reach 2^29";
  return nullptr;
}

bool FaceFeatureValid(const FaceFeature &f) {
  for (int count = kFaceMinScales; count <= FACE_CASCADE_MAX_SCALES; ++count) {
    double sigma[FACE_CASCADE_MAX_SCALES];
    const int n = (int)facemodel::ScaleSigmas(count, sigma);
    for (int k = 0; k < n; ++k)
      if (FaceFeatureProblem(f.type, f.rects, kFaceWindow, sigma[k])) return false;
  }
  return true;
}

// Draws until a feature passes FaceFeatureValid, so the number of values taken from rng varies.
// Calls sharing a generator must therefore keep their order. The type must lie in 0..kTypes - 1,
// as it indexes the table of parts.
FaceFeature RandomFaceFeature(std::mt19937_64 &rng, int type) {
  /* Stored rectangles inside the 18 x 18 variance area at scale 1. */
  const int lo = 1, hi = kFaceWindow - 1;
  // Both ends are included: pick(2, 5) takes rng() % 4 + 2. When only one value is possible,
  // nothing is drawn from rng.
  auto pick = [&](int a, int b) { return a >= b ? a : (int)(rng() % (uint64_t)(b - a + 1)) + a; };
  for (;;) {
    FaceFeature f;
    f.type = type;
    const bool side = rng() & 1;
    const int parts[kTypes] = {2, 3, 2, 2, 3, 4};
    const int n = parts[type];
    /* Part size along the split axis, and the other side. */
    const int span = hi - lo;
    // Bounded so that n parts fit the span of 18: four parts are at most 4 wide each, 16 together.
    const int part = pick(1, std::max(1, span / n));
    const int other = pick(1, span);
    int w = side ? n * part : other, h = side ? other : n * part;
    if (type == 2) {
      // Even sides let both be halved exactly, so the two quarters cover half of the whole and
      // weight 2 balances them.
      w = 2 * pick(1, span / 2);
      h = 2 * pick(1, span / 2);
    }
    if (w > span || h > span) continue;
    const int x = pick(lo, hi - w), y = pick(lo, hi - h);
    switch (type) {
      case 0:
        Set(&f.rects, 0, x, y, w, h);
        Set(&f.rects, 1, x, y, side ? part : w, side ? h : part);
        break;
      case 1:
        Set(&f.rects, 0, x, y, w, h);
        Set(&f.rects, 1, side ? x + part : x, side ? y : y + part, side ? part : w, side ? h : part);
        break;
      case 2:
        Set(&f.rects, 0, x, y, w, h);
        Set(&f.rects, 1, x, y, w / 2, h / 2);
        Set(&f.rects, 2, x + w / 2, y + h / 2, w / 2, h / 2);
        break;
      case 3: /* two equal rectangles side by side or stacked */
        Set(&f.rects, 0, x, y, side ? part : w, side ? h : part);
        // There is no enclosing rectangle here: with part weight 1 the value is the second
        // rectangle minus the first.
        Set(&f.rects, 1, side ? x + part : x, side ? y : y + part, side ? part : w, side ? h : part);
        break;
      default: { /* 4, 5: the band at any of the n places */
        // With n = 4, part = 3 and j = 2 the whole is 12 long and the band starts 6 in. The band
        // is one n-th of the whole, so a weight of n makes the value zero on even grey.
        const int j = pick(0, n - 1);
        Set(&f.rects, 0, x, y, w, h);
        Set(&f.rects, 1, side ? x + j * part : x, side ? y : y + j * part, side ? part : w,
            side ? h : part);
        break;
      }
    }
    if (FaceFeatureValid(f)) return f;
  }
}

SlotCorners FaceFeatureCorners(const FaceFeature &f, double sigma, int stride) {
  facemodel::ScaledRect r[5];
  facemodel::ScaleFeatureRects(f.type, f.rects, facemodel::ScaleQ10(sigma),
                               facemodel::WindowSide(kFaceWindow, sigma), r);
  SlotCorners c = {};
  const int rects = f.type == 2 ? 3 : 2;
  for (int i = 0; i < rects; ++i) {
    const int x = (int)r[i].x, y = (int)r[i].y, w = (int)r[i].w, h = (int)r[i].h;
    // The order is top-left, top-right, bottom-left, bottom-right, as FaceFeatureValue expects.
    // With stride 100, a rectangle at (2, 3) of 4 x 5 gives 302, 306, 802 and 806.
    c.cell[4 * i + 0] = y * stride + x;
    c.cell[4 * i + 1] = y * stride + x + w;
    c.cell[4 * i + 2] = (y + h) * stride + x;
    c.cell[4 * i + 3] = (y + h) * stride + x + w;
  }
  return c;
}

FaceBinMap FaceBinMapFor(int64_t lo, int64_t hi) {
  // At least 1, so equal products do not divide by zero.
  const int64_t range = std::max<int64_t>(hi - lo, 1);
  const int64_t offset = std::max(-kBlobOffsetBound, std::min(kBlobOffsetBound, -lo));
  // FaceBin shifts right by 14 and then 21, 35 bits in all, hence 2^35. A range of 2^24 gives
  // 98304 before the cap: the top product becomes 1024 x 98304 = 48 x 2^21, bin 48, which FaceBin
  // clamps to 47.
  const double scale = 48.0 * std::ldexp(1.0, 35) / (double)range;
  FaceBinMap m;
  m.offset = (MLong)offset;
  // Limited while still a double, because a tiny range gives a scale too large for the integer
  // type.
  m.scale = (MLong)std::max(1.0, std::min((double)FACE_CASCADE_MAX_BIN_SCALE, std::floor(scale)));
  return m;
}

}  // namespace trainer
