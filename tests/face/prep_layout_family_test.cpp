// The preparation dispatch: which member runs for each search mode, when the
// whole frame is zoomed into the frame planes, and the 16-bit mode-0 zoom.
#include <gtest/gtest.h>

#include <string>

#include "face/prep/layouts.h"
#include "face/prep/prep_family.h"
#include "face/prep/zoom_planes.h"
#include "support/prep_images.h"

using namespace qm_face;
using qmtest::TestEngine;
using qmtest::TestTracks;

namespace {

std::string gCalls;

void Whole(FaceEngineContext *, FaceTrackState *) { gCalls += "whole "; }
void Mid(FaceEngineContext *, FaceTrackState *) { gCalls += "mid "; }
void Fine(FaceEngineContext *, FaceTrackState *) { gCalls += "fine "; }
void Quadrant(FaceEngineContext *, FaceTrackState *) { gCalls += "quadrant "; }
void RotFine(FaceEngineContext *, FaceTrackState *) { gCalls += "rotfine "; }
void RotMid(FaceEngineContext *, FaceTrackState *) { gCalls += "rotmid "; }
void RotRough(FaceEngineContext *, FaceTrackState *) { gCalls += "rotrough "; }
void LumaZoom(MByte *, MLong, MLong, MLong, const MByte *, MLong, MLong) { gCalls += "zoom "; }
void ChromaZoom(MByte *, MByte *, MLong, MLong, const MByte *, const MByte *, MLong, MLong, MLong) {}

PrepFamily RecordingFamily() {
  PrepFamily f;
  memset(&f, 0, sizeof(f));
  f.pixelFormat = 5;
  f.zoomLuma = LumaZoom;
  f.zoomPlanarChroma = ChromaZoom;
  f.wholeFrame = Whole;
  f.midScale = Mid;
  f.fineRegion = Fine;
  f.quadrant = Quadrant;
  f.rotatedFine = RotFine;
  f.rotatedMid = RotMid;
  f.rotatedRough = RotRough;
  return f;
}

}  // namespace

TEST(PrepFamilyDispatch, MemberBySearchMode) {
  struct Case { MLong mode, rotatedScale; const char *calls; };
  const Case cases[] = {
      {0, 0, "whole "},        {1, 0, "zoom mid "},      {2, 0, "zoom fine "},
      {3, 0, "zoom quadrant "}, {4, 0, "zoom rotfine "}, {4, 1, "zoom rotmid "},
      {4, 2, "zoom rotrough "}, {4, 7, "zoom rotfine "}, {4, -1, "zoom rotfine "},
      {5, 0, "zoom "},
  };
  const PrepFamily f = RecordingFamily();
  MByte frame[16 * 16 * 3 / 2] = {0};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rotatedScale " << c.rotatedScale);
    TestEngine e(8, 8);
    TestTracks t(4);
    e.SetFrame(frame, 16, 16, 16);
    e.ctx.searchMode = c.mode;
    e.ctx.rotatedScale = c.rotatedScale;
    gCalls.clear();
    RunPreparationWith(&f, &e.ctx, &t.state);
    EXPECT_EQ(gCalls, c.calls);
  }
  // No family, or a family without members: nothing.
  TestEngine e(8, 8);
  TestTracks t(4);
  e.SetFrame(frame, 16, 16, 16);
  gCalls.clear();
  RunPreparationWith(nullptr, &e.ctx, &t.state);
  PrepFamily empty;
  memset(&empty, 0, sizeof(empty));
  e.ctx.searchMode = 2;
  RunPreparationWith(&empty, &e.ctx, &t.state);
  EXPECT_EQ(gCalls, "");
}

// In mode 0 the frame planes are zoomed only for a pending dark trial on an
// upright full-detection frame with darkTryMode 0, outside still mode.
TEST(PrepFamilyDispatch, DarkTrialZoomsTheFramePlanes) {
  struct Case { MLong darkTry, orientation, full, darkTryMode, still; bool zoom; };
  const Case cases[] = {
      {1, 1, 1, 0, 0, true},  {0, 1, 1, 0, 0, false}, {1, 2, 1, 0, 0, false},
      {1, 1, 0, 0, 0, false}, {1, 1, 1, 2, 0, false}, {1, 1, 1, 0, 1, false},
  };
  const PrepFamily f = RecordingFamily();
  MByte frame[16 * 16 * 3 / 2] = {0};
  for (const Case &c : cases) {
    TestEngine e(8, 8);
    TestTracks t(4);
    e.SetFrame(frame, 16, 16, 16);
    e.ctx.darkTry = c.darkTry;
    e.ctx.orientation = c.orientation;
    e.ctx.fullDetection = c.full;
    e.ctx.darkTryMode = c.darkTryMode;
    e.ctx.stillImageMode = c.still;
    gCalls.clear();
    RunPreparationWith(&f, &e.ctx, &t.state);
    EXPECT_EQ(gCalls, c.zoom ? "zoom whole " : "whole ");
  }
}

// The whole-frame zoom reads the engine's frame at `zoom` with the chroma at
// W x H after the pixels (4:2:0), and a 16-bit frame in mode 0 is zoomed into
// grayImage, regionU and regionV before the mode-0 member.
TEST(PrepFamilyDispatch, WholeFrameZoomOfTheEngineFrame) {
  const MLong W = 16, H = 8;
  MByte frame[W * H * 3 / 2];
  for (MLong i = 0; i < W * H; ++i) frame[i] = (MByte)i;
  for (MLong i = 0; i < W * H / 4; ++i) {
    frame[W * H + i] = (MByte)(100 + i);           // U
    frame[W * H + W * H / 4 + i] = (MByte)(200 + i % 50);  // V
  }
  PrepFamily f;
  memset(&f, 0, sizeof(f));
  f.pixelFormat = 5;
  f.zoomLuma = ZoomYUV420Y;
  f.zoomPlanarChroma = ZoomYUV420UV;
  f.fineRegion = Fine;
  TestEngine e(8, 4);
  TestTracks t(4);
  e.SetFrame(frame, W, H, W);
  e.ctx.zoom = 2048;
  e.ctx.searchMode = FACE_MODE_FINE;
  RunPreparationWith(&f, &e.ctx, &t.state);
  EXPECT_EQ(e.frameY.at(3, 2), frame[4 * W + 6]);
  EXPECT_EQ(e.frameU.at(1, 1), frame[W * H + 2 * (W / 2) + 2]);
  EXPECT_EQ(e.frameV.at(3, 1), frame[W * H + W * H / 4 + 2 * (W / 2) + 6]);

  // B5G6R5 in mode 0: white words, so grey 250 and full-matrix chroma.
  MByte words[W * H * 2];
  memset(words, 0xFF, sizeof(words));
  PrepFamily f16;
  memset(&f16, 0, sizeof(f16));
  f16.pixelFormat = 2;
  f16.zoom16 = ZoomB5G6R5_YUV;
  f16.wholeFrame = Whole;
  TestEngine e16(8, 4);
  e16.SetFrame(words, W, H, 2 * W);
  e16.ctx.zoom = 2048;
  gCalls.clear();
  RunPreparationWith(&f16, &e16.ctx, &t.state);
  EXPECT_EQ(gCalls, "whole ");
  EXPECT_EQ(e16.gray.at(7, 3), 250);
  EXPECT_EQ(e16.regionU.at(3, 1), 127);
  EXPECT_EQ(e16.regionV.at(0, 0), 126);
  EXPECT_EQ(e16.frameY.at(0, 0), 0);  // mode 0 without a dark trial: frame planes untouched
}

// The library's table: a record for every layout the engine reads, with the
// zoom shape of its layout kind, all stage members for the preview layouts,
// and the fine skin test exactly where the group has one.
TEST(PrepFamilyTable, EveryLayoutHasItsMembers) {
  for (MLong code = -1; code <= 23; ++code) {
    SCOPED_TRACE(code);
    const PixelLayout *l = GetPixelLayout(code);
    const PrepFamily *f = GetPrepFamily(code);
    if (l == nullptr || !l->stillConversion) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pixelFormat, code);
    const bool planar = l->kind >= kLayoutPlanar420 && l->kind <= kLayoutSemi422;
    EXPECT_EQ(f->zoom16 != nullptr, l->kind == kLayoutRgb16);
    EXPECT_EQ(f->zoomLuma != nullptr, planar);
    EXPECT_EQ(f->zoomPacked != nullptr, !planar && l->kind != kLayoutRgb16);
    EXPECT_EQ(f->zoomPairChroma != nullptr, l->kind == kLayoutSemi420);
    EXPECT_EQ(f->zoomPlanarChroma != nullptr,
              l->kind == kLayoutPlanar420 || l->kind == kLayoutPlanar422);
    const bool preview = l->preview != 0;
    for (const void *m : {(const void *)f->wholeFrame, (const void *)f->midScale,
                          (const void *)f->fineRegion, (const void *)f->quadrant,
                          (const void *)f->rotatedFine, (const void *)f->rotatedMid,
                          (const void *)f->rotatedRough, (const void *)f->rotatedDir1,
                          (const void *)f->rotatedDir0, (const void *)f->skinNormal})
      EXPECT_EQ(m != nullptr, preview);
    const bool is420 = l->kind == kLayoutPlanar420 || l->kind == kLayoutSemi420;
    EXPECT_EQ(f->skinFine != nullptr, preview && !is420);
  }
}

// A code without a record prepares nothing (the frame is not even read).
TEST(PrepFamilyTable, CodeWithoutMembersDoesNothing) {
  for (MLong code : {0, 3, 7, 12, 16, 19, 20, 22}) {
    TestEngine e(8, 8);
    TestTracks t(4);
    e.SetFrame(nullptr, 16, 16, 16);
    e.ctx.pixelFormat = code;
    e.ctx.searchMode = FACE_MODE_FINE;
    e.frameY.at(0, 0) = 9;
    RunPreparation(&e.ctx, &t.state);
    EXPECT_EQ(e.frameY.at(0, 0), 9) << code;
  }
}
