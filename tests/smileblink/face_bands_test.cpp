// The mouth band of a widened face box by orientation: a tenth of the face
// beyond the box on the side away from the face's top when that stays in
// the frame, the box's edge otherwise.
#include <gtest/gtest.h>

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

}  // namespace
