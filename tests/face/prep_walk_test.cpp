// The 45-degree walk and its span tables.
#include <gtest/gtest.h>

#include <vector>

#include "face/prep/walk45.h"

namespace {

// Checks the per-row column spans of two diagonal walks over a frame, a span being the first and
// last detection column whose sample falls inside the frame. Tables has CreateScaleTables fill
// both span tables and hands out rows as Span values. WalkPosition computes the positions
// independently, so a test can scan a row column by column and compare the run it finds with the
// stored bytes. Other tests pin known rows, full rows, a halved frame, zero rows and dirty
// buffers.
struct Span {
  int first, last;
};

// Each row takes two bytes, first then last column. The buffers start zeroed, so a byte the call
// leaves alone reads as 0.
struct Tables {
  std::vector<MByte> a, b;
  Tables(MLong w, MLong h, MLong detW, MLong detH, MLong zoom)
      : a(static_cast<size_t>(detH) * 2, 0), b(static_cast<size_t>(detH) * 2, 0) {
    CreateScaleTables(a.data(), b.data(), w, h, detW, detH, zoom);
  }
  Span A(int row) const { return {a[2 * row], a[2 * row + 1]}; }
  Span B(int row) const { return {b[2 * row], b[2 * row + 1]}; }
};

// The walk written out by its closed formulas (no stepping), in 64 bits.
void WalkPosition(MLong w, MLong h, MLong detW, MLong detH, MLong zoom, int dir, int i, int j,
                  int64_t *x, int64_t *y) {
  // Step per column or row in 1/32768 pixel; 23170 / 32768 is about the cosine of 45 degrees. Zoom
  // 4096 gives 92680, about 2.83 pixels.
  const int64_t d = (static_cast<int64_t>(zoom) * 23170) >> 10;
  const int64_t cx = static_cast<int64_t>(w >> 1) << 15, cy = static_cast<int64_t>(h >> 1) << 15;
  // These offsets put the grid's middle on the frame centre: for 160x120, s = 140 and dd = 20, so
  // row 60, column 80 lands on (cx, cy).
  const int64_t s = (detW + detH) / 2, dd = (detW - detH) / 2;
  if (dir == 1) {
    *x = cx - dd * d - i * d + j * d;
    *y = cy - s * d + i * d + j * d;
  } else {
    *x = cx - s * d + i * d + j * d;
    *y = cy + dd * d + i * d - j * d;
  }
}

TEST(SpanTables, DocumentedRowsOfTheVgaFrame) {
  Tables t(640, 480, 160, 120, 4096);  // d = 92680
  EXPECT_EQ(92680, qm_face::Walk45Step(4096));
  // Row 0 of A starts at 56 because y = 7864320 - 140 * 92680 + j * 92680 first reaches 0 there;
  // it ends at 133, the last column with x below 640 << 15.
  const struct {
    bool tableA;
    int row, first, last;
  } rows[] = {
      {true, 0, 56, 133}, {true, 60, 0, 159}, {true, 119, 26, 105},
      {false, 0, 27, 104}, {false, 119, 55, 134},
  };
  for (const auto &r : rows) {
    const Span s = r.tableA ? t.A(r.row) : t.B(r.row);
    EXPECT_EQ(r.first, s.first) << (r.tableA ? "A" : "B") << " row " << r.row;
    EXPECT_EQ(r.last, s.last) << (r.tableA ? "A" : "B") << " row " << r.row;
  }
}

TEST(SpanTables, WholeRowsWhenTheTurnedRegionFitsTheFrame) {
  // At 2048 the farthest sample is 140 * 46340 = 6487600 from the centre, within the half height
  // of 240 << 15 = 7864320.
  for (MLong zoom : {2048, 1024}) {
    Tables t(640, 480, 160, 120, zoom);
    for (int i = 0; i < 120; ++i) {
      ASSERT_EQ(0, t.A(i).first) << "zoom " << zoom << " row " << i;
      ASSERT_EQ(159, t.A(i).last);
      ASSERT_EQ(0, t.B(i).first);
      ASSERT_EQ(159, t.B(i).last);
    }
  }
}

TEST(SpanTables, HalfSizeFrameAtHalfZoomGivesTheSameTables) {
  Tables vga(640, 480, 160, 120, 4096);
  // Halving frame and zoom halves the centre, the step and the limits exactly, so the same columns
  // stay inside.
  Tables qvga(320, 240, 160, 120, 2048);
  EXPECT_EQ(vga.a, qvga.a);
  EXPECT_EQ(vga.b, qvga.b);
}

TEST(SpanTables, NoRowsWritesNothing) {
  MByte a[4] = {7, 7, 7, 7}, b[4] = {9, 9, 9, 9};
  CreateScaleTables(a, b, 640, 480, 160, 0, 4096);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(7, a[k]);
    EXPECT_EQ(9, b[k]);
  }
}

TEST(SpanTables, RowsWithOneOrNoInsideColumn) {
  // A tiny frame walked at a large zoom: most rows see the frame at most once.
  Tables t(8, 6, 40, 30, 8192);
  int empty = 0, single = 0;
  for (int dir = 0; dir < 2; ++dir) {
    for (int i = 0; i < 30; ++i) {
      int inside = 0, firstInside = -1;
      for (int j = 0; j < 40; ++j) {
        int64_t x, y;
        WalkPosition(8, 6, 40, 30, 8192, dir, i, j, &x, &y);
        if (x >= 0 && y >= 0 && (x >> 15) < 8 && (y >> 15) < 6) {
          if (inside++ == 0) firstInside = j;
        }
      }
      // Direction 1 is table A, direction 0 table B.
      const Span s = dir ? t.A(i) : t.B(i);
      if (inside == 0) {
        ++empty;
        EXPECT_EQ(0, s.first);
        EXPECT_EQ(0, s.last);
      } else if (inside == 1) {
        ++single;
        EXPECT_EQ(firstInside, s.first);
        EXPECT_EQ(0, s.last) << "a single inside column keeps the cleared second byte";
      }
    }
  }
  EXPECT_GT(empty, 0);
  EXPECT_GT(single, 0);
}

// Over many frame geometries, every span is exactly the run of inside
// columns of the closed-form walk, and every column of the run is inside.
TEST(SpanTables, SpansAreTheInsideRunOfTheWalk) {
  const MLong sizes[][4] = {{640, 480, 160, 120}, {641, 481, 160, 120}, {320, 239, 160, 120},
                            {480, 640, 120, 160}, {176, 144, 160, 130}, {321, 241, 160, 120},
                            {1280, 720, 160, 90},  {99, 301, 52, 160}};
  for (const auto &sz : sizes) {
    // 1030 and 2054 give steps with a fraction that the shift drops.
    for (MLong zoom : {1024, 1030, 1536, 2048, 2054, 3072, 4096, 8192}) {
      Tables t(sz[0], sz[1], sz[2], sz[3], zoom);
      for (int dir = 0; dir < 2; ++dir) {
        for (int i = 0; i < sz[3]; ++i) {
          int lo = -1, hi = -1;
          for (int j = 0; j < sz[2]; ++j) {
            int64_t x, y;
            WalkPosition(sz[0], sz[1], sz[2], sz[3], zoom, dir, i, j, &x, &y);
            const bool in = x >= 0 && y >= 0 && (x >> 15) < sz[0] && (y >> 15) < sz[1];
            if (in) {
              ASSERT_TRUE(lo < 0 || hi == j - 1) << "inside columns are one run";
              if (lo < 0) lo = j;
              hi = j;
            }
          }
          const Span s = dir ? t.A(i) : t.B(i);
          // Shorter runs are skipped because a single inside column leaves the last byte at 0.
          if (hi > lo) {
            ASSERT_EQ(lo, s.first) << sz[0] << "x" << sz[1] << " zoom " << zoom << " row " << i;
            ASSERT_EQ(hi, s.last) << sz[0] << "x" << sz[1] << " zoom " << zoom << " row " << i;
          }
        }
      }
    }
  }
}

TEST(SpanTables, BuildClearsFirst) {
  // This geometry has empty and single-column rows, where a leftover 0xEE would show.
  std::vector<MByte> a(60, 0xEE), b(60, 0xEE);
  qm_face::BuildSpanTables(a.data(), b.data(), 8, 6, 40, 30, 8192);
  Tables fresh(8, 6, 40, 30, 8192);
  EXPECT_EQ(fresh.a, a);
  EXPECT_EQ(fresh.b, b);
}

}  // namespace
