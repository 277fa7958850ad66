// The mouth band of a widened face box by orientation: a tenth of the face
// beyond the box on the side away from the face's top when that stays in
// the frame, the box's edge otherwise; and every band of a box turned a
// quarter turn with its frame is the upright band turned.
#include <gtest/gtest.h>

#include <random>

#include "smileblink/engine/face_bands.h"

namespace {

TEST(MouthBand, ByOrientationAndFrameEdge) {
  struct Case {
    const char *what;
    MLong box[4], orientation, frameW, frameH;
    MLong x0, y0, bw, bh;
  };
  const Case kCases[] = {
      {"upright, room below", {10, 20, 110, 120}, 1, 640, 131, 10, 50, 100, 80},
      {"upright, b + H/10 = frame height", {10, 20, 110, 120}, 1, 640, 130, 10, 40, 100, 80},
      {"top to the left, room right", {10, 20, 110, 120}, 2, 121, 480, 40, 20, 80, 100},
      {"top to the left, r + W/10 = frame width", {10, 20, 110, 120}, 2, 120, 480, 30, 20, 80, 100},
      {"top to the right, room left", {10, 20, 110, 120}, 3, 640, 480, 0, 20, 80, 100},
      {"top to the right, at the left edge", {9, 20, 109, 120}, 3, 640, 480, 9, 20, 80, 100},
      {"narrow face", {10, 20, 11, 120}, 2, 640, 480, 10, 20, 0, 100},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const qsb::BandGeometry g = qsb::MouthBand(c.box, c.orientation, c.frameW, c.frameH);
    EXPECT_EQ(g.x0, c.x0);
    EXPECT_EQ(g.y0, c.y0);
    EXPECT_EQ(g.bw, c.bw);
    EXPECT_EQ(g.bh, c.bh);
    EXPECT_EQ(g.workHeight, 57);
    EXPECT_EQ(g.mirrored, 0);
  }
}

// The pixels a band covers, columns x0 .. x0 + bw and rows y0 .. y0 + bh,
// as an inclusive rectangle.
struct Cover {
  MLong l, t, r, b;
  bool operator==(const Cover &o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};
Cover Covered(const qsb::BandGeometry &g) { return {g.x0, g.y0, g.x0 + g.bw, g.y0 + g.bh}; }

// Orientation 2 moves upright pixel (c, r) of a FW x FH frame to column r,
// row FW - 1 - c; orientation 3 to column FH - 1 - r, row c.
Cover Turn(const Cover &u, MLong o, MLong FW, MLong FH) {
  if (o == 2) return {u.t, FW - 1 - u.r, u.b, FW - 1 - u.l};
  return {FH - 1 - u.b, u.l, FH - 1 - u.t, u.r};
}

TEST(FaceBands, TurnedBandsAreTheUprightBandsTurned) {
  std::mt19937 rng(25);
  auto pick = [&](MLong lo, MLong hi) { return lo + (MLong)(rng() % (uint32_t)(hi - lo + 1)); };
  for (int n = 0; n < 2000; ++n) {
    const MLong FW = pick(8, 400), FH = pick(8, 300);
    const MLong l = pick(0, FW - 3), t = pick(0, FH - 3);
    const MLong box[4] = {l, t, pick(l + 2, FW - 1), pick(t + 2, FH - 1)};
    for (MLong o : {2L, 3L}) {
      Cover tb = Turn(Cover{box[0], box[1], box[2], box[3]}, o, FW, FH);
      const MLong turned[4] = {tb.l, tb.t, tb.r, tb.b};
      SCOPED_TRACE(testing::Message() << "frame " << FW << "x" << FH << " box " << box[0] << ","
                                      << box[1] << "," << box[2] << "," << box[3] << " o" << o);
      EXPECT_TRUE(Covered(qsb::MouthBand(turned, o, FH, FW)) ==
                  Turn(Covered(qsb::MouthBand(box, 1, FW, FH)), o, FW, FH));
      for (bool second : {false, true}) {
        const qsb::BandGeometry g = qsb::EyeBand(turned, o, second);
        EXPECT_TRUE(Covered(g) == Turn(Covered(qsb::EyeBand(box, 1, second)), o, FW, FH)) << second;
        EXPECT_EQ(g.mirrored, second ? 1 : 0);
        EXPECT_EQ(g.workHeight, 65);
      }
    }
  }
}

}  // namespace
