/*
 * prefilter_sixseg.cpp - the six-segment test over the eye region.
 *
 * For window size n the grid uses a ~ 0.15 n, b ~ 0.375 n, c ~ 0.575 n,
 * d ~ 0.35 n, e = 2d - a, f = c + b - a, g ~ 0.8 n, q ~ 0.6 n. Upright,
 * point 4r + j lies at column (a, b, c, f)[j] and row (a, d, e)[r]: two
 * cell rows (eyes a..d, cheeks d..e) by three cell columns (left eye a..b,
 * bridge b..c, right eye c..f). The turned forms lay the three columns
 * along the rows and the two cell rows along the columns.
 */
#include "face/model/window_prefilter.h"

namespace {

struct SixSegGrid {
  MLong a, b, c, d, e, f, g, q;
};

SixSegGrid Grid(MLong n) {
  SixSegGrid s;
  s.a = (307 * n + 1024) >> 11;
  s.b = (3 * n + 4) >> 3;
  s.c = (589 * n + 512) >> 10;
  s.d = (717 * n + 1024) >> 11;
  s.e = 2 * s.d - s.a;
  s.f = s.c + s.b - s.a;
  s.g = (819 * n + 512) >> 10;
  s.q = (307 * n + 256) >> 9;
  return s;
}

void Place(MLong *points[SIXSEG_POINTS], const afImage *sum, const MLong cols[12],
           const MLong rows[12]) {
  MLong stride = sum->rowBytes / 4;
  MLong *base = (MLong *)sum->data;
  for (MLong i = 0; i < SIXSEG_POINTS; ++i) points[i] = base + (intptr_t)rows[i] * stride + cols[i];
}

inline MLong Value(MLong *const points[SIXSEG_POINTS], MLong i, MLong position) {
  return points[i][position];
}

/* The bridge-against-eyes condition and the eye-against-cheek sum E;
 * `turned` swaps the sign of the first two sums. */
bool BridgeNotDarker(MLong *const p[SIXSEG_POINTS], MLong pos, bool turned) {
  MUInt32 m = ((MUInt32)Value(p, 1, pos) - (MUInt32)Value(p, 2, pos)) -
              ((MUInt32)Value(p, 9, pos) - (MUInt32)Value(p, 10, pos));
  MUInt32 t = ((MUInt32)Value(p, 0, pos) - (MUInt32)Value(p, 3, pos)) -
              ((MUInt32)Value(p, 8, pos) - (MUInt32)Value(p, 11, pos));
  MInt64 M = (MLong)m, T = (MLong)t;
  if (turned) {
    M = -M;
    T = -T;
  }
  return !(9 * M < 4 * (T - M));
}

MInt64 EyeMinusCheek(MLong *const p[SIXSEG_POINTS], MLong pos) {
  MUInt32 e = (MUInt32)Value(p, 0, pos) - (MUInt32)Value(p, 1, pos) + (MUInt32)Value(p, 2, pos) -
              (MUInt32)Value(p, 3, pos) + (MUInt32)Value(p, 8, pos) - (MUInt32)Value(p, 9, pos) +
              (MUInt32)Value(p, 10, pos) - (MUInt32)Value(p, 11, pos) +
              2u * ((MUInt32)Value(p, 5, pos) + (MUInt32)Value(p, 7, pos) -
                    (MUInt32)Value(p, 4, pos) - (MUInt32)Value(p, 6, pos));
  return (MLong)e;
}

}  // namespace

MVoid PreCalculateSigFilter(MLong *points[SIXSEG_POINTS], MLong n, afImage *sumImage) {
  if (!points || !sumImage) return;
  SixSegGrid s = Grid(n);
  const MLong colOf[4] = {s.a, s.b, s.c, s.f}, rowOf[3] = {s.a, s.d, s.e};
  MLong cols[12], rows[12];
  for (MLong r = 0; r < 3; ++r)
    for (MLong j = 0; j < 4; ++j) {
      cols[4 * r + j] = colOf[j];
      rows[4 * r + j] = rowOf[r];
    }
  Place(points, sumImage, cols, rows);
}

MVoid PreCalculateSigFilter23(MLong *points[SIXSEG_POINTS], MLong n, afImage *sumImage,
                              MLong orientation) {
  if (!points || !sumImage) return;
  SixSegGrid s = Grid(n);
  MLong colOf[3], rowOf[4];
  if (orientation == 2) {
    const MLong c3[3] = {s.a, s.d, 2 * s.d - s.a};
    const MLong r4[4] = {s.g - 1, s.c - 1, s.b - 1, s.c + s.b - 1 - s.g};
    for (MLong i = 0; i < 3; ++i) colOf[i] = c3[i];
    for (MLong i = 0; i < 4; ++i) rowOf[i] = r4[i];
  } else {
    const MLong c3[3] = {2 * s.q - s.g - 1, s.q - 1, s.g - 1};
    const MLong r4[4] = {s.c + s.b - s.a, s.c, s.b, s.a};
    for (MLong i = 0; i < 3; ++i) colOf[i] = c3[i];
    for (MLong i = 0; i < 4; ++i) rowOf[i] = r4[i];
  }
  MLong cols[12], rows[12];
  for (MLong r = 0; r < 3; ++r)
    for (MLong j = 0; j < 4; ++j) {
      cols[4 * r + j] = colOf[r];
      rows[4 * r + j] = rowOf[j];
    }
  Place(points, sumImage, cols, rows);
}

MLong afSixSeg1_feature(MLong *points[SIXSEG_POINTS], MLong position) {
  if (!BridgeNotDarker(points, position, false)) return 0;
  return EyeMinusCheek(points, position) <= 0 ? 1 : 0;
}

MLong afSixSeg23_feature(MLong *points[SIXSEG_POINTS], MLong position, MLong orientation) {
  if (!BridgeNotDarker(points, position, true)) return 0;
  MInt64 e = EyeMinusCheek(points, position);
  if (orientation == 2) return -e <= 0 ? 1 : 0;
  return -e >= 0 ? 1 : 0;
}
