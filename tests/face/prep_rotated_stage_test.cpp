// Rotated search stages (mode 4): level and direction choice, the search
// mask on full-detection and tracking frames, and still images walked on
// their own converted image.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "face/prep/prep_family.h"
#include "face/prep/walk45.h"
#include "support/guard_page.h"
#include "support/prep_frames.h"
#include "support/prep_stage_context.h"

namespace {

using namespace qm_face;
using qmtest::PrepStageContext;

std::vector<MByte> Plane(const qmtest::PrepPlane &p) {
  std::vector<MByte> out;
  for (MLong r = 0; r < p.header.height; ++r)
    out.insert(out.end(), p.header.data + r * p.header.rowBytes,
               p.header.data + r * p.header.rowBytes + p.header.width);
  return out;
}

TEST(RotatedStages, LevelAndDirectionPickZoomAndSpans) {
  for (MLong format : qmtest::kPreviewFormats) {
    PrepStageContext t(640, 480, format, 12);
    const MLong pitch = MLong(qmtest::PrepRowBytes(format, 640));
    std::vector<MByte> frame(size_t(qmtest::PrepFrameBytes(format, 640, 480, pitch)));
    qmtest::FillRandom(&frame, uint32_t(format));
    t.SetFrame(frame.data(), pitch);
    const PrepFamily *fam = GetPrepFamily(format);
    const struct {
      MLong rotatedScale;
      PrepStageFn member;
      MLong zoom;
      const MByte *a, *b;
    } levels[] = {
        {0, fam->rotatedFine, t.ctx.fineZoom, t.ctx.spanFineA, t.ctx.spanFineB},
        {7, fam->rotatedFine, t.ctx.fineZoom, t.ctx.spanFineA, t.ctx.spanFineB},
        {1, fam->rotatedMid, t.ctx.midZoom, t.ctx.spanMidA, t.ctx.spanMidB},
        {2, fam->rotatedRough, t.ctx.zoom, t.ctx.spanRoughA, t.ctx.spanRoughB},
    };
    for (const auto &lv : levels) {
      for (MLong dir : {0, 1, 5}) {
        SCOPED_TRACE(::testing::Message() << qmtest::PrepFormatName(format) << " rotatedScale "
                                          << lv.rotatedScale << " direction " << dir);
        t.ctx.fullDetection = 0;
        t.ctx.rotatedScale = lv.rotatedScale;
        t.ctx.rotatedDirection = dir;
        t.ctx.searchMode = 4;
        t.MarkPlanes(0xA5);
        RunPreparationWith(fam, &t.ctx, &t.tracks);
        const std::vector<MByte> gray = Plane(t.gray), u = Plane(t.u);
        // A tracking frame leaves the mask as it was.
        EXPECT_EQ(std::vector<MByte>(gray.size() / 4, 0xA5), Plane(t.mask));
        t.MarkPlanes(0x5A);
        (dir ? fam->rotatedDir1 : fam->rotatedDir0)(&t.ctx, lv.zoom, dir ? lv.a : lv.b);
        EXPECT_EQ(Plane(t.gray), gray);
        EXPECT_EQ(Plane(t.u), u);
      }
    }
  }
}

TEST(RotatedStages, FullDetectionBuildsTheMaskWithClosedCorners) {
  // A uniform skin-coloured UYV422 frame turned at the rough level: blocks
  // inside the spans are open, the corners outside them are closed.
  PrepStageContext t(640, 480, 8, 12);
  std::vector<MByte> frame(size_t(640) * 2 * 480);
  for (size_t k = 0; k < frame.size(); k += 4) {
    frame[k] = 110;  // U
    frame[k + 1] = 120;
    frame[k + 2] = 150;  // V
    frame[k + 3] = 120;
  }
  t.SetFrame(frame.data(), 1280);
  t.ctx.searchMode = 4;
  t.ctx.rotatedScale = 2;
  t.ctx.rotatedDirection = 1;
  RunPreparationWith(GetPrepFamily(8), &t.ctx, &t.tracks);
  EXPECT_EQ(1, t.mask.At(40, 30));
  EXPECT_EQ(0, t.mask.At(0, 0));
  EXPECT_EQ(0, t.mask.At(79, 59));
  EXPECT_EQ(0, t.gray.At(0, 0));
  EXPECT_EQ(120, t.gray.At(80, 60));
}

// Still images: the engine walks its converted image (2 detW x 2 detH at
// zoom 2048) while the context's tables were built at initialisation for
// the preview frame. The stage builds the spans for the image it walks.
TEST(RotatedStages, StillImagesAreWalkedWithinTheConvertedImage) {
  // A 642 x 484 preview (zoom 4109, detection 160 x 120): its rough spans,
  // used on the 320 x 240 still buffer at zoom 2048, would reach past it.
  PrepStageContext t(642, 484, 5, 12);
  ASSERT_EQ(4109, t.ctx.zoom);
  const MLong detW = t.geometry.detW, detH = t.geometry.detH;
  ASSERT_EQ(160, detW);
  ASSERT_EQ(120, detH);
  int outside = 0;
  for (MLong dir = 0; dir < 2; ++dir) {
    const Walk45 w = MakeWalk45(2 * detW, 2 * detH, detW, detH, 2048, dir);
    const MByte *spans = dir ? t.ctx.spanRoughA : t.ctx.spanRoughB;
    for (MLong i = 0; i < detH; ++i)
      for (MLong j = spans[2 * i]; j < spans[2 * i + 1]; ++j) {
        const int64_t x = w.x0 + i * w.rowDx + j * w.colDx, y = w.y0 + i * w.rowDy + j * w.colDy;
        if (x < 0 || y < 0 || (x >> 15) >= 2 * detW || (y >> 15) >= 2 * detH) ++outside;
      }
  }
  EXPECT_EQ(111, outside) << "samples of the preview's spans outside the still buffer";
  std::vector<MByte> stillA(size_t(detH) * 2), stillB(size_t(detH) * 2);
  BuildSpanTables(stillA.data(), stillB.data(), 2 * detW, 2 * detH, detW, detH, 2048);

  const size_t bytes = size_t(2 * detW) * (2 * detH) * 3 / 2;
  qmtest::GuardedBuffer buf(bytes);
  ASSERT_NE(nullptr, buf.data());
  std::vector<MByte> fill(bytes);
  qmtest::FillRandom(&fill, 4);
  buf.Fill(fill.data(), bytes);
  afImage still = *t.ctx.inputImage;
  still.width = 2 * detW;
  still.height = 2 * detH;
  still.rowBytes = 2 * detW;
  still.data = buf.data();
  t.ctx.inputImage = &still;
  t.ctx.stillImageMode = 1;
  t.ctx.zoom = 2048;
  t.ctx.searchMode = 4;
  t.ctx.rotatedScale = 2;
  for (MLong dir = 0; dir < 2; ++dir) {
    t.ctx.rotatedDirection = dir;
    RunPreparationWith(GetPrepFamily(5), &t.ctx, &t.tracks);
    const std::vector<MByte> gray = Plane(t.gray);
    const MByte *spans = dir ? stillA.data() : stillB.data();
    (dir ? GetPrepFamily(5)->rotatedDir1 : GetPrepFamily(5)->rotatedDir0)(&t.ctx, 2048, spans);
    EXPECT_EQ(Plane(t.gray), gray) << "direction " << dir;
  }
}

}  // namespace
