// The window pre-filters: the six-segment grid and its verdicts in the
// three orientations, the edge maps against a direct per-pixel reference,
// and the edge test's cell ranges.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "face/core/af_memory.h"
#include "face/model/window_prefilter.h"
#include "support/face_model_tables.h"

using facetest::TestIntegral;

namespace {

std::vector<MLong> Offsets(MLong *points[12], afImage *sum) {
  std::vector<MLong> out;
  for (int i = 0; i < 12; ++i) out.push_back((MLong)(points[i] - (MLong *)sum->data));
  return out;
}

TEST(SixSegment, GridForWindowTwenty) {
  TestIntegral ii(30, 30, false);
  const int st = 31;
  MLong *p[12];
  auto expect = [&](const int cols[12], const int rows[12]) {
    std::vector<MLong> got = Offsets(p, ii.Sum());
    for (int i = 0; i < 12; ++i) EXPECT_EQ(got[i], rows[i] * st + cols[i]) << i;
  };
  PreCalculateSigFilter(p, 20, ii.Sum());
  const int uc[12] = {3, 8, 12, 17, 3, 8, 12, 17, 3, 8, 12, 17};
  const int ur[12] = {3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11};
  expect(uc, ur);
  PreCalculateSigFilter23(p, 20, ii.Sum(), 2);
  const int lc[12] = {3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11};
  const int lr[12] = {15, 11, 7, 3, 15, 11, 7, 3, 15, 11, 7, 3};
  expect(lc, lr);
  PreCalculateSigFilter23(p, 20, ii.Sum(), 3);
  const int rc[12] = {7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15};
  const int rr[12] = {17, 12, 8, 3, 17, 12, 8, 3, 17, 12, 8, 3};
  expect(rc, rr);
}

// A 20x20 window in an image of 24x24 at (2, 2); `paint` fills it.
struct SixSegCase {
  std::vector<uint8_t> img = std::vector<uint8_t>(24 * 24, 128);
  void Set(int x, int y, uint8_t v) { img[(y + 2) * 24 + (x + 2)] = v; }
  MLong Run(int orientation) {
    TestIntegral ii(24, 24, false);
    ii.Build(img.data(), 24);
    MLong *p[12];
    MLong pos = 2 * 25 + 2;
    if (orientation == 1) {
      PreCalculateSigFilter(p, 20, ii.Sum());
      return afSixSeg1_feature(p, pos);
    }
    PreCalculateSigFilter23(p, 20, ii.Sum(), orientation);
    return afSixSeg23_feature(p, pos, orientation);
  }
};

// Eye cells dark, bridge and cheeks bright, in upright window coordinates;
// `turn` lays the pattern for orientation 2 (top to the left) or 3.
SixSegCase FaceLike(int turn, bool inverted) {
  SixSegCase c;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool eye = y >= 3 && y < 7 && ((x >= 3 && x < 8) || (x >= 12 && x < 17));
      uint8_t v = (uint8_t)(eye == !inverted ? 40 : 170);
      // (x, y) of the upright face goes to (y, 19 - x) turned left and to
      // (19 - y, x) turned right.
      if (turn == 1) c.Set(x, y, v);
      if (turn == 2) c.Set(y, 19 - x, v);
      if (turn == 3) c.Set(19 - y, x, v);
    }
  return c;
}

TEST(SixSegment, VerdictsByOrientation) {
  // Uniform grey: only the areas count (bridge 32 pixels against 80 eye
  // pixels upright and in orientation 3, against 64 in orientation 2).
  EXPECT_EQ(SixSegCase().Run(1), 0);
  EXPECT_EQ(SixSegCase().Run(2), 1);
  EXPECT_EQ(SixSegCase().Run(3), 0);
  for (int o = 1; o <= 3; ++o) {
    EXPECT_EQ(FaceLike(o, false).Run(o), 1) << "dark eyes pass, orientation " << o;
    EXPECT_EQ(FaceLike(o, true).Run(o), 0) << "bright eyes fail, orientation " << o;
  }
}

// Edge maps of a grey image in a context whose images live in an arena.
struct EdgeContext {
  int W, H;
  afMemManager *arena;
  FaceEngineContext ctx;
  TestIntegral ii;
  std::vector<uint8_t> grey;
  EdgeContext(int w, int h) : W(w), H(h), ii(w, h, false), grey((size_t)w * h) {
    arena = fpaf_afCreateMemManager(1 << 20, nullptr);
    memset(&ctx, 0, sizeof(ctx));
    ctx.grayImage = fpaf_afCreateImage(W, H, AF_DEPTH_8U, 1, arena);
    ctx.edgeMapUpright = fpaf_afCreateImage((W - 4) / 2 + 2, (H - 6) / 3 + 2, AF_DEPTH_8U, 1, arena);
    ctx.edgeSumUpright = fpaf_afCreateImage((W - 4) / 2 + 3, (H - 6) / 3 + 3, AF_DEPTH_32S, 1, arena);
    ctx.edgeMapTurned = fpaf_afCreateImage((W - 6) / 3 + 1, (H - 4) / 2 + 1, AF_DEPTH_8U, 1, arena);
    ctx.edgeSumTurned = fpaf_afCreateImage((W - 6) / 3 + 2, (H - 4) / 2 + 2, AF_DEPTH_32S, 1, arena);
    ctx.sumImage = ii.Sum();
  }
  ~EdgeContext() { fpaf_afDestroyMemManager(&arena); }
  void Build(int orientation) {
    ii.Build(grey.data(), W);
    // Stale map content must not survive.
    afImage *map = orientation <= 1 ? ctx.edgeMapUpright : ctx.edgeMapTurned;
    for (int r = 0; r < map->height; ++r) memset(map->data + r * map->rowBytes, 77, map->width);
    fpaf_GetHaarEdgeSumMap(&ctx, orientation);
  }
  int Pix(int x, int y) const { return grey[(size_t)y * W + x]; }
  int Box(int x0, int y0, int x1, int y1) const {
    int s = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) s += Pix(x, y);
    return s;
  }
  // The cell's bar score, pixel by pixel.
  int Reference(bool upright, int col, int row) const {
    int v;
    if (upright) {
      if (!(3 * row < H - 6) || !(2 * col < W - 4)) return 0;
      int x = 2 * col, y = 3 * row;
      v = Box(x, y, x + 4, y + 2) + Box(x, y + 4, x + 4, y + 6) - 2 * Box(x, y + 2, x + 4, y + 4);
    } else {
      if (!(2 * row < H - 4) || !(3 * col < W - 6)) return 0;
      int x = 3 * col, y = 2 * row;
      v = Box(x, y, x + 2, y + 4) + Box(x + 4, y, x + 6, y + 4) - 2 * Box(x + 2, y, x + 4, y + 4);
    }
    return v < 0 ? 0 : (v >> 4 > 255 ? 255 : v >> 4);
  }
};

TEST(EdgeMap, CellsMatchThePixelReference) {
  EdgeContext e(41, 33);
  std::mt19937 rng(5);
  for (uint8_t &p : e.grey) p = (uint8_t)(rng() % 256);
  for (int o : {1, 2}) {
    e.Build(o);
    bool up = o == 1;
    afImage *map = up ? e.ctx.edgeMapUpright : e.ctx.edgeMapTurned;
    afImage *sum = up ? e.ctx.edgeSumUpright : e.ctx.edgeSumTurned;
    int zero = 0, positive = 0;
    for (int r = 0; r < map->height; ++r)
      for (int c = 0; c < map->width; ++c) {
        int got = map->data[r * map->rowBytes + c];
        ASSERT_EQ(got, e.Reference(up, c, r)) << o << " " << c << " " << r;
        (got ? positive : zero)++;
      }
    EXPECT_GT(zero, 0);
    EXPECT_GT(positive, 0);
    // Its integral: the last entry sums the whole map.
    int total = 0;
    for (int r = 0; r < map->height; ++r)
      for (int c = 0; c < map->width; ++c) total += map->data[r * map->rowBytes + c];
    EXPECT_EQ(((MLong *)(sum->data + (sum->height - 1) * sum->rowBytes))[sum->width - 1], total);
  }
}

TEST(EdgeMap, WeakOrBrightBarsScoreZeroAndTheStrongestSaturates) {
  EdgeContext e(20, 20);
  // A bar of the two middle rows of cell (0, 0), `middle` against
  // `outer`, over its four columns or over one pixel only: the score is
  // 16 x the difference for the whole bar (then >> 4).
  const struct {
    int outer, middle;
    bool onePixel;
    int cell;
  } cases[] = {{100, 100, false, 0}, {100, 140, false, 0}, {100, 99, true, 0},
               {100, 93, true, 0},   {100, 92, true, 1},  {100, 99, false, 1},  {100, 60, false, 40},
               {255, 0, false, 255}};
  for (const auto &cs : cases) {
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        bool bar = (y == 2 || y == 3) && (!cs.onePixel || (x == 1 && y == 2));
        e.grey[y * 20 + x] = (uint8_t)(bar ? cs.middle : cs.outer);
      }
    e.Build(1);
    EXPECT_EQ(e.ctx.edgeMapUpright->data[0], cs.cell) << cs.outer << "/" << cs.middle;
  }
}

TEST(EdgeTest, CellRangesFromTheWindowPosition) {
  // An edge map of ones: its integral at (c, r) is c x r, so the sum over
  // a window is the number of cells it covers.
  afMemManager *arena = fpaf_afCreateMemManager(1 << 16, nullptr);
  afImage *sum = fpaf_afCreateImage(40, 40, AF_DEPTH_32S, 1, arena);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) ((MLong *)(sum->data + r * sum->rowBytes))[c] = c * r;
  const struct {
    int x, y, n, upright, cells;
  } cases[] = {
      // upright: columns ((x-2)>>1)+1 .. ((x+n-3)>>1)+1, rows by thirds
      {0, 0, 20, 1, 9 * 6},   // cA 0 (left border), cB 9; rA 0, rB 6
      {1, 0, 20, 1, 10 * 6},  // cA 0, cB 10
      {2, 3, 20, 1, 9 * 6},   // cA 1, cB 10; rA 1, rB 7
      {0, 0, 20, 0, 6 * 9},   // turned: columns by thirds, rows by halves
      {5, 1, 24, 0, 8 * 12},  // cA 1 ((1705-1023)>>10 = 0), cB 9; rA 0, rB 12
  };
  for (const auto &cs : cases) {
    EXPECT_EQ(afHaarEdge(sum, cs.x, cs.y, cs.n, cs.cells - 1, cs.upright), 1) << cs.x << "," << cs.y;
    EXPECT_EQ(afHaarEdge(sum, cs.x, cs.y, cs.n, cs.cells, cs.upright), 0) << cs.x << "," << cs.y;
  }
  fpaf_afDestroyMemManager(&arena);
}

}  // namespace
