// The preparation dispatch: which member runs for each search mode, when the
// whole frame is zoomed into the frame planes, and the 16-bit mode-0 zoom.
#include <gtest/gtest.h>

#include <string>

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
