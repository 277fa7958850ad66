// Search masks: the skin rule, the byte- and word-group tests of every layout
// group, and the build (fill, tracked faces, skin test).
#include <gtest/gtest.h>

#include "face/prep/mask_build.h"
#include "face/prep/mask_skin.h"
#include "support/prep_images.h"

using namespace qm_face;
using qmtest::TestEngine;
using qmtest::TestImage;
using qmtest::TestTracks;

TEST(PrepMaskSkinRule, Table) {
  struct Case { MLong u, v; bool normal, fine; };
  const Case cases[] = {
      {128, 128, true, false}, {128, 131, true, true},  {128, 130, true, false},
      {110, 150, true, true},  {180, 100, false, false}, {100, 128, false, false},
      {255, 255, false, false}, {0, 255, true, true},   {128, 0, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "U " << c.u << " V " << c.v);
    EXPECT_EQ(IsSkin(c.u, c.v, kSkinBoundNormal), c.normal);
    EXPECT_EQ(IsSkin(c.u, c.v, kSkinBoundFine), c.fine);
  }
}

namespace {

// U, V and mask planes of one row; chroma neutral (skin for the normal test,
// not for the fine one) unless set.
struct MaskRow {
  TestImage u, v, mask;
  explicit MaskRow(MLong width, MByte fill = 1) : u(width, 1, 128), v(width, 1, 128), mask(width, 1, fill) {}
  void NotSkin(MLong x) { u.at(x, 0) = 180; v.at(x, 0) = 100; }
};

}  // namespace

// Width 66: the last whole group covers columns 60 to 63; the byte-group test
// leaves 64 and 65 as they are, the word-group test closes them.
TEST(PrepMaskSkinTests, GroupsMarksAndTails) {
  for (bool word : {false, true}) {
    SCOPED_TRACE(word ? "word groups" : "byte groups");
    MaskRow row(66);
    row.mask.at(0, 0) = 5;  // a face mark leads group 0: the group is skipped
    row.NotSkin(0);
    row.NotSkin(1);
    row.mask.at(5, 0) = 3;  // an open group clears a face mark that fails
    row.NotSkin(5);
    row.mask.at(6, 0) = 4;  // ...and keeps one that passes
    row.mask.at(8, 0) = 0;  // a closed group is tested too (and never reopened)
    row.NotSkin(9);
    row.mask.at(64, 0) = 7;
    row.NotSkin(65);
    if (word)
      yuv420::CreateImageMask(row.u.get(), row.v.get(), row.mask.get());
    else
      yuv422::CreateImageMask(row.u.get(), row.v.get(), row.mask.get());
    EXPECT_EQ(row.mask.at(0, 0), 5);
    EXPECT_EQ(row.mask.at(1, 0), 1);
    EXPECT_EQ(row.mask.at(4, 0), 1);
    EXPECT_EQ(row.mask.at(5, 0), 0);
    EXPECT_EQ(row.mask.at(6, 0), 4);
    EXPECT_EQ(row.mask.at(8, 0), 0);
    EXPECT_EQ(row.mask.at(9, 0), 0);
    EXPECT_EQ(row.mask.at(10, 0), 1);
    EXPECT_EQ(row.mask.at(63, 0), 1);
    EXPECT_EQ(row.mask.at(64, 0), word ? 0 : 7);
    EXPECT_EQ(row.mask.at(65, 0), word ? 0 : 1);
  }
  // A word-group mask narrower than four columns closes entirely.
  MaskRow narrow(3);
  CreateImageMask_LPYUV420(narrow.u.get(), narrow.v.get(), narrow.mask.get());
  for (MLong x = 0; x < 3; ++x) EXPECT_EQ(narrow.mask.at(x, 0), 0);
}

// Every group's members: which bound and which tail rule they use. Neutral
// chroma passes the normal test and fails the fine one.
TEST(PrepMaskSkinTests, MembersOfEveryGroup) {
  struct Case { const char *name; SkinTestFn fn; bool fine, word; };
  const Case cases[] = {
      {"B5G6R5", CreateImageMask_B5G6R5, false, false},
      {"B5G6R5 fine", CreateImagefineMask_B5G6R5, true, false},
      {"R5G6B5", CreateImageMask_R5G6B5, false, false},
      {"R5G6B5 fine", CreateImagefineMask_R5G6B5, true, false},
      {"B8G8R8", CreateImageMask_B8G8R8, false, false},
      {"B8G8R8 fine", CreateImagefineMask_B8G8R8, true, false},
      {"R8G8B8", CreateImageMask_R8G8B8, false, false},
      {"R8G8B8 fine", CreateImagefineMask_R8G8B8, true, false},
      {"B8G8R8A8", CreateImageMask_B8G8R8A8, false, false},
      {"B8G8R8A8 fine", CreateImagefineMask_B8G8R8A8, true, false},
      {"UYV422", CreateImageMask_UYV422, false, false},
      {"UYV422 fine", CreateImagefineMask_UYV422, true, false},
      {"NEGUYV422", CreateImageMask_NEGUYV422, false, false},
      {"NEGUYV422 fine", CreateImagefineMask_NEGUYV422, true, false},
      {"YUV422", yuv422::CreateImageMask, false, false},
      {"YUV422 fine", yuv422::CreateImagefineMask, true, false},
      {"YUV420", yuv420::CreateImageMask, false, true},
      {"LPYUV420", CreateImageMask_LPYUV420, false, true},
      {"LPYIUV420", CreateImageMask_LPYIUV420, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestImage u(6, 2, 128), v(6, 2, 128), mask(6, 2, 1);
    c.fn(u.get(), v.get(), mask.get());
    for (MLong y = 0; y < 2; ++y) {
      for (MLong x = 0; x < 4; ++x) EXPECT_EQ(mask.at(x, y), c.fine ? 0 : 1);
      for (MLong x = 4; x < 6; ++x) EXPECT_EQ(mask.at(x, y), c.word ? 0 : 1);
    }
  }
}

// ---------------------------------------------------------------------------
// The build
// ---------------------------------------------------------------------------

namespace {

int gNormalRuns = 0, gFineRuns = 0;
void CountNormal(afImage *, afImage *, afImage *) { ++gNormalRuns; }
void CountFine(afImage *, afImage *, afImage *) { ++gFineRuns; }

// A 64 x 48 detection image over a 64 x 48 frame at zoom 1:1: the mask is
// 32 x 24 and face pixels map to mask blocks at half their coordinates.
struct BuildFixture {
  TestEngine engine{64, 48};
  TestTracks tracks{300};
  FaceEngineContext &ctx() { return engine.ctx; }
  MByte Mask(MLong x, MLong y) { return engine.mask.at(x, y); }
  void Build() {
    gNormalRuns = gFineRuns = 0;
    BuildSearchMask(&engine.ctx, &tracks.state, CountNormal, CountFine);
  }
};

}  // namespace

TEST(PrepMaskBuild, PaintsTheBoxOfEveryTrackedFace) {
  BuildFixture f;
  f.ctx().maxFaces = 4;
  // Width 20 at (10, 20): centre (20, 30), size 20: blocks 5..15 x 10..20.
  f.tracks.Add(10, 20, 29, 39);
  // Overlaps the first and wins where they overlap.
  f.tracks.Add(26, 36, 35, 45);  // centre (31, 41), size 10: blocks 13..18 x 18..23
  // Clipped at the top-left corner.
  f.tracks.Add(-10, -10, 9, 9);  // centre (0, 0), size 20: blocks 0..5 x 0..5
  f.Build();
  EXPECT_EQ(gNormalRuns, 1);
  EXPECT_EQ(gFineRuns, 0);
  EXPECT_EQ(f.Mask(5, 10), 2);
  EXPECT_EQ(f.Mask(12, 20), 2);
  EXPECT_EQ(f.Mask(4, 10), 1);
  EXPECT_EQ(f.Mask(5, 9), 1);
  EXPECT_EQ(f.Mask(16, 12), 1);
  EXPECT_EQ(f.Mask(13, 18), 3);
  EXPECT_EQ(f.Mask(15, 20), 3);
  EXPECT_EQ(f.Mask(18, 23), 3);
  EXPECT_EQ(f.Mask(0, 0), 4);
  EXPECT_EQ(f.Mask(5, 5), 4);
  EXPECT_EQ(f.Mask(6, 5), 1);
  // The whole buffer, padding included, was filled.
  EXPECT_EQ(f.engine.mask.header.rowBytes, 32);
}

TEST(PrepMaskBuild, FaceOutsideTheImagePaintsNothing) {
  BuildFixture f;
  f.tracks.Add(200, 200, 219, 219);
  f.tracks.Add(-60, 10, -41, 29);
  f.Build();
  for (MLong y = 0; y < 24; ++y)
    for (MLong x = 0; x < 32; ++x) ASSERT_EQ(f.Mask(x, y), 1);
}

// Full track list: closed mask with the face boxes and no skin test when the
// search stops at its first faces; otherwise filled open and tested.
TEST(PrepMaskBuild, FullTrackList) {
  struct Case { MLong outPriority, firstFaceOnly; bool full; };
  const Case cases[] = {{0, 0, true}, {2, 1, true}, {2, 0, false}, {0, 1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "priority " << c.outPriority << " first " << c.firstFaceOnly);
    BuildFixture f;
    f.ctx().maxFaces = 1;
    f.ctx().outPriority = c.outPriority;
    f.ctx().firstFaceOnly = c.firstFaceOnly;
    f.tracks.Add(10, 20, 29, 39);
    EXPECT_EQ(SearchMaskIsFull(&f.ctx(), &f.tracks.state), c.full);
    f.Build();
    EXPECT_EQ(gNormalRuns, c.full ? 0 : 1);
    EXPECT_EQ(f.Mask(0, 0), c.full ? 0 : 1);
    EXPECT_EQ(f.Mask(31, 23), c.full ? 0 : 1);
    EXPECT_EQ(f.Mask(10, 15), 2);
  }
  // One face short of full: open.
  BuildFixture f;
  f.ctx().maxFaces = 2;
  f.ctx().outPriority = 0;
  f.tracks.Add(10, 20, 29, 39);
  f.Build();
  EXPECT_EQ(f.Mask(0, 0), 1);
}

TEST(PrepMaskBuild, SkinTestByMaskCycle) {
  for (MLong cycle = 0; cycle < 4; ++cycle) {
    BuildFixture f;
    f.ctx().maskCycle = cycle;
    f.Build();
    EXPECT_EQ(gNormalRuns, cycle == 0 ? 1 : 0);
    EXPECT_EQ(gFineRuns, cycle == 0 ? 0 : 1);
    // Groups without a fine test run the normal one on every cycle.
    gNormalRuns = 0;
    BuildSearchMask(&f.ctx(), &f.tracks.state, CountNormal, nullptr);
    EXPECT_EQ(gNormalRuns, 1);
  }
}

TEST(PrepMaskBuild, TrackingFrameLeavesTheMask) {
  BuildFixture f;
  f.ctx().fullDetection = 0;
  f.engine.mask.at(3, 3) = 77;
  f.tracks.Add(10, 20, 29, 39);
  f.Build();
  EXPECT_EQ(gNormalRuns + gFineRuns, 0);
  EXPECT_EQ(f.Mask(3, 3), 77);
  EXPECT_EQ(f.Mask(10, 15), 0);  // the fixture's initial content
}

// With many tracked faces the marks would wrap round to 0 and 1: only the
// first 254 faces are painted, so no mark ever reads as closed or open.
TEST(PrepMaskBuild, ManyFacesNeverPaintOpenOrClosed) {
  BuildFixture f;
  f.ctx().maxFaces = 300;
  f.ctx().outPriority = 1;
  for (MLong k = 0; k < 300; ++k) {
    // A one-pixel face at an even position paints the single block k.
    const MLong x = 2 * (k % 32), y = 2 * (k / 32);
    f.tracks.Add(x, y, x, y);
  }
  f.Build();
  for (MLong k = 0; k < 300; ++k) {
    const MByte m = f.Mask(k % 32, k / 32);
    if (k < kMaxMarkedFaces)
      ASSERT_EQ(m, k + 2) << k;
    else
      ASSERT_EQ(m, 1) << k;  // not painted: keeps the open fill
  }
}
