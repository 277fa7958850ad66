/*
 * Mean-shift tracking: moments, the climb of one window, the loss rules and
 * following a moving blob over a sequence of frames.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "face/track/colour_model.h"
#include "face/track/meanshift.h"
#include "support/face_track_rig.h"

namespace {

using facetrack_test::Plane;
using facetrack_test::Rig;
using facetrack_test::Yuv;

const Yuv kFace = {160, 110, 150};
const Yuv kBackground = {60, 150, 100};
const Yuv kOther = {200, 60, 60}; /* in neither the face nor its ring */

std::vector<MLong> RectOf(const MRECT &r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(MeanShiftMoments, WeightedSumsCountFromOneInsideTheRectangle) {
  Plane w;
  w.Make(6, 4, 0);
  w.At(2, 1) = 10;
  w.At(4, 1) = 20;
  w.At(3, 3) = 5;
  const MLong rect[4] = {2, 1, 4, 3};
  MInt64 m00, m10, m01;
  afMoments_00_10_01(&w.header, rect, &m00, &m10, &m01);
  EXPECT_EQ(m00, 35);
  EXPECT_EQ(m10, 10 * 1 + 20 * 3 + 5 * 2);
  EXPECT_EQ(m01, 10 * 1 + 20 * 1 + 5 * 3);

  const MLong noRow[4] = {2, 3, 4, 2};
  afMoments_00_10_01(&w.header, noRow, &m00, &m10, &m01);
  EXPECT_EQ(m00 | m10 | m01, 0);
}

TEST(MeanShiftMoments, LargeWindowsDoNotOverflow) {
  /* A 320 x 320 window of weight 255: m10 = 255 x 320 x (320 x 321 / 2),
   * beyond 32 bits. */
  Plane w;
  w.Make(320, 320, 255);
  const MLong rect[4] = {0, 0, 319, 319};
  MInt64 m00, m10, m01;
  afMoments_00_10_01(&w.header, rect, &m00, &m10, &m01);
  EXPECT_EQ(m00, 255LL * 320 * 320);
  EXPECT_EQ(m10, 255LL * 320 * (320 * 321 / 2));
  EXPECT_EQ(m01, m10);
}

/* A plain frame with a face of colour A; its model is built where the face
 * is painted, then the frame is repainted for the case. Model weights: A
 * high, B (background) 0, colours in neither positive. */
struct PlainFace : Rig {
  PlainFace(MLong w, MLong h, MRECT face, MRECT painted) : Rig(w, h, 2) {
    region.Fill(0, 0, w - 1, h - 1, kBackground);
    region.Fill(painted.left, painted.top, painted.right, painted.bottom, kFace);
    AddTrack(face, 1, 1);
    BuildModel(0);
  }
  void Repaint(Yuv background) {
    region.Fill(0, 0, region.y.header.width - 1, region.y.header.height - 1, background);
  }
  MLong Shift(MLong rect[4]) {
    return afTrackFaceMeanshift_FineScale(&tracks, rect, FaceHist(0), &ctx);
  }
};

TEST(MeanShiftWindow, CentredWindowStaysAndIsAccepted) {
  /* The face's colours fill the window with its chin extension (w / 4). */
  PlainFace f(64, 48, MRECT{16, 8, 31, 23}, MRECT{16, 8, 31, 27});
  MLong rect[4] = {16, 8, 31, 23};
  EXPECT_EQ(f.Shift(rect), 1);
  EXPECT_EQ(std::vector<MLong>(rect, rect + 4), (std::vector<MLong>{16, 8, 31, 23}));
}

TEST(MeanShiftWindow, OnePixelMoveLeavesTheRectangle) {
  PlainFace f(64, 48, MRECT{16, 8, 31, 23}, MRECT{16, 8, 31, 27});
  f.Repaint(kBackground);
  f.region.Fill(18, 8, 33, 27, kFace); /* the climb moves 1, then stops */
  MLong rect[4] = {16, 8, 31, 23};
  EXPECT_EQ(f.Shift(rect), 1);
  EXPECT_EQ(std::vector<MLong>(rect, rect + 4), (std::vector<MLong>{16, 8, 31, 23}));
}

TEST(MeanShiftWindow, WindowPushedAgainstTheRightEdgeKeepsItsWidth) {
  PlainFace f(64, 48, MRECT{40, 8, 55, 23}, MRECT{40, 8, 55, 27});
  f.Repaint(kBackground);
  f.region.Fill(52, 8, 63, 27, kFace);
  MLong rect[4] = {40, 8, 55, 23};
  EXPECT_EQ(f.Shift(rect), 1);
  EXPECT_EQ(std::vector<MLong>(rect, rect + 4), (std::vector<MLong>{48, 8, 63, 23}));
}

TEST(MeanShiftWindow, ClimbStopsBeforeMovingMoreThanHalfTheWidth) {
  /* Window 40 x 50. A band of the face's colour from column 30: the first
   * step moves 15, the second would make the total 22 > 40 / 2, so the
   * window stays at 15. */
  PlainFace f(160, 120, MRECT{0, 50, 39, 89}, MRECT{0, 50, 39, 99});
  f.Repaint(kBackground);
  f.region.Fill(30, 0, 159, 119, kFace);
  MLong rect[4] = {0, 50, 39, 89};
  EXPECT_EQ(f.Shift(rect), 1);
  EXPECT_EQ(std::vector<MLong>(rect, rect + 4), (std::vector<MLong>{15, 50, 54, 89}));
}

TEST(MeanShiftLoss, FaceIsLostWhenItsWeightsVanish) {
  PlainFace f(64, 48, MRECT{16, 8, 31, 23}, MRECT{16, 8, 31, 27});
  f.Repaint(kBackground); /* weight 0 everywhere */
  MLong rect[4] = {16, 8, 31, 23};
  EXPECT_EQ(f.Shift(rect), 0);
}

TEST(MeanShiftLoss, FaceIsLostWhenItsColoursNoLongerMatch) {
  PlainFace f(64, 48, MRECT{16, 8, 31, 23}, MRECT{16, 8, 31, 27});
  f.Repaint(kOther); /* positive weight, but none of the face's colours */
  MLong rect[4] = {16, 8, 31, 23};
  EXPECT_EQ(f.Shift(rect), 0);

  /* Just above and just below 60 % of the comparison region: the core of
   * the final window (18, 10) .. (29, 31) has 264 pixels; the face
   * histogram holds 216 of colour A. */
  struct Case {
    MLong faceRows; /* rows of colour A from row 10 */
    MLong followed;
  };
  const Case cases[] = {{14, 1}, {13, 0}}; /* 168 > 158.4, 156 < 158.4 */
  for (const Case &c : cases) {
    PlainFace g(64, 48, MRECT{16, 8, 31, 23}, MRECT{16, 8, 31, 27});
    g.Repaint(kOther);
    g.region.Fill(16, 0, 31, 9, kOther);
    g.region.Fill(18, 10, 29, 10 + c.faceRows - 1, kFace);
    MLong r[4] = {16, 8, 31, 23};
    EXPECT_EQ(g.Shift(r), c.followed) << c.faceRows << " rows of the face's colour";
  }
}

TEST(MeanShiftLoss, IsValidShiftRefusesWindowsOnAnotherTrack) {
  Rig rig(320, 240, 3);
  rig.AddTrack(MRECT{100, 100, 109, 109}, 2, 1); /* area 100 */
  rig.AddTrack(MRECT{0, 0, 9, 9}, 2, 1);
  rig.tracks.trackState[1] = FACE_TRACK_STALE; /* not updated this frame */
  struct Case {
    MLong rect[4];
    MLong zoom;
    MLong valid;
  };
  const Case cases[] = {
      {{92, 100, 101, 109}, 1024, 1}, /* overlap 2 x 10 = 20 */
      {{97, 100, 106, 109}, 1024, 0}, /* overlap 7 x 10 = 70 */
      {{97, 106, 106, 115}, 1024, 1}, /* 7 x 4 = 28: 100 < 84 fails */
      {{97, 105, 106, 114}, 1024, 0}, /* 7 x 5 = 35: 100 < 105 */
      {{0, 0, 9, 9}, 1024, 1},        /* on a track not updated this frame */
      {{49, 50, 54, 54}, 2048, 0},    /* (98, 100) .. (108, 108) in the image */
  };
  for (const Case &c : cases) {
    rig.ctx.zoom = c.zoom;
    EXPECT_EQ(isValidShift_callbackbased_FineScale(c.rect, &rig.tracks, 2, &rig.ctx), c.valid)
        << c.rect[0] << "," << c.rect[1] << " zoom " << c.zoom;
  }
  /* The track itself does not count. */
  rig.ctx.zoom = 1024;
  const MLong own[4] = {100, 100, 109, 109};
  EXPECT_EQ(isValidShift_callbackbased_FineScale(own, &rig.tracks, 0, &rig.ctx), 1);
}

TEST(MeanShiftLoss, TracksOfAgeWithoutModelOrOnAnotherFaceAreDropped) {
  struct Case {
    MLong confirmed, shiftCount, hasModel;
    MLong kept;
  };
  const Case cases[] = {
      {0, 0x1FFFFFFF, 1, 1}, {0, 0x20000000, 1, 0}, {1, 0x3FFFFFFE, 1, 1},
      {1, 0x3FFFFFFF, 1, 0}, {1, 0, 0, 0},
  };
  for (const Case &c : cases) {
    PlainFace f(64, 48, MRECT{16, 8, 31, 23}, MRECT{16, 8, 31, 27});
    f.tracks.confirmed[0] = c.confirmed;
    f.tracks.shiftCount[0] = c.shiftCount;
    if (!c.hasModel) {
      f.tracks.slotUsed[0] = 0;
      f.tracks.histSlot[0] = 0;
    }
    afTrackAllFacesMeanshift(&f.tracks, &f.ctx);
    SCOPED_TRACE(testing::Message() << "confirmed " << c.confirmed << " shifts " << c.shiftCount
                                    << " model " << c.hasModel);
    EXPECT_EQ(f.tracks.faceCount, c.kept);
    EXPECT_EQ(f.tracks.slotUsed[0], c.kept);
    if (c.kept) {
      EXPECT_EQ(f.tracks.shiftCount[0], c.shiftCount + 1);
      EXPECT_EQ(f.tracks.hitCount[0], 2);
      EXPECT_EQ(f.tracks.trackState[0], FACE_TRACK_UPDATED);
    }
  }
}

TEST(MeanShiftLoss, LaterTrackConvergingOnAnEarlierOneIsDropped) {
  PlainFace f(64, 48, MRECT{16, 8, 31, 23}, MRECT{16, 8, 31, 27});
  /* A second track just beside the same face, with a model of its own. */
  f.AddTrack(MRECT{20, 10, 35, 25}, 1, 1);
  f.tracks.shiftCount[0] = 0;
  f.BuildModel(1);
  ASSERT_EQ(f.tracks.histSlot[1], 2);
  afTrackAllFacesMeanshift(&f.tracks, &f.ctx);
  EXPECT_EQ(f.tracks.faceCount, 1);
  EXPECT_EQ(RectOf(f.tracks.faceRect[0]), (std::vector<MLong>{16, 8, 31, 23}));
  EXPECT_EQ(f.tracks.histSlot[0], 1);
  EXPECT_EQ(f.tracks.slotUsed[1], 0); /* the dropped track's slot is free again */
}

TEST(MeanShiftUpdate, FollowedTrackKeepsHistoryAndTrends) {
  PlainFace f(64, 48, MRECT{16, 8, 31, 23}, MRECT{16, 8, 31, 27});
  f.Repaint(kBackground);
  f.region.Fill(20, 8, 35, 27, kFace); /* the climb moves 2, then 1 */
  f.tracks.rectHistory[0] = FaceTrackHistory{{1, 2}, {3, 4}, {5, 6}};
  ASSERT_EQ(afMeanshiftFollowTrack(&f.tracks, &f.ctx, 0), 1);
  const MRECT now = f.tracks.faceRect[0];
  EXPECT_EQ(now.left, 19);
  EXPECT_EQ(now.right - now.left, 15);
  EXPECT_EQ(f.tracks.hitCount[0], 2);
  EXPECT_EQ(f.tracks.shiftCount[0], 1);
  EXPECT_EQ(f.tracks.centerXTrend[0], 3);
  EXPECT_EQ(f.tracks.sizeTrend[0], 0);
  const FaceTrackHistory &h = f.tracks.rectHistory[0];
  EXPECT_EQ((std::vector<MLong>{h.centerX[0], h.centerX[1], h.centerY[0], h.centerY[1],
                                h.width[0], h.width[1]}),
            (std::vector<MLong>{2, 24, 4, 16, 6, 16}));
}

/* ---- Following a textured blob ------------------------------------------ */

uint32_t Hash(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 0x9E3779B1u ^ (y + salt) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

/* A face of 48 x 48 and its chin and neck, 12 rows of the same width below
 * it (the part of the search window that reaches past the face), skin
 * coloured with texture, on a textured bluish background. The face's
 * top-left corner is at (bx, by); the texture moves with the blob. */
void PaintBlobFrame(Rig &rig, MLong bx, MLong by) {
  rig.region.Paint([&](MLong x, MLong y) {
    const MLong lx = x - bx, ly = y - by;
    if (lx >= 0 && lx < 48 && ly >= 0 && ly < 60) {
      const uint32_t h = Hash((uint32_t)lx, (uint32_t)ly, 1);
      return Yuv{(MByte)(150 + h % 41), (MByte)(100 + (h >> 8) % 19),
                 (MByte)(140 + (h >> 16) % 26)};
    }
    const uint32_t h = Hash((uint32_t)x, (uint32_t)y, 2);
    return Yuv{(MByte)(h % 256), (MByte)(140 + (h >> 8) % 31), (MByte)(90 + (h >> 16) % 21)};
  });
}

struct BlobTrack {
  Rig rig{320, 240, 2};
  BlobTrack(MLong bx, MLong by) {
    PaintBlobFrame(rig, bx, by);
    rig.AddTrack(MRECT{bx, by, bx + 47, by + 47}, 1, 1);
    rig.BuildModel(0);
  }
  bool Step(MLong bx, MLong by) {
    PaintBlobFrame(rig, bx, by);
    afTrackAllFacesMeanshift(&rig.tracks, &rig.ctx);
    return rig.tracks.faceCount == 1;
  }
  MRECT Rect() const { return rig.tracks.faceRect[0]; }
};

/* The blob moves by a few pixels per frame for 30 frames, starting so that
 * it stays inside the frame. Measured in detection pixels at zoom 1.0, the
 * track's corner stays within 2 pixels on each axis of the tracker's rest
 * position on the same blob standing still, moved with the blob. The climb
 * stops when the centroid is less than a pixel off (a window 2 pixels off a
 * uniform blob sees its centroid 1 pixel off, at the edge of that dead
 * zone), so the track trails a moving face by up to 2 pixels on an axis.
 * On the first frame of a 3-pixel motion the climb may move 1 pixel only,
 * which keeps the rectangle (moves below 2 pixels do not jitter it): there
 * the error is the motion itself. */
TEST(MeanShiftTracking, FollowsAMovingBlobWithinTwoPixelsOfItsRestPosition) {
  struct Motion {
    MLong dx, dy;
  };
  const Motion motions[] = {{2, 1}, {3, 0}, {-2, 2}, {0, -3}, {3, 3}, {-1, -2}, {2, -2}};
  double worstAxis = 0, worstDistance = 0, worstFirst = 0;
  for (const Motion &m : motions) {
    const MLong x0 = 136 - 15 * m.dx, y0 = 84 - 15 * m.dy;
    /* Rest position: the tracker's place on the blob standing still. */
    BlobTrack still(x0, y0);
    for (int k = 0; k < 10; ++k) ASSERT_TRUE(still.Step(x0, y0)) << "lost standing still";
    const MRECT rest = still.Rect();
    ASSERT_TRUE(still.Step(x0, y0));
    ASSERT_EQ(RectOf(still.Rect()), RectOf(rest)) << "no rest position";

    BlobTrack moving(x0, y0);
    for (int k = 1; k <= 30; ++k) {
      const MLong bx = x0 + m.dx * k, by = y0 + m.dy * k;
      ASSERT_TRUE(moving.Step(bx, by)) << "lost at frame " << k;
      const MRECT r = moving.Rect();
      const double ex = fabs((double)(r.left - (rest.left + bx - x0)));
      const double ey = fabs((double)(r.top - (rest.top + by - y0)));
      const double axis = std::max(ex, ey);
      const double bound = k == 1 ? std::max(2.0, (double)std::max(labs(m.dx), labs(m.dy))) : 2.0;
      if (k == 1)
        worstFirst = std::max(worstFirst, axis);
      else
        worstAxis = std::max(worstAxis, axis);
      worstDistance = std::max(worstDistance, sqrt(ex * ex + ey * ey));
      EXPECT_LE(axis, bound) << "motion (" << m.dx << "," << m.dy << ") frame " << k;
      EXPECT_EQ(r.right - r.left, 47);
    }
  }
  printf("mean-shift blob tracking, 7 motions x 30 frames: worst error %.0f px on an axis "
         "(%.0f px on the first frame), %.2f px in distance\n",
         worstAxis, worstFirst, worstDistance);
}

}  // namespace
