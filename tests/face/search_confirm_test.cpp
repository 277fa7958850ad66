// Confirmation of scanned windows by the cascade: the neighbour skip after
// an early rejection (only for windows at or after the rejected one), the
// skip inside faces confirmed this frame, the smaller window of the
// two-scale confirmation, and a window of the picture turned a quarter
// turn, which gives the upright face turned. The windows are real ones of
// a pasted data face, picked by what the classifier answers for them;
// skipped without the data.
#include <gtest/gtest.h>

#include <vector>

#include "face/search/face_search.h"
#include "support/face_paste.h"
#include "support/face_search_rig.h"

namespace {

using facesearch_test::SearchRig;

struct Window {
  WindowRecord record;
  MLong result;   // the classifier's answer at index 5
  MLong smaller;  // and for the centred smaller window at index 6
};

class ConfirmTest : public ::testing::Test {
 protected:
  ConfirmTest() : rig(160, 120) {}
  void SetUp() override {
    ASSERT_TRUE(rig.ok());
    const auto faces = facepaste::LoadCaltechFaces({1, 2});
    facepaste::Grey scene;
    if (faces.empty() || !facepaste::LoadScene("urban100/img_001", 160, 120, &scene))
      GTEST_SKIP() << facepaste::MissingDataMessage();
    facepaste::PasteFace(&scene, faces[0], 60, 40, 40);
    facepaste::PasteFace(&scene, faces[1], 10, 62, 30);  // smaller: found at index 6
    rig.SetGrey(scene.px);
    rig.Prepare();
    hits = NewSeq();
    faces_ = NewSeq();
    group = NewSeq();
    // Scale index 5: factor 1.2^4, window 41; index 6 has window 35.
    afSetImagesForHaarClassifierCascade(rig.cascade, 0, kSigma);
    for (MLong y = 0; y + 43 < 120; ++y)
      for (MLong x = 0; x + 43 < 160; ++x) {
        WindowRecord w = {y * 161 + x, 0};
        ComputeInvVar(rig.cascade, kK, &w, 1);
        MLong conf;
        const MLong r = runClassifier(rig.cascade, &w, kK, &conf);
        windows.push_back({w, r, Smaller(w)});
      }
  }
  afSeq *NewSeq() {
    return fpaf_afCreateSeq(0, sizeof(afSeq), sizeof(afCandidate), rig.storage, rig.mem);
  }
  /* The classifier's answer for the centred smaller window. */
  MLong Smaller(WindowRecord w) {
    w.position += 3 * 162;
    w.invDeviation = (MLong)(((int64_t)w.invDeviation * 46) >> 5);
    MLong conf;
    return runClassifier(rig.cascade, &w, kK + 1, &conf);
  }
  const Window *Find(bool (*pick)(const Window &), MLong before = -1, MLong after = -1) {
    for (const Window &w : windows)
      if (pick(w) && (before < 0 || w.record.position < before) &&
          (after < 0 || w.record.position > after))
        return &w;
    return nullptr;
  }
  MLong Confirm(std::vector<WindowRecord> records, MLong gap) {
    fpaf_afClearSeq(hits);
    return FaceBasedSearching(rig.mem, rig.cascade, records.data(), (MLong)records.size(), hits,
                              faces_, group, 41, kK, gap, &rig.ctx, rig.tracks, &rig.result,
                              nullptr, nullptr);
  }
  MLong ConfirmTwo(WindowRecord record) {
    fpaf_afClearSeq(hits);
    const MLong wins[2] = {41, 35};
    return FineSearching_2scales(rig.mem, rig.cascade, &record, 1, hits, faces_, group, wins, kK,
                                 &rig.ctx, rig.tracks, &rig.result, nullptr, nullptr);
  }
  static constexpr double kSigma = 1.2 * 1.2 * 1.2 * 1.2;
  static constexpr MLong kK = 5;
  SearchRig rig;
  afSeq *hits = nullptr, *faces_ = nullptr, *group = nullptr;
  std::vector<Window> windows;
};

bool IsFace(const Window &w) { return w.result == 1; }
bool Early(const Window &w) { return w.result <= 0 && w.result > -5; }
bool Late(const Window &w) { return w.result <= -5; }

TEST_F(ConfirmTest, OnlyWindowsAtOrJustAfterAnEarlyRejectionAreSkipped) {
  const Window *face = Find(IsFace);
  ASSERT_NE(face, nullptr);
  const MLong p = face->record.position;
  const Window *earlyBefore = Find(Early, p), *earlyAfter = Find(Early, -1, p);
  const Window *lateBefore = Find(Late, p);
  ASSERT_TRUE(earlyBefore && earlyAfter && lateBefore);
  const MLong d = p - earlyBefore->record.position, dl = p - lateBefore->record.position;
  struct Case {
    const Window *first;
    MLong gap;
    MLong hits;
  } cases[] = {
      {earlyBefore, d + 1, 0},  // within the gap after an early rejection
      {earlyBefore, d, 1},      // one past it
      {lateBefore, dl + 1, 1},  // rejected at stage 5 or later: no skip
      {earlyAfter, 1 << 30, 1}, // a window before the rejected one: a new band
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Confirm({c.first->record, face->record}, c.gap), 0);
    EXPECT_EQ(hits->total, c.hits) << c.first->result << " gap " << c.gap;
  }
  // A face alone is pushed in input pixels: centre (x + 20, y + 20), size 41.
  Confirm({face->record}, 3);
  ASSERT_EQ(hits->total, 1);
  const afCandidate hit = *(afCandidate *)fpaf_afGetSeqElem(hits, 0, nullptr);
  EXPECT_EQ(hit.x, p % 161 + 20 - 20);
  EXPECT_EQ(hit.y, p / 161 + 20 - 20);
  EXPECT_EQ(hit.width, 41);
  EXPECT_EQ(hit.neighbours, 1);
  EXPECT_GT(hit.confidence, 0);
}

TEST_F(ConfirmTest, WindowsCentredInsideAConfirmedFaceAreSkipped) {
  const Window *face = Find(IsFace);
  ASSERT_NE(face, nullptr);
  const MLong X = face->record.position % 161 + 20, Y = face->record.position / 161 + 20;
  rig.AddTrack(MRECT{X - 10, Y - 10, X + 10, Y + 10});
  Confirm({face->record}, 3);
  EXPECT_EQ(hits->total, 0);
  rig.tracks->faceRect[0] = MRECT{X, Y - 10, X + 20, Y + 10};  // centre on its border
  Confirm({face->record}, 3);
  EXPECT_EQ(hits->total, 1);
  rig.tracks->faceRect[0] = MRECT{X - 10, Y - 10, X + 10, Y + 10};
  rig.tracks->trackState[0] = 0;  // not confirmed this frame
  Confirm({face->record}, 3);
  EXPECT_EQ(hits->total, 1);
}

TEST_F(ConfirmTest, TheSmallerWindowIsTriedFromStageElevenOn) {
  const Window *bothFaces = Find([](const Window &w) { return w.result == 1 && w.smaller == 1; });
  const Window *late = Find([](const Window &w) { return w.result <= -11 && w.smaller == 1; });
  const Window *early = Find([](const Window &w) {
    return w.result <= 0 && w.result > -11 && w.smaller == 1;
  });
  ASSERT_TRUE(bothFaces && late && early);
  ConfirmTwo(early->record);
  EXPECT_EQ(hits->total, 0);
  ConfirmTwo(late->record);
  ASSERT_EQ(hits->total, 1);
  // The smaller window's hit: inset by (1024 x 3 + 512) >> 10 = 3 pixels.
  const MLong x = late->record.position % 161, y = late->record.position / 161;
  afCandidate h = *(afCandidate *)fpaf_afGetSeqElem(hits, 0, nullptr);
  EXPECT_EQ(h.x, x + 3);
  EXPECT_EQ(h.y, y + 3);
  EXPECT_EQ(h.width, 41 - 6);
  ConfirmTwo(bothFaces->record);
  ASSERT_EQ(hits->total, 2);
  const afCandidate a = *(afCandidate *)fpaf_afGetSeqElem(hits, 0, nullptr);
  h = *(afCandidate *)fpaf_afGetSeqElem(hits, 1, nullptr);
  EXPECT_EQ(h.x, a.x + 3);
  EXPECT_EQ(h.y, a.y + 3);
  EXPECT_EQ(h.width, a.width - 6);
}

// The picture turned each way and the upright face window's record at the
// turned window that reads the same features (turned windows read them two
// pixels before their top-left cell, rows at orientation 2, columns at 3,
// face/model/cascade_tables.cpp): both confirmations give the upright hits
// turned, the face the window holds rather than the window's own square.
TEST_F(ConfirmTest, ATurnedWindowGivesTheUprightFaceTurned) {
  const Window *both = Find([](const Window &w) { return w.result == 1 && w.smaller == 1; });
  ASSERT_NE(both, nullptr);
  const MLong W = 160, H = 120, S = 41;
  const MLong x = both->record.position % 161, y = both->record.position / 161;
  const afImage *g = rig.ctx.grayImage;
  for (MLong o : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "orientation " << o);
    // Orientation 2: upright (c, r) at column r, row W - 1 - c; 3: at
    // column H - 1 - r, row c.
    std::vector<MByte> turned((size_t)(W * H));
    for (MLong r = 0; r < H; ++r)
      for (MLong c = 0; c < W; ++c)
        turned[(size_t)(o == 2 ? (W - 1 - c) * H + r : c * H + (H - 1 - r))] =
            g->data[r * g->rowBytes + c];
    SearchRig t(H, W);
    ASSERT_TRUE(t.ok());
    t.SetGrey(turned);
    t.Prepare();
    afSetImagesForHaarClassifierCascade(t.cascade, o - 1, kSigma);
    // The upright square [x, x + S) x [y, y + S) turned, and its window.
    const MLong fx = o == 2 ? y : H - y - S, fy = o == 2 ? W - x - S : x;
    const MLong wx = fx + (o == 3 ? 2 : 0), wy = fy + (o == 2 ? 2 : 0);
    WindowRecord record = {wy * (H + 1) + wx, both->record.invDeviation};
    afSeq *hits23 = fpaf_afCreateSeq(0, sizeof(afSeq), sizeof(afCandidate), t.storage, t.mem);
    afSeq *faces23 = fpaf_afCreateSeq(0, sizeof(afSeq), sizeof(afCandidate), t.storage, t.mem);
    afSeq *group23 = fpaf_afCreateSeq(0, sizeof(afSeq), sizeof(afCandidate), t.storage, t.mem);
    FaceBasedSearching23(t.mem, t.cascade, &record, 1, hits23, faces23, group23, S, kK, 3, &t.ctx,
                         t.tracks, &t.result, nullptr, nullptr, o);
    ASSERT_EQ(hits23->total, 1);
    afCandidate h = *(afCandidate *)fpaf_afGetSeqElem(hits23, 0, nullptr);
    EXPECT_EQ(h.x, fx);
    EXPECT_EQ(h.y, fy);
    EXPECT_EQ(h.width, S);
    // Two scales: the larger window and the centred smaller one, inset by 3.
    fpaf_afClearSeq(hits23);
    t.ClearTracks();
    const MLong wins[2] = {S, 35};
    FineSearching_2scales23(t.mem, t.cascade, &record, 1, hits23, faces23, group23, wins, kK, o,
                            &t.ctx, t.tracks, &t.result, nullptr, nullptr);
    ASSERT_EQ(hits23->total, 2);
    h = *(afCandidate *)fpaf_afGetSeqElem(hits23, 1, nullptr);
    EXPECT_EQ(h.x, fx + 3);
    EXPECT_EQ(h.y, fy + 3);
    EXPECT_EQ(h.width, S - 6);
  }
}

}  // namespace
