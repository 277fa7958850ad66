/*
 * Colour-model creation, refresh and the upkeep's bookkeeping.
 *
 * The crafted frames paint a face of colour A (bin 776) on a background of
 * colour B (bin 312); the expected weights follow from the counts of the
 * face's core and of the ring around it (worked out in the comments).
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "face/track/colour_model.h"
#include "support/face_track_rig.h"

namespace {

using facetrack_test::Rig;
using facetrack_test::Yuv;

const Yuv kFace = {160, 110, 150};       /* bin 776; 736 in dark mode */
const Yuv kBackground = {60, 150, 100};  /* bin 312 */
const MLong kFaceBin = 776, kBackBin = 312;
/* Background luma with the face's chroma: the ring's right band starts at
 * the face's last (odd) column, so its second pixel takes the chroma of the
 * face column before it. Absent from the core, so its weight is 0. */
const MLong kMixedBin = 292;

MLong CountOf(const MLong *table, MLong value) {
  return (MLong)std::count(table, table + FACE_TRACK_HIST_BINS, value);
}

/* A model of the face colour over the background: 168 face and 48
 * background pixels in the core; the face colour at full weight, the
 * background and the mixed colour at 0, every absent colour at `absent`. */
void ExpectFaceOverBackground(Rig &f, MLong absent) {
  EXPECT_EQ(f.FaceHist(0)[kFaceBin], 168);
  EXPECT_EQ(f.FaceHist(0)[kBackBin], 48);
  const MLong *w = f.Weights(0);
  EXPECT_EQ(w[kFaceBin], 254);
  EXPECT_EQ(w[kBackBin], 0);
  EXPECT_EQ(w[kMixedBin], 0);
  EXPECT_EQ(CountOf(w, absent), FACE_TRACK_HIST_BINS - 3);
}

/* A 64 x 48 frame with the face (16, 8) .. (31, 23). Core (18, 10) .. (29, 27):
 * 168 face and 48 background pixels. Ring bands: 64 face and 800 background
 * pixels (16 of them in the mixed bin); ring area 32 x 32 - 14 x 14 = 828,
 * scaled by 216 x 1024 / 828 = 267: face 16, background 204, mixed 4. */
struct FaceFrame : Rig {
  FaceFrame() : Rig(64, 48, 2) {
    region.Fill(0, 0, 63, 47, kBackground);
    region.Fill(16, 8, 31, 23, kFace);
  }
};

TEST(ColourModel, CreationWeighsFaceAgainstRing) {
  FaceFrame f;
  f.AddTrack(MRECT{16, 8, 31, 23}, 1, 1);
  EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  ASSERT_EQ(f.tracks.histSlot[0], 1);
  EXPECT_EQ(f.tracks.slotUsed[0], 1);
  /* face: 128 x 169 / 17 = 1272 (the largest), background 48 < 204: 0,
   * absent colours 128; normalised by 0x7F800 / 1272 = 410 and >> 11. */
  ExpectFaceOverBackground(f, 25);
}

TEST(ColourModel, RefreshAveragesWithZeroForUnsupportedColours) {
  FaceFrame f;
  f.AddTrack(MRECT{16, 8, 31, 23}, 1, 1);
  HistogramMaintenance(&f.ctx, &f.tracks);
  /* A detection places the face again: the new table gives 0 to colours no
   * more frequent in the face than in the ring, absent ones included. */
  f.tracks.hitCount[0] = 2;
  EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  const MLong *w = f.Weights(0);
  EXPECT_EQ(w[kFaceBin], 254);
  EXPECT_EQ(w[kBackBin], 0);
  EXPECT_EQ(CountOf(w, 12), FACE_TRACK_HIST_BINS - 3);
  EXPECT_EQ(f.FaceHist(0)[kFaceBin], 168);
}

TEST(ColourModel, TrackFollowedByMeanShiftKeepsItsModel) {
  FaceFrame f;
  f.AddTrack(MRECT{16, 8, 31, 23}, 1, 1);
  HistogramMaintenance(&f.ctx, &f.tracks);
  std::vector<MLong> before(f.FaceHist(0), f.FaceHist(0) + 2 * FACE_TRACK_HIST_BINS);
  f.tracks.shiftCount[0] = 1;
  f.region.Fill(0, 0, 63, 47, kFace);
  HistogramMaintenance(&f.ctx, &f.tracks);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), f.FaceHist(0)));
}

TEST(ColourModel, RingClippedAtTheImageEdge) {
  /* Face (0, 0) .. (15, 15): core (2, 2) .. (13, 19) holds 168 face and 48
   * background pixels; clipped bands 64 face and 336 other pixels; ring
   * area 24 x 24 - 14 x 14 = 380, scale 216 x 1024 / 380 = 582: face 36,
   * the others 190. Face weight 128 x 169 / 37 = 584, normalised by 894. */
  Rig f(64, 48, 1);
  f.region.Fill(0, 0, 63, 47, kBackground);
  f.region.Fill(0, 0, 15, 15, kFace);
  f.AddTrack(MRECT{0, 0, 15, 15}, 1, 1);
  EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  ExpectFaceOverBackground(f, 55);
}

TEST(ColourModel, OnePixelFaceHasARingOfNoAreaAndDoesNotFault) {
  /* The ring area of a one-pixel face is 1 x 1 - (-1) x (-1) = 0; it counts
   * as one pixel, so the ring (4 counts of the face's pixel) outweighs the
   * face and every other colour gets the full weight. */
  Rig f(64, 48, 1);
  f.region.Fill(0, 0, 63, 47, kBackground);
  f.AddTrack(MRECT{10, 10, 10, 10}, 1, 1);
  EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  EXPECT_EQ(f.FaceHist(0)[kBackBin], 1);
  EXPECT_EQ(f.Weights(0)[kBackBin], 0);
  EXPECT_EQ(CountOf(f.Weights(0), 255), FACE_TRACK_HIST_BINS - 1);
}

TEST(ColourModel, SlotsAndStatus) {
  FaceFrame f;
  /* Slot 0 held by a track that no longer exists: the first new model takes
   * slot 1, the second finds none. */
  f.tracks.slotUsed[0] = 1;
  f.AddTrack(MRECT{16, 8, 31, 23}, 1, 1);
  f.AddTrack(MRECT{40, 8, 55, 23}, 1, 1);
  EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 1);
  EXPECT_EQ(f.tracks.histSlot[0], 2);
  EXPECT_EQ(f.tracks.histSlot[1], 0);

  /* Released: the next frame gives the second track slot 0. */
  f.tracks.slotUsed[0] = 0;
  EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  EXPECT_EQ(f.tracks.histSlot[1], 1);
}

TEST(ColourModel, UnconfirmedTracksGetNoModel) {
  FaceFrame f;
  f.AddTrack(MRECT{16, 8, 31, 23}, 1, 0);
  f.AddTrack(MRECT{40, 8, 55, 23}, 0, 1);
  EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
  EXPECT_EQ(f.tracks.histSlot[0], 0);
  EXPECT_EQ(f.tracks.histSlot[1], 0);
  EXPECT_EQ(f.tracks.slotUsed[0] + f.tracks.slotUsed[1], 0);
}

TEST(ColourModel, ImageSetAndBinsFollowTheFrame) {
  struct Case {
    MLong searchMode, darkTry, fullDetection, darkTryMode, stretchApplied;
    MLong bin, count; /* where the core's face pixels land */
    const char *what;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0, kFaceBin, 168, "whole frame searched: region images"},
      {1, 0, 1, 0, 0, kBackBin, 216, "mid-scale region: whole-frame images"},
      {2, 0, 1, 0, 0, kBackBin, 216, "fine region: whole-frame images"},
      {0, 1, 1, 0, 0, kBackBin, 216, "pending trial on mode 0: whole-frame images"},
      {0, 1, 1, 1, 0, kFaceBin, 168, "trial on another mode: region images"},
      {0, 1, 0, 0, 0, kFaceBin, 168, "tracking frame: region images"},
      {0, 1, 1, 0, 1, 736, 168, "stretched frame: region images, dark bins"},
  };
  for (const Case &c : cases) {
    FaceFrame f;
    f.frame.Fill(0, 0, 63, 47, kBackground);
    f.ctx.searchMode = c.searchMode;
    f.ctx.darkTry = c.darkTry;
    f.ctx.fullDetection = c.fullDetection;
    f.ctx.darkTryMode = c.darkTryMode;
    f.ctx.stretchApplied = c.stretchApplied;
    f.AddTrack(MRECT{16, 8, 31, 23}, 1, 1);
    HistogramMaintenance(&f.ctx, &f.tracks);
    EXPECT_EQ(f.FaceHist(0)[c.bin], c.count) << c.what;
  }
}

TEST(ColourModel, CoreReachesTwiceAsFarOnTheChinSide) {
  struct Case {
    MLong orientation;
    MLong core[4];
  };
  /* Face (16, 8) .. (31, 23), e = 2. */
  const Case cases[] = {{1, {18, 10, 29, 27}},
                        {2, {18, 10, 35, 21}},
                        {3, {12, 10, 29, 21}},
                        {4, {18, 4, 29, 21}}};
  const MLong face[4] = {16, 8, 31, 23};
  for (const Case &c : cases) {
    MLong core[4];
    qmface::FaceCoreRegion(face, c.orientation, core);
    EXPECT_TRUE(std::equal(core, core + 4, c.core)) << "orientation " << c.orientation;
  }
}

TEST(ColourModelUpkeep, SchedulerBookkeeping) {
  struct Case {
    MLong faces, lastFaces, searchMode, followUpBefore;
    MLong followUp, newFaceMode, scheduleQuadrant;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 1, 0, 3},  /* faces appeared: follow up in their mode */
      {1, 0, 2, 0, 1, 2, -1}, /* in the fine region the quadrant restarts */
      {1, 0, 3, 0, 1, 3, 3},
      {1, 0, 4, 1, 0, 9, 3},  /* found by the rotated search: no follow-up */
      {2, 1, 1, 1, 1, 9, 3},  /* faces already tracked: left as it was */
      {2, 1, 1, 0, 0, 9, 3},
      {0, 1, 0, 1, 0, 9, 3},  /* no faces: cleared */
  };
  for (const Case &c : cases) {
    FaceFrame f;
    for (MLong i = 0; i < c.faces; ++i) f.AddTrack(MRECT{16, 8, 31, 23}, 1, 0);
    f.ctx.lastFaceCount = c.lastFaces;
    f.ctx.searchMode = c.searchMode;
    f.ctx.newFaceFollowUp = c.followUpBefore;
    f.ctx.newFaceMode = 9;
    f.ctx.scheduleQuadrant = 3;
    f.ctx.darkTry = 1;
    f.ctx.darkTryCount = 1;
    f.ctx.darkTryMode = 1;
    EXPECT_EQ(HistogramMaintenance(&f.ctx, &f.tracks), 0);
    SCOPED_TRACE(testing::Message() << "faces " << c.faces << " last " << c.lastFaces
                                    << " mode " << c.searchMode);
    EXPECT_EQ(f.ctx.newFaceFollowUp, c.followUp);
    EXPECT_EQ(f.ctx.newFaceMode, c.newFaceMode);
    EXPECT_EQ(f.ctx.scheduleQuadrant, c.scheduleQuadrant);
    EXPECT_EQ(f.ctx.lastFaceCount, c.faces);
    /* A frame with faces cancels a pending dark trial; one without leaves it. */
    EXPECT_EQ(f.ctx.darkTry, c.faces ? 0 : 1);
    EXPECT_EQ(f.ctx.darkTryCount, c.faces ? 0 : 1);
  }
}

}  // namespace
