// The engines on faces turned a quarter turn: a frame with planted smile
// and eye patterns, turned each way with its face boxes and handed over
// with the face's orientation (2: its top toward the frame's left edge, 3:
// toward its right edge), gives the upright frame's flags, and each result
// rectangle is the upright one turned with the frame.
#include <gtest/gtest.h>

#include <vector>

#include "smileblink/engine_rig.h"

namespace {

using sbtest::EyeFaceAt;
using sbtest::FaceAt;
using sbtest::Faces;
using sbtest::GreyFrame;

constexpr int kW = 640, kH = 480;

// Orientation 2 turns the upright frame anticlockwise (its top row becomes
// the left column), orientation 3 clockwise.
GreyFrame Turned(GreyFrame &up, MLong orientation) {
  GreyFrame t(kH, kW);
  for (int r = 0; r < kW; ++r)
    for (int c = 0; c < kH; ++c)
      t.Row(r)[c] = orientation == 2 ? up.Row(c)[kW - 1 - r] : up.Row(kH - 1 - c)[r];
  return t;
}

// An inclusive rectangle of the upright frame in the turned one.
void TurnRect(const MLong *in, MLong orientation, MLong *out) {
  if (orientation == 2) {
    const MLong r[4] = {in[1], kW - 1 - in[2], in[3], kW - 1 - in[0]};
    memcpy(out, r, sizeof r);
  } else {
    const MLong r[4] = {kH - 1 - in[3], in[0], kH - 1 - in[1], in[2]};
    memcpy(out, r, sizeof r);
  }
}

// The face list of `upright` turned.
Faces TurnFaces(const Faces &upright, MLong orientation) {
  Faces t;
  t.rects.resize(upright.rects.size());
  for (size_t i = 0; i < upright.rects.size(); i += 4)
    TurnRect(upright.rects.data() + i, orientation, t.rects.data() + i);
  t.orientations.assign(upright.orientations.size(), orientation);
  return t;
}

// Flags equal, and every found rectangle within a pixel of the upright one
// turned: a turned band is the upright band turned and its crop the
// upright crop, but mapping a find back into the frame rounds each
// orientation's products down on its own.
void ExpectTurnedResult(const DetectorResult &up, const DetectorResult &turned, MLong orientation) {
  ASSERT_EQ(turned.count, up.count);
  EXPECT_EQ(turned.hits, up.hits);
  for (MLong i = 0; i < up.count; ++i) {
    EXPECT_EQ(turned.flags[i], up.flags[i]) << "face " << i;
    if (!up.flags[i]) continue;
    MLong want[4];
    TurnRect(up.rects + 4 * i, orientation, want);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(turned.rects[4 * i + k], want[k], 1) << "face " << i << " side " << k;
  }
}

// Three faces: a smile pattern (found at the first preview scale), the
// kids' pattern (found by the kids' cascade, kids priority on), nothing.
TEST(EngineTurns, SmilesOnStillsAndPreviewFramesInEveryOrientation) {
  const FaceAt smiling{60, 80}, kid{260, 200}, plain{460, 120};
  GreyFrame up(kW, kH);
  const sbtest::ScalePlant p = sbtest::SmilePlantFor(4);
  sbtest::PlantMouth(up, smiling, p.x, p.y, p.w, p.h, false);
  sbtest::PlantMouth(up, kid, p.x, p.y, p.w, p.h, true);
  Faces faces;
  for (const FaceAt &f : {smiling, kid, plain}) faces.Add(f);

  sbtest::SmileRig still(1), preview(1);
  ASSERT_EQ(still.Still(up, faces), 0);
  ASSERT_EQ(still.result.hits, 2);
  ASSERT_EQ(preview.Preview(up, faces), 0);
  ASSERT_EQ(preview.result.flags[0], 1);
  const DetectorResult upStill = still.result, upPreview = preview.result;
  std::vector<MLong> stillRects(upStill.rects, upStill.rects + 12), stillFlags(upStill.flags, upStill.flags + 3);
  std::vector<MLong> previewRects(upPreview.rects, upPreview.rects + 12),
      previewFlags(upPreview.flags, upPreview.flags + 3);
  const DetectorResult upStillCopy = {stillRects.data(), stillFlags.data(), 3, upStill.hits};
  const DetectorResult upPreviewCopy = {previewRects.data(), previewFlags.data(), 3, upPreview.hits};
  for (MLong orientation : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "orientation " << orientation);
    GreyFrame t = Turned(up, orientation);
    Faces tf = TurnFaces(faces, orientation);
    sbtest::SmileRig s(1), v(1);
    ASSERT_EQ(s.Still(t, tf), 0);
    ExpectTurnedResult(upStillCopy, s.result, orientation);
    ASSERT_EQ(v.Preview(t, tf), 0);
    ExpectTurnedResult(upPreviewCopy, v.result, orientation);
  }
}

// An eye on band A of one face and one on band B only (read mirrored) of
// another: the eye is found on the same band in every orientation, and the
// result rectangle's mirrored side follows the turn.
TEST(EngineTurns, EyesOnEitherBandInEveryOrientation) {
  const EyeFaceAt onA{40, 60}, onB{300, 200};
  GreyFrame up(kW, kH);
  sbtest::PlantEye(up, onA, false, 8, 8, 51, 32);
  sbtest::PlantEye(up, onB, true, 8, 8, 51, 32);
  Faces faces;
  faces.Add(onA);
  faces.Add(onB);
  sbtest::BlinkRig rig;
  ASSERT_EQ(rig.Detect(up, faces), 0);
  ASSERT_EQ(rig.result.hits, 2);
  std::vector<MLong> rects(rig.result.rects, rig.result.rects + 8), flags(rig.result.flags, rig.result.flags + 2);
  const DetectorResult upright = {rects.data(), flags.data(), 2, 2};
  for (MLong orientation : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "orientation " << orientation);
    GreyFrame t = Turned(up, orientation);
    Faces tf = TurnFaces(faces, orientation);
    sbtest::PollCounter cb;
    ASSERT_EQ(rig.Detect(t, tf, sbtest::PollCounter::Poll, &cb), 0);
    EXPECT_EQ(cb.polls, 2 + (1 + 6 + 1 + 1));  // band A found at once; band B after A's search
    ExpectTurnedResult(upright, rig.result, orientation);
  }
}

}  // namespace
