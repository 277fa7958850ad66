// Coordinate transforms between detection and input-image pixels, the
// confirmed-area test and the integer square roots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "face/core/af_transform.h"

namespace {

struct Geometry {
  afImage input{}, gray{};
  FaceEngineContext ctx{};
  // Zooms as initialisation derives them for a Wi x Hi frame with a
  // Wd x Hd detection image (both even).
  Geometry(MLong wi, MLong hi, MLong wd, MLong hd) {
    input.width = wi;
    input.height = hi;
    gray.width = wd;
    gray.height = hd;
    ctx.inputImage = &input;
    ctx.grayImage = &gray;
    double z = (double)(wi > hi ? wi : hi) / (double)(wd > hd ? wd : hd);
    ctx.zoom = (MLong)(z * 1024 + 0.5);
    ctx.zoomInv = (MLong)(1024 / z + 0.5);
    MLong L = wi > hi ? wi : hi;
    if (L <= 320) {
      ctx.fineZoom = ctx.fineZoomInv = 1024;
      ctx.midZoom = 1536;
      ctx.midZoomInv = 683;
      ctx.fineLeft = (wi + 1 - wd) >> 1;
      ctx.fineTop = (hi + 1 - hd) >> 1;
    } else {
      float f = (float)((L + 1) >> 1) / 160.0f;
      ctx.fineLeft = (wi + 1) >> 2;
      ctx.fineTop = (hi + 1) >> 2;
      ctx.fineZoom = (MLong)(f * 1024 + 0.5);
      ctx.fineZoomInv = (MLong)(1024 / f + 0.5);
      float g = 1.5f * f;
      ctx.midZoom = (MLong)(g * 1024 + 0.5);
      ctx.midZoomInv = (MLong)(1024 / g + 0.5);
    }
    ctx.midLeft = (wi + 1 - ((ctx.midZoom * wd + 512) >> 10)) >> 1;
    ctx.midTop = (hi + 1 - ((ctx.midZoom * hd + 512) >> 10)) >> 1;
    ctx.zoomDiag = ctx.zoom * 181;
    ctx.midZoomDiag = ctx.midZoom * 181;
    ctx.fineZoomDiag = ctx.fineZoom * 181;
    ctx.zoomInvDiag = ctx.zoomInv * 181;
    ctx.midZoomInvDiag = ctx.midZoomInv * 181;
    ctx.fineZoomInvDiag = ctx.fineZoomInv * 181;
    ctx.orientation = 1;
    ctx.fullDetection = 1;
  }
  // Q10 zoom of the frame's current mode.
  MLong ModeZoom() const {
    switch (ctx.searchMode) {
      case 0: return ctx.zoom;
      case 1: return ctx.midZoom;
      case 4: return ctx.rotatedScale == 0 ? ctx.fineZoom
                     : ctx.rotatedScale == 1 ? ctx.midZoom : ctx.zoom;
      default: return ctx.fineZoom;
    }
  }
};

TEST(Transform, WholeFrameExample) {
  Geometry g(640, 480, 320, 240);
  g.ctx.zoom = 2048;
  g.ctx.zoomInv = 512;
  g.ctx.searchMode = 0;
  MLong X, Y, S, x, y, s;
  TransformDetectionCoordinatestoImageCoordinates(10, 20, 20, &g.ctx, &X, &Y, &S);
  EXPECT_EQ(X, 20);
  EXPECT_EQ(Y, 40);
  EXPECT_EQ(S, 40);
  TransformImageCoordinatestoDetectionCoordinates(X, Y, S, &g.ctx, &x, &y, &s);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(s, 20);
}

TEST(Transform, QuadrantOffsetsAndRegionOrigins) {
  Geometry g(641, 481, 160, 120);
  MLong X, Y, S;
  g.ctx.searchMode = 3;
  // Full-detection frames read scheduleQuadrant, tracking frames trackQuadrant.
  struct Case {
    MLong full, schedQ, trackQ, wantX, wantY;
  } cases[] = {
      {1, 3, 0, 321, 241}, {1, 2, 1, 321, 0}, {1, 1, 2, 0, 241}, {0, 3, 0, 0, 0}, {0, 0, 2, 321, 0},
  };
  for (const Case &c : cases) {
    g.ctx.fullDetection = c.full;
    g.ctx.scheduleQuadrant = c.schedQ;
    g.ctx.trackQuadrant = c.trackQ;
    TransformDetectionCoordinatestoImageCoordinates(0, 0, 20, &g.ctx, &X, &Y, &S);
    EXPECT_EQ(X, c.wantX);
    EXPECT_EQ(Y, c.wantY);
  }
  g.ctx.searchMode = 1;
  TransformDetectionCoordinatestoImageCoordinates(0, 0, 20, &g.ctx, &X, &Y, &S);
  EXPECT_EQ(X, g.ctx.midLeft);
  EXPECT_EQ(Y, g.ctx.midTop);
  g.ctx.searchMode = 2;
  TransformDetectionCoordinatestoImageCoordinates(0, 0, 20, &g.ctx, &X, &Y, &S);
  EXPECT_EQ(X, g.ctx.fineLeft);
  EXPECT_EQ(Y, g.ctx.fineTop);
}

TEST(Transform, RotatedCentresMeetAndUnknownModesWriteNothing) {
  Geometry g(640, 480, 160, 120);
  g.ctx.searchMode = 4;
  MLong X, Y, S;
  for (MLong scale = 0; scale < 3; ++scale)
    for (MLong dir = 0; dir < 2; ++dir) {
      g.ctx.rotatedScale = scale;
      g.ctx.rotatedDirection = dir;
      TransformDetectionCoordinatestoImageCoordinates(80, 60, 20, &g.ctx, &X, &Y, &S);
      EXPECT_EQ(X, 320);
      EXPECT_EQ(Y, 240);
      EXPECT_EQ(S, (g.ModeZoom() * 20) >> 10);
    }
  // Direction 1: one detection column to the right goes right and down.
  g.ctx.rotatedScale = 2;
  g.ctx.rotatedDirection = 1;
  TransformDetectionCoordinatestoImageCoordinates(90, 60, 20, &g.ctx, &X, &Y, &S);
  EXPECT_GT(X, 320);
  EXPECT_GT(Y, 240);
  g.ctx.rotatedDirection = 0;  // right and up
  TransformDetectionCoordinatestoImageCoordinates(90, 60, 20, &g.ctx, &X, &Y, &S);
  EXPECT_GT(X, 320);
  EXPECT_LT(Y, 240);

  struct Bad {
    MLong mode, rotatedScale;
  } bad[] = {{5, 0}, {-1, 0}, {4, 3}, {4, -1}};
  for (const Bad &b : bad) {
    g.ctx.searchMode = b.mode;
    g.ctx.rotatedScale = b.rotatedScale;
    MLong a = -7, c = -7, d = -7;
    TransformDetectionCoordinatestoImageCoordinates(10, 10, 20, &g.ctx, &a, &c, &d);
    TransformImageCoordinatestoDetectionCoordinates(10, 10, 20, &g.ctx, &a, &c, &d);
    EXPECT_EQ(a, -7);
    EXPECT_EQ(c, -7);
    EXPECT_EQ(d, -7);
  }
}

TEST(Transform, UpsideDownMirrorsTheRowBothWays) {
  Geometry g(320, 240, 160, 120);
  g.ctx.searchMode = 0;
  g.ctx.orientation = 4;
  MLong X, Y, S, x, y, s;
  TransformDetectionCoordinatestoImageCoordinates(10, 0, 20, &g.ctx, &X, &Y, &S);
  EXPECT_EQ(X, 20);
  EXPECT_EQ(Y, 238);  // row 0 of the flipped image is row 119
  TransformImageCoordinatestoDetectionCoordinates(20, 238, 40, &g.ctx, &x, &y, &s);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 0);
}

// Round trips for every mode, rotated region, direction and orientation
// over frames of several sizes, for points of the searched region. Errors
// are measured in detection pixels: detection -> image -> detection
// directly, image -> detection -> image as input pixels over the mode's
// zoom. The axis-parallel modes round, so a
// point comes back within one detection pixel; the rotated mode truncates
// on both turned axes, up to sqrt(2) of them. On top of that comes what the
// Q10 inverse zoom loses over the detection image at large zooms.
TEST(Transform, RoundTripsStayWithinTheirRounding) {
  struct Frame {
    MLong wi, hi, wd, hd;
  } frames[] = {{640, 480, 160, 120}, {320, 240, 160, 120}, {1280, 720, 160, 90},
                {176, 144, 160, 130}, {2592, 1944, 160, 120}, {4000, 3000, 160, 120}};
  double worstDet[2] = {0, 0}, worstImg[2] = {0, 0}, worstSize[2] = {0, 0};
  std::mt19937 rng(5);
  for (const Frame &f : frames) {
    Geometry g(f.wi, f.hi, f.wd, f.hd);
    double frameWorst[2] = {0, 0};
    for (MLong mode = 0; mode <= 4; ++mode)
      for (MLong sub = 0; sub < (mode == 4 ? 6 : mode == 3 ? 4 : 1); ++sub)
        for (MLong orient = 1; orient <= 4; ++orient) {
          const int rot = mode == 4;
          g.ctx.searchMode = mode;
          g.ctx.orientation = orient;
          g.ctx.rotatedScale = sub / 2;
          g.ctx.rotatedDirection = sub & 1;
          g.ctx.scheduleQuadrant = sub;
          const double zoom = g.ModeZoom() / 1024.0;
          // What the Q10 inverse loses across the detection image: zero for
          // exact zooms, 0.3% for a zoom of 12.15 (inverse 84/1024).
          const MLong inv = mode == 0 || (rot && sub / 2 == 2) ? g.ctx.zoomInv
                            : mode == 1 || (rot && sub / 2 == 1) ? g.ctx.midZoomInv
                                                                 : g.ctx.fineZoomInv;
          const double drift = std::fabs(g.ModeZoom() * (double)inv / 1048576.0 - 1.0) *
                               (rot ? 2.0 : 1.0) * (f.wd > f.hd ? f.wd : f.hd);
          const double bound = (rot ? 1.5 : 1.0) + drift;
          for (int k = 0; k < 400; ++k) {
            MLong s = 20 + (MLong)(rng() % 40);
            MLong x = (MLong)(rng() % (unsigned)f.wd), y = (MLong)(rng() % (unsigned)f.hd);
            MLong X, Y, S, x2, y2, s2;
            TransformDetectionCoordinatestoImageCoordinates(x, y, s, &g.ctx, &X, &Y, &S);
            TransformImageCoordinatestoDetectionCoordinates(X, Y, S, &g.ctx, &x2, &y2, &s2);
            double e = std::fmax(std::abs(x2 - x), std::abs(y2 - y));
            worstDet[rot] = std::fmax(worstDet[rot], e);
            worstSize[rot] = std::fmax(worstSize[rot], std::abs(s2 - s));
            ASSERT_LE(e, 1) << "mode " << mode << " sub " << sub << " orient " << orient;
            ASSERT_LE(std::abs(s2 - s), 1);
            // An input pixel of the searched region: the image of a
            // detection pixel moved by up to half a detection pixel.
            const MLong half = (MLong)(zoom / 2);
            X += half ? (MLong)(rng() % (unsigned)(2 * half + 1)) - half : 0;
            Y += half ? (MLong)(rng() % (unsigned)(2 * half + 1)) - half : 0;
            MLong X2, Y2, S2;
            TransformImageCoordinatestoDetectionCoordinates(X, Y, S, &g.ctx, &x2, &y2, &s2);
            TransformDetectionCoordinatestoImageCoordinates(x2, y2, s2, &g.ctx, &X2, &Y2, &S2);
            double ei = std::fmax(std::abs(X2 - X), std::abs(Y2 - Y)) / zoom;
            worstImg[rot] = std::fmax(worstImg[rot], ei);
            frameWorst[rot] = std::fmax(frameWorst[rot], ei);
            ASSERT_LE(ei, bound) << "mode " << mode << " sub " << sub << " orient " << orient
                                 << " frame " << f.wi << "x" << f.hi;
          }
        }
    printf("%dx%d: image->detection->image worst %.3f (axis-parallel), %.3f (rotated) "
           "detection px\n", (int)f.wi, (int)f.hi, frameWorst[0], frameWorst[1]);
  }
  for (int rot = 0; rot < 2; ++rot)
    printf("%s: worst detection->image->detection %.0f px, image->detection->image %.3f "
           "detection px, size %.0f\n",
           rot ? "rotated" : "axis-parallel", worstDet[rot], worstImg[rot], worstSize[rot]);
}

TEST(ConfirmedArea, StrictlyInsideLiveTracksOnly) {
  MLong state[2] = {1, 0};
  MRECT rects[2] = {{10, 20, 50, 60}, {100, 100, 200, 200}};
  FaceTrackState t{};
  t.faceCount = 2;
  t.trackState = state;
  t.faceRect = rects;
  struct Case {
    MLong row, col, want;
  } cases[] = {{40, 30, 1}, {20, 30, 0}, {60, 30, 0}, {40, 10, 0}, {40, 50, 0},
               {21, 11, 1}, {59, 49, 1}, {150, 150, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(isInVeryfiedArea(&t, nullptr, c.row, c.col), c.want) << c.row << "," << c.col;
  state[1] = 2;
  EXPECT_EQ(isInVeryfiedArea(&t, nullptr, 150, 150), 1);
  t.faceCount = 1;
  EXPECT_EQ(isInVeryfiedArea(&t, nullptr, 150, 150), 0);
}

TEST(IntegerRoots, FastSquareRootFromTheTable) {
  struct Case {
    MLong v, want;
  } cases[] = {{-1, -1}, {-100000, -1}, {0, 0}, {1, 1}, {255, 15}, {256, 16}, {324, 18},
               {1 << 30, 32768}, {0x7FFFFFFF, 46080}, {65536, 256}, {1000000, 996}};
  for (const Case &c : cases) EXPECT_EQ(affastSqrt(c.v), c.want) << c.v;
  EXPECT_EQ(afSquareRootTable[0], 0);
  EXPECT_EQ(afSquareRootTable[1], 16);
  EXPECT_EQ(afSquareRootTable[5], 35);
  EXPECT_EQ(afSquareRootTable[255], 255);
  // A few significant bits: within 1/32 (plus one) of the true root.
  std::mt19937 rng(11);
  for (int i = 0; i < 100000; ++i) {
    MLong v = (MLong)(rng() & 0x7FFFFFFF);
    double r = std::sqrt((double)v);
    ASSERT_LE(std::fabs(affastSqrt(v) - r), r / 32 + 1) << v;
  }
}

uint64_t ExactRoot(uint64_t v) {
  uint64_t r = (uint64_t)std::sqrt((long double)v);
  if (r > 0xFFFFFFFFull) r = 0xFFFFFFFFull;  // a double's root of 2^64 - 1 rounds up
  while (r * r > v) --r;
  while (r < 0xFFFFFFFFull && (r + 1) * (r + 1) <= v) ++r;
  return r;
}

TEST(IntegerRoots, Sqrt64IsExact) {
  const uint64_t edges[] = {0, 1, 2, 3, 4, 15, 16, 17, 0xFFFF, 0x10000, 0xFFFFFFFFull,
                            0x100000000ull, (1ull << 46) + 1, (1ull << 62), ~0ull, ~0ull - 1,
                            0xFFFFFFFE00000001ull, 0xFFFFFFFE00000000ull};
  for (uint64_t v : edges) EXPECT_EQ(afSqrt64(v), ExactRoot(v)) << v;
  EXPECT_EQ(afSqrt64(~0ull), 4294967295u);
  EXPECT_EQ(afSqrt64((1ull << 46) + 1), 1u << 23);
  std::mt19937_64 rng(42);
  for (int i = 0; i < 1000000; ++i) {
    uint64_t v = rng() >> (rng() % 64);
    uint64_t r = afSqrt64(v);
    ASSERT_TRUE(r * r <= v && (r == 0xFFFFFFFFull || (r + 1) * (r + 1) > v)) << v;
  }
  for (uint64_t r = 1; r < 70000; ++r) {  // perfect squares and their neighbours
    ASSERT_EQ(afSqrt64(r * r), r);
    ASSERT_EQ(afSqrt64(r * r - 1), r - 1);
  }
}

}  // namespace
