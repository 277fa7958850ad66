// The tracking block: layout and start values, clearing every track, and
// the compaction of the track list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "face/core/af_memory.h"
#include "face/core/face_track.h"

namespace {

// Owns a tracking block together with a context whose maxFaces matches its size; the two must
// agree, since the compaction receives both.
struct Tracks {
  explicit Tracks(MLong n) : t(FaceTrackStateCreate(n, MNull)) { ctx.maxFaces = n; }
  ~Tracks() {
    // The free function clears the pointer it is given, so it gets an untyped copy. One call is
    // enough, because the arrays live in the same block as the header.
    MVoid *p = t;
    fpaf_afFree(&p, MNull);
  }
  FaceTrackState *t;
  FaceEngineContext ctx{};
  // A live track i whose fields all carry its tag.
  void Set(MLong i, MLong tag, MLong state = 1) {
    t->trackState[i] = state;
    t->smoothSize[i] = tag;
    t->faceRect[i] = MRECT{tag, tag + 1, tag + 2, tag + 3};
    t->sizeTrend[i] = tag;
    t->hitCount[i] = tag;
    t->smoothCenterX[i] = tag;
    t->centerXTrend[i] = tag;
    t->smoothCenterY[i] = tag;
    t->centerYTrend[i] = tag;
    t->rectHistory[i] = FaceTrackHistory{{tag, tag}, {tag, tag}, {tag, tag}};
    t->outRect[i] = MRECT{tag, tag, tag, tag};
    t->shiftCount[i] = tag;
    t->confirmed[i] = tag;
    t->histSlot[i] = tag;
  }
  // Spot checks fields from across the arrays, so a move that forgets one of them is noticed. The
  // track state is not included; callers compare it on their own.
  bool Holds(MLong i, MLong tag) const {
    return t->smoothSize[i] == tag && t->faceRect[i].left == tag && t->faceRect[i].bottom == tag + 3 &&
           t->hitCount[i] == tag && t->smoothCenterY[i] == tag && t->rectHistory[i].width[1] == tag &&
           t->outRect[i].right == tag && t->shiftCount[i] == tag && t->histSlot[i] == tag &&
           t->confirmed[i] == tag && t->sizeTrend[i] == tag && t->centerYTrend[i] == tag;
  }
};

TEST(TrackState, LayoutAndStartValues) {
  EXPECT_EQ(FaceTrackStateBytes(0), 0u);
  EXPECT_EQ(FaceTrackStateCreate(0, MNull), nullptr);
  // The size for so many tracks can't be represented, so 0 is reported instead of a wrapped value.
  EXPECT_EQ(FaceTrackStateBytes(0x7FFFFFFF), 0u);
  Tracks tr(5);
  FaceTrackState *t = tr.t;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->faceCount, 0);
  EXPECT_EQ(t->centerWeight, 716);
  EXPECT_EQ(t->trendWeight, 409);
  // The arrays follow the header in the same block, without overlap.
  const MByte *lo = (const MByte *)(t + 1);
  const MByte *hi = (const MByte *)t + FaceTrackStateBytes(5);
  // The entries must be listed in memory order, because each array is checked against the end of
  // the one before. Gaps between arrays are allowed, overlaps are not.
  struct Span {
    const void *p;
    size_t bytes;
  } spans[] = {{t->smoothSize, 5 * 4},      {t->faceRect, 5 * 16},     {t->trackState, 5 * 4},
               {t->sizeTrend, 5 * 4},       {t->hitCount, 5 * 4},      {t->smoothCenterX, 5 * 4},
               {t->centerXTrend, 5 * 4},    {t->smoothCenterY, 5 * 4}, {t->centerYTrend, 5 * 4},
               {t->rectHistory, 5 * 24},    {t->outRect, 5 * 16},      {t->shiftCount, 5 * 4},
               {t->confirmed, 5 * 4},       {t->histSlot, 5 * 4},      {t->slotUsed, 5 * 4},
               {t->histograms, 5 * 2 * 1331 * 4}, {t->scratchHist, 1331 * 4}};
  const MByte *prevEnd = lo;
  for (const Span &s : spans) {
    const MByte *p = (const MByte *)s.p;
    EXPECT_GE(p, prevEnd);
    EXPECT_LE(p + s.bytes, hi);
    prevEnd = p + s.bytes;
  }
  for (MLong i = 0; i < 5; ++i) {
    EXPECT_EQ(t->trackState[i], 0);
    EXPECT_EQ(t->hitCount[i], 0);
    EXPECT_EQ(t->histSlot[i], 0);
    EXPECT_EQ(t->slotUsed[i], 0);
    EXPECT_EQ(t->outRect[i].right, 0);
  }
  // Each slot takes two runs of 1331 entries, the histogram first and the weights second. The
  // weights of slot 4 therefore start at 9 * 1331 and end exactly with the array of 5 slots.
  EXPECT_EQ(FaceTrackSlotWeights(t, 4) + 1331, t->histograms + 5 * 2 * 1331);
  EXPECT_EQ(FaceTrackSlotHistogram(t, 1), t->histograms + 2 * 1331);
  // Every word is writable (ASan checks the end of the block).
  memset(t->scratchHist, 0x11, 1331 * 4);
}

TEST(TrackState, ClearDropsEveryTrack) {
  Tracks tr(4);
  for (MLong i = 0; i < 4; ++i) {
    tr.Set(i, 10 + i);
    // Marked separately, because Set doesn't touch the slots, and clearing must release them too.
    tr.t->slotUsed[i] = 1;
  }
  tr.t->faceCount = 4;
  FaceTrackStateClear(tr.t, 4);
  EXPECT_EQ(tr.t->faceCount, 0);
  for (MLong i = 0; i < 4; ++i) {
    EXPECT_EQ(tr.t->trackState[i], 0);
    EXPECT_EQ(tr.t->hitCount[i], 0);
    EXPECT_EQ(tr.t->shiftCount[i], 0);
    EXPECT_EQ(tr.t->confirmed[i], 0);
    EXPECT_EQ(tr.t->histSlot[i], 0);
    EXPECT_EQ(tr.t->slotUsed[i], 0);
    EXPECT_EQ(tr.t->outRect[i].left, 10 + i);  // kept: not part of a track's life
  }
}

// A gap is filled by the last live track, so the order is not kept: with states 0, 1, 1, 0 the
// track with tag 3 moves to index 0 and tag 2 stays at index 1. Tracks that need no move keep
// their index.
TEST(TrackState, CompactionFillsGapsFromTheEnd) {
  struct Case {
    const char *what;
    std::vector<MLong> states;       // trackState before
    std::vector<MLong> tagsAfter;    // tag of the track at each index after, 0 = empty
    MLong count;
  } cases[] = {
      {"live dead live dead live", {1, 0, 2, 0, 1}, {1, 5, 3, 0, 0}, 3},
      {"all live", {1, 2, 1}, {1, 2, 3}, 3},
      {"all dead", {0, 0, 0}, {0, 0, 0}, 0},
      {"dead first", {0, 1, 1, 0}, {3, 2, 0, 0}, 2},
      {"only the last", {0, 0, 0, 1}, {4, 0, 0, 0}, 1},
      {"one slot, dead", {0}, {0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const MLong n = (MLong)c.states.size();
    Tracks tr(n);
    for (MLong i = 0; i < n; ++i)
      if (c.states[i]) tr.Set(i, i + 1, c.states[i]);
    // Dead entries are counted in on purpose; the compaction has to replace this with the number
    // of live tracks.
    tr.t->faceCount = n;
    MoveTrackHist(tr.t, &tr.ctx);
    EXPECT_EQ(tr.t->faceCount, c.count);
    for (MLong i = 0; i < n; ++i) {
      const MLong tag = c.tagsAfter[i];
      if (tag) {
        EXPECT_NE(tr.t->trackState[i], 0) << i;
        // Tags are the old index plus one, so tag - 1 finds the state the track had before it
        // moved.
        EXPECT_EQ(tr.t->trackState[i], c.states[tag - 1]) << i;
        EXPECT_TRUE(tr.Holds(i, tag)) << i;
      } else {
        // Entries behind the live tracks must be wiped, or a moved track would appear twice.
        EXPECT_EQ(tr.t->trackState[i], 0) << i;
        EXPECT_EQ(tr.t->hitCount[i], 0) << i;
        EXPECT_EQ(tr.t->histSlot[i], 0) << i;
        EXPECT_EQ(tr.t->shiftCount[i], 0) << i;
        EXPECT_EQ(tr.t->confirmed[i], 0) << i;
      }
    }
  }
}

TEST(TrackState, CompactionLeavesColourModelsInTheirSlots) {
  Tracks tr(3);
  tr.Set(2, 3);
  // histSlot holds the slot number plus one, and 0 means no slot. This replaces the tag that Set
  // stored there.
  tr.t->histSlot[2] = 2;  // slot 1
  tr.t->slotUsed[1] = 1;
  FaceTrackSlotHistogram(tr.t, 1)[7] = 99;
  // faceCount is still 0 at this point, so the live track at index 2 can only be found through its
  // state.
  MoveTrackHist(tr.t, &tr.ctx);
  EXPECT_EQ(tr.t->faceCount, 1);
  // The track moves to index 0 but keeps its reference to slot 1, so the histogram data need not
  // be copied.
  EXPECT_EQ(tr.t->histSlot[0], 2);
  // The old entry must let go of the slot, otherwise two indexes would refer to the same colour
  // model.
  EXPECT_EQ(tr.t->histSlot[2], 0);
  EXPECT_EQ(tr.t->slotUsed[1], 1);
  EXPECT_EQ(FaceTrackSlotHistogram(tr.t, 1)[7], 99);
}

}  // namespace
