// The frame scheduler and the driver's own steps: where tracked faces count
// as lying, the search-mode schedule of every face scale, the choice of a
// tracking frame's region, the orientation schedules of the priorities,
// dark mode, the stretch and the upside-down turn, and the integral images
// of a tracking frame.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "qmfpaf.h"
#include "face/core/af_integral.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/engine/engine_internal.h"

namespace {

using qm_face::AdvanceSchedule;
using qm_face::ChooseTrackingMode;
using qm_face::FaceRegionBits;

struct Engine {
  FaceEngine *engine = nullptr;
  FaceResult result{};
  std::vector<MByte> frame;
  MLong w, h;

  // A planar 4:2:0 engine whose frames are uniform: grey level `luma`,
  // chroma (u, v).
  Engine(MLong width, MLong height, MLong priority, MLong scale, MByte luma = 128,
         MByte u = 128, MByte v = 128)
      : w(width), h(height) {
    FaceImageInfo info = {w, h, 5, w};
    EXPECT_EQ(QMFPAF_InitialFaceEngine(nullptr, &info, &result, &engine, priority, scale, 4), 0);
    frame.assign((size_t)w * h * 3 / 2, luma);
    memset(frame.data() + (size_t)w * h, u, (size_t)w * h / 4);
    memset(frame.data() + (size_t)w * h * 5 / 4, v, (size_t)w * h / 4);
  }
  ~Engine() { QMFPAF_UninitialFaceEngine(nullptr, &engine, &result); }
  FaceEngineContext *ctx() const { return engine->context; }
  FaceTrackState *tracks() const { return engine->tracks; }
  MRESULT Frame(MLong orientation = 1) {
    return QMFPAF_FaceFeatureDetect(nullptr, engine, frame.data(), &result, orientation, nullptr,
                                    nullptr, nullptr, nullptr);
  }
  void AddTrack(MLong l, MLong t, MLong r, MLong b) {
    FaceTrackState *tr = tracks();
    tr->faceRect[tr->faceCount] = MRECT{l, t, r, b};
    tr->hitCount[tr->faceCount] = 1;
    ++tr->faceCount;
  }
};

TEST(EngineSchedule, RegionBitsOfTrackedFaces) {
  // 640x480 at scale 14: u = 2048, big 110, medium 78, small 58; the
  // mid-scale region 480x360 at (80, 60), the fine region 320x240 at (160, 120).
  Engine e(640, 480, 3, 14);
  FaceEngineContext *ctx = e.ctx();
  ASSERT_EQ(ctx->midLeft, 80);
  ASSERT_EQ(ctx->midTop, 60);
  struct Case {
    MLong l, t, size, bits;
    const char *why;
  };
  const Case cases[] = {
      {300, 200, 111, 1, "wider than 55/320 of the long side, anywhere"},
      {0, 0, 111, 1, "wide at the corner"},
      {300, 200, 79, 2, "medium and inside the mid-scale region"},
      {0, 0, 79, 1, "medium with its centre outside the mid-scale region"},
      {300, 200, 59, 2, "small inside the mid-scale region"},
      {300, 200, 58, 4, "no wider than the small threshold: the fine region"},
      {10, 10, 40, 8, "top-left quadrant"},
      {10, 400, 40, 16, "bottom-left quadrant"},
      {560, 10, 40, 32, "top-right quadrant"},
      {560, 400, 40, 64, "bottom-right quadrant"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    e.tracks()->faceCount = 0;
    e.AddTrack(c.l, c.t, c.l + c.size - 1, c.t + c.size - 1);
    EXPECT_EQ(FaceRegionBits(ctx, e.tracks()), c.bits);
  }
  e.tracks()->faceCount = 0;
  e.AddTrack(10, 10, 49, 49);
  e.AddTrack(300, 200, 357, 257);
  EXPECT_EQ(FaceRegionBits(ctx, e.tracks()), 8 | 4);
  // Outside scales 9 to 16 every face needs the whole frame.
  ctx->faceScale = 20;
  EXPECT_EQ(FaceRegionBits(ctx, e.tracks()), 1);
}

// With no face in view the full detections walk each scale's schedule.
TEST(EngineSchedule, ModeCyclesWithoutFaces) {
  struct Case {
    MLong w, h, scale;
    std::vector<MLong> modes;
  };
  const Case cases[] = {
      {640, 480, 12, {0, 2, 0, 2, 0, 2}},
      {640, 480, 14, {0, 2, 1, 4, 0, 2, 1, 4, 0}},
      {640, 480, 16, {0, 2, 1, 3, 4, 0, 2, 1, 3, 4}},
      {640, 480, 20, {0, 0, 0}},
      {320, 240, 8, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale);
    Engine e(c.w, c.h, 3, c.scale);
    std::vector<MLong> modes, quadrants;
    for (size_t i = 0; i < c.modes.size(); ++i) {
      ASSERT_EQ(e.Frame(), 0);
      EXPECT_EQ(e.ctx()->fullDetection, 1);
      modes.push_back(e.ctx()->searchMode);
      if (e.ctx()->searchMode == 3) quadrants.push_back(e.ctx()->scheduleQuadrant);
    }
    EXPECT_EQ(modes, c.modes);
    if (c.scale == 16) {
      EXPECT_EQ(quadrants, (std::vector<MLong>{0, 1}));
    }
  }
}

TEST(EngineSchedule, FollowUpOfNewFaces) {
  // Faces appeared in the fine region at scale 16: the next full detections
  // search the quadrants 0, 1, 2, 3, 0 and the follow-up ends.
  Engine e(640, 480, 3, 16);
  FaceEngineContext *ctx = e.ctx();
  ctx->newFaceFollowUp = 1;
  ctx->newFaceMode = 2;
  ctx->scheduleQuadrant = -1;
  std::vector<MLong> quadrants;
  for (int i = 0; i < 5; ++i) {
    AdvanceSchedule(ctx, 4, ctx->newFaceFollowUp);
    EXPECT_EQ(ctx->scheduledMode, 3);
    quadrants.push_back(ctx->scheduleQuadrant);
  }
  EXPECT_EQ(quadrants, (std::vector<MLong>{0, 1, 2, 3, 0}));
  EXPECT_EQ(ctx->newFaceFollowUp, 0);

  // At scale 14 with a 300x225 frame a quadrant does not fit: whole frame.
  Engine small(300, 226, 3, 14);
  ctx = small.ctx();
  ctx->newFaceFollowUp = 1;
  ctx->newFaceMode = 2;
  ctx->scheduleQuadrant = -1;
  for (int i = 0; i < 5; ++i) {
    AdvanceSchedule(ctx, 4, ctx->newFaceFollowUp);
    EXPECT_EQ(ctx->scheduledMode, 0);
  }
  EXPECT_EQ(ctx->newFaceFollowUp, 0);

  // Faces found in the mid-scale region: whole frame, then mid-scale, done.
  ctx->newFaceFollowUp = 1;
  ctx->newFaceMode = 1;
  ctx->scheduledMode = 1;
  AdvanceSchedule(ctx, 2, 1);
  EXPECT_EQ(ctx->scheduledMode, 0);
  EXPECT_EQ(ctx->newFaceFollowUp, 1);
  AdvanceSchedule(ctx, 2, 1);
  EXPECT_EQ(ctx->scheduledMode, 1);
  EXPECT_EQ(ctx->newFaceFollowUp, 0);
}

TEST(EngineSchedule, TrackingFrameRegion) {
  struct Case {
    MLong w, h;
    MLong hits[4];
    MLong bits;
    MLong mode;
  };
  const Case cases[] = {
      {640, 480, {3, 5, -1, -1}, 2, 1},   // most hits: the mid-scale region
      {640, 480, {4, 4, 4, -1}, 7, 0},    // ties keep the lowest index
      {640, 480, {-1, -1, -1, -1}, 0, 0}, // nothing: the whole frame
      {300, 226, {-1, -1, -1, 2}, 8, 0},  // a quadrant needs a long side of 320
      {300, 226, {-1, 3, -1, -1}, 2, 1},
      {238, 180, {-1, 3, -1, -1}, 2, 0},  // below 240 the mid-scale region is replaced
      {158, 120, {-1, -1, 3, -1}, 4, 0},  // below 160 the fine region too
  };
  for (const Case &c : cases) {
    Engine e(c.w, c.h, 3, 8);
    FaceEngineContext *ctx = e.ctx();
    memcpy(ctx->regionHits, c.hits, sizeof(c.hits));
    ChooseTrackingMode(ctx, c.bits);
    EXPECT_EQ(ctx->searchMode, c.mode) << c.w << " " << c.hits[0] << c.hits[1];
    EXPECT_EQ(ctx->regionHits[c.mode], 0);
  }
  // Quadrant tracking moves to the next quadrant that holds a face.
  Engine e(640, 480, 3, 16);
  FaceEngineContext *ctx = e.ctx();
  const MLong bits = (8 << 1) | (8 << 3);
  std::vector<MLong> seen;
  for (int i = 0; i < 4; ++i) {
    MLong hits[4] = {-1, -1, -1, 5};
    memcpy(ctx->regionHits, hits, sizeof(hits));
    ChooseTrackingMode(ctx, bits);
    EXPECT_EQ(ctx->searchMode, 3);
    seen.push_back(ctx->trackQuadrant);
  }
  EXPECT_EQ(seen, (std::vector<MLong>{1, 3, 1, 3}));
}

std::vector<MLong> SearchedOrientations(Engine &e, int frames) {
  std::vector<MLong> seen;
  for (int i = 0; i < frames; ++i) {
    seen.push_back(e.ctx()->orientation);
    EXPECT_EQ(e.Frame(), 0);
  }
  return seen;
}

TEST(EngineSchedule, OrientationSchedulesOfThePriorities) {
  {
    Engine e(320, 240, 1, 12);
    EXPECT_EQ(SearchedOrientations(e, 7), (std::vector<MLong>{1, 2, 3, 1, 2, 3, 1}));
  }
  {
    Engine e(320, 240, 7, 12);
    EXPECT_EQ(SearchedOrientations(e, 9), (std::vector<MLong>{1, 2, 3, 4, 1, 2, 3, 4, 1}));
  }
  {
    // Priority 8: upright, then one of a fixed 15-step sequence.
    Engine e(320, 240, 8, 12);
    const std::vector<MLong> seen = SearchedOrientations(e, 32);
    std::vector<MLong> tries;
    for (size_t i = 0; i < seen.size(); i += 2) {
      EXPECT_EQ(seen[i], 1) << i;
      if (i + 1 < seen.size()) tries.push_back(seen[i + 1]);
    }
    EXPECT_EQ(tries, (std::vector<MLong>{2, 3, 4, 2, 4, 4, 2, 3, 4, 4, 3, 4, 2, 3, 4, 2}));
  }
  {
    // Priority 2: quarter turns alternate with upright, and every fifth try
    // stays upright.
    Engine e(320, 240, 2, 12);
    EXPECT_EQ(SearchedOrientations(e, 16),
              (std::vector<MLong>{1, 2, 1, 3, 1, 2, 1, 3, 1, 1, 3, 1, 2, 1, 3, 1}));
  }
  for (MLong p : {3, 4, 5, 6}) {
    Engine e(320, 240, p, 12);
    const MLong start = p == 4 ? 2 : p == 5 ? 3 : 1;
    EXPECT_EQ(SearchedOrientations(e, 4), std::vector<MLong>(4, start)) << p;
  }
  {
    // Priority 9 searches the orientation of each call (1 for values
    // outside 1 to 4).
    Engine e(320, 240, 9, 12);
    std::vector<MLong> seen;
    for (MLong arg : {2, 0, 3, 5}) {
      EXPECT_EQ(e.Frame(arg), 0);
      seen.push_back(e.ctx()->orientation);
    }
    EXPECT_EQ(seen, (std::vector<MLong>{2, 1, 3, 1}));
  }
}

TEST(EngineSchedule, OrientationTrialsReuseThePreparedFrame) {
  Engine e(320, 240, 7, 12);
  FaceEngineContext *ctx = e.ctx();
  ASSERT_EQ(e.Frame(), 0);  // upright: prepared
  EXPECT_EQ(ctx->reusePrepared, 0);
  // Make the mask's rows tell apart, then try 2, 3 and 4 on it.
  const MLong rows = ctx->searchMask->height, bytes = ctx->searchMask->rowBytes;
  for (MLong y = 0; y < rows; ++y) memset(ctx->searchMask->data + y * bytes, (MByte)y, bytes);
  e.frame.assign(e.frame.size(), 0);  // not read by the trials
  for (MLong expect : {2, 3}) {
    ASSERT_EQ(ctx->orientation, expect);
    ASSERT_EQ(e.Frame(), 0);
    EXPECT_EQ(ctx->reusePrepared, 1);
    EXPECT_EQ(ctx->searchMask->data[0], 0);
  }
  ASSERT_EQ(ctx->orientation, 4);
  ASSERT_EQ(e.Frame(), 0);
  EXPECT_EQ(ctx->reusePrepared, 1);
  // Turned upside down, as the flipped grey image it is searched with.
  for (MLong y = 0; y < rows; ++y) EXPECT_EQ(ctx->searchMask->data[y * bytes], rows - 1 - y);
  EXPECT_EQ(ctx->flippedImage->data[0], ctx->grayImage->data[(FaceDetHeight(ctx) - 1) *
                                                             ctx->grayImage->rowBytes]);
  EXPECT_EQ(QMFPAF_UpdateBufferSignaled(e.engine), 1);
}

TEST(EngineSchedule, TrackingFramesZeroStartsEveryFrameAfresh) {
  Engine e(320, 240, 6, 12);
  FaceEngineContext *ctx = e.ctx();
  ctx->orientation = 2;
  e.AddTrack(100, 100, 160, 160);
  ctx->framesSinceDetection = 1;
  QMFPAF_SetTrackingFrameNumber(e.engine, 0);
  ASSERT_EQ(e.Frame(), 0);
  EXPECT_EQ(ctx->fullDetection, 1);
  EXPECT_EQ(e.tracks()->faceCount, 0);
  EXPECT_EQ(ctx->orientation, 4);  // priority 6 is reset to upside down
}

// ---------------------------------------------------------------------------
// Dark mode, the stretch and the flip
// ---------------------------------------------------------------------------

TEST(EngineDark, LogTransformMapsTheImageRange) {
  std::vector<MByte> pixels(8 * 4);
  afImage image = {28, 8, 4, 8, 1, 8, pixels.data()};
  std::vector<MLong> words(256);
  afImage table = {28, 256, 1, 0x80000020u, 1, 1024, reinterpret_cast<MByte *>(words.data())};
  // A uniform image becomes 0 (range 0: the map is 0 at its level, 255 above).
  memset(pixels.data(), 77, pixels.size());
  LogTransform(&image, &table);
  for (MByte p : pixels) EXPECT_EQ(p, 0);
  EXPECT_EQ(words[77], 0);
  EXPECT_EQ(words[78], 255);
  EXPECT_EQ(words[76], 0);
  // The full range: level 0 maps to 0, level 255 like every other level
  // through the whole-number factor floor(255 * 2^20 / range) = 45.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (MByte)(i * 255 / (pixels.size() - 1));
  pixels[5] = 10;
  LogTransform(&image, &table);
  const MInt64 factor = ((MInt64)255 << 20) / fpaf_afLogTab[255];
  EXPECT_EQ(factor, 45);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels.back(), 249);
  EXPECT_EQ(pixels[5], (MByte)((factor * fpaf_afLogTab[10]) >> 20));
  EXPECT_EQ(fpaf_afLogTab[1], 726817);  // floor(ln 2 * 2^20)
  // The sum before the stretch.
  memset(pixels.data(), 200, pixels.size());
  EXPECT_EQ(LogTransformSum(&image, &table), 200 * 32);
}

TEST(EngineDark, FlipTurnsGreyAndMask) {
  std::vector<MByte> g(6 * 4), m(4 * 2), f(6 * 4, 0);
  for (size_t i = 0; i < g.size(); ++i) g[i] = (MByte)i;
  for (size_t i = 0; i < m.size(); ++i) m[i] = (MByte)(100 + i);
  afImage gray = {28, 6, 4, 8, 1, 8, g.data()};
  afImage mask = {28, 3, 2, 8, 1, 4, m.data()};
  afImage flipped = {28, 6, 4, 8, 1, 8, f.data()};
  gray.rowBytes = 6;
  flipped.rowBytes = 6;
  FlipYandMask(&gray, &mask, &flipped);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(f[y * 6 + x], g[(3 - y) * 6 + x]);
  EXPECT_EQ(m[0], 104);
  EXPECT_EQ(m[4], 100);
}

TEST(EngineDark, SwitchesOnAtRotatedFramesOfADarkScene) {
  // Scale 14 reaches the rotated search every fourth full detection.
  Engine e(640, 480, 3, 14, 30);
  FaceEngineContext *ctx = e.ctx();
  ASSERT_EQ(e.Frame(), 0);
  EXPECT_EQ(ctx->searchMode, 0);
  EXPECT_EQ(ctx->meanBrightness, 30);
  EXPECT_EQ(ctx->darkMode, 0);
  while (ctx->searchMode != 4) ASSERT_EQ(e.Frame(), 0);
  EXPECT_EQ(ctx->darkMode, 1);
  // In dark mode every frame is stretched (the uniform scene becomes
  // black) and the brightness is measured before the stretch.
  memset(e.frame.data(), 40, (size_t)e.w * e.h);
  ASSERT_EQ(e.Frame(), 0);
  EXPECT_EQ(ctx->searchMode, 0);
  EXPECT_EQ(ctx->stretchApplied, 1);
  EXPECT_EQ(ctx->grayImage->data[0], 0);
  EXPECT_EQ(ctx->meanBrightness, 40);
  // Brighter light: the next rotated detection ends dark mode.
  do ASSERT_EQ(e.Frame(), 0);
  while (ctx->searchMode != 4);
  EXPECT_EQ(ctx->darkMode, 0);
  ASSERT_EQ(e.Frame(), 0);
  EXPECT_EQ(ctx->stretchApplied, 0);
  EXPECT_EQ(ctx->grayImage->data[0], 40);
}

TEST(EngineDark, TrialStretchAfterRotatedFramesWithoutFaces) {
  Engine e(640, 480, 3, 14, 90);
  FaceEngineContext *ctx = e.ctx();
  int armed = 0;
  for (int i = 0; i < 24 && armed == 0; ++i) {
    ASSERT_EQ(e.Frame(), 0);
    if (ctx->darkTry) armed = i + 1;
  }
  // Armed by the second rotated full detection, applied to the next
  // whole-frame one without entering dark mode.
  EXPECT_EQ(armed, 8);
  EXPECT_EQ(ctx->darkTryMode, 0);
  EXPECT_EQ(ctx->darkMode, 0);
  ASSERT_EQ(e.Frame(), 0);
  EXPECT_EQ(ctx->searchMode, 0);
  EXPECT_EQ(ctx->grayImage->data[0], 0);
  EXPECT_EQ(ctx->stretchApplied, 0);
  EXPECT_EQ(ctx->meanBrightness, 255);
}

TEST(EngineDriver, TrackingFrameIntegralCoversOnlyTheTracks) {
  Engine e(320, 240, 3, 12, 100);
  FaceEngineContext *ctx = e.ctx();
  ASSERT_EQ(e.Frame(), 0);  // a full detection prepares the images
  // One face of width 20 detection pixels (40 input pixels) at the corner,
  // and a tracking frame.
  e.AddTrack(0, 0, 39, 39);
  ctx->framesSinceDetection = 1;
  afImage *sum = ctx->sumImage;
  const MLong W = sum->width;
  MLong *s = reinterpret_cast<MLong *>(sum->data);
  for (MLong i = 0; i < W * sum->height; ++i) s[i] = 0x5A5A5A5A;
  memset(e.frame.data(), 100, (size_t)e.w * e.h);
  ASSERT_EQ(e.Frame(), 0);
  ASSERT_EQ(ctx->fullDetection, 0);
  // Margin (int)(20 * 0.864 + 0.5) = 17: columns and rows 0 to 37 rebuilt.
  auto at = [&](MLong row, MLong col) { return s[row * W + col]; };
  EXPECT_EQ(at(38, 38), 38 * 38 * 100);
  EXPECT_EQ(at(10, 20), 10 * 20 * 100);
  EXPECT_EQ(at(0, 100), 0);
  EXPECT_EQ(at(39, 39), 0x5A5A5A5A);
  EXPECT_EQ(at(20, 60), 0x5A5A5A5A);
  EXPECT_EQ(at(100, 5), 0x5A5A5A5A);
}

}  // namespace
