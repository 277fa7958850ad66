// The whole base on a static heap: an engine-like start (storage, work and
// integral images, a loaded and prepared cascade), a scan's grouping and a
// detect call's result arrays, then the release of everything. Run with
// every amount of room from almost none to all it needs (the first 64 in
// fine steps, then 64 more spread over the rest), wherever an allocation
// fails the heap comes back as it was.
#include <gtest/gtest.h>

#include <vector>

#include "qmmem.h"
#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/cascade_blob_builder.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/detect/detector_records.h"
#include "support/heap_probe.h"

namespace {

using namespace qsb;

// Runs everything once; true when every allocation succeeded.
bool RunBase(MHandle heap, const std::vector<uint8_t> &blob) {
  bool ok = true;
  afMemStorage *storage = qafCreateMemStorage(0, heap);
  afImage *work = qafCreateImage(72, 57, AF_DEPTH_8U, 1, heap);
  afImage *sum = qafCreateImage(73, 58, AF_DEPTH_32S, 1, heap);
  afImage *sq = qafCreateImage(73, 58, AF_DEPTH_32S, 1, heap);
  ScaledHaarCascade *c = afLoadHidScaledHaarCascade(blob.data(), (MDWord)blob.size(), 5, heap);
  MLong *rects = nullptr, *flags = nullptr;
  if (storage && work && sum && sq && c) {
    for (int i = 0; i < 72 * 57; ++i) work->data[i] = (MByte)(i * 29);
    qafIntegral(work, sum, sq);
    afInitialOneTimeForSetImages(c, sum, sq, 1.15f, 5, 3);
    afInitialSetImagesFix(c, sum, sq, factorTable115, 5, 3);
    DetectorResult result = {nullptr, nullptr, 0, 0};
    ok = PrepareDetectorResult(&result, 4, &rects, &flags, storage, heap) == 0;
    afMemStorage *scan = qafCreateChildMemStorage(storage, heap);
    afSeq *hits = scan ? qafCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(afScoredCandidate), scan, heap) : nullptr;
    afSeq *groups = scan ? qafCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(afHitGroup), storage, heap) : nullptr;
    afSeq *chosen = scan ? qafCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(afGroupRect), storage, heap) : nullptr;
    ok = ok && hits && groups && chosen;
    if (hits && groups && chosen) {
      afOneTimeForSetImages(c, 1);
      afSetImagesForHaarClassifierCascade(c, 1);
      for (MLong y = 0; y < 20; y += 2)
        for (MLong x = 0; x < 30; x += 2) {
          afScoredCandidate h = {{0, x, y, 31, 21, 0}, 0};
          afRunHaarClassifierCascade(c, x, y, &h.margin);
          h.margin = x + y;
          ok = qafSeqPush(hits, &h, heap) != nullptr && ok;
        }
      PatternRec(hits, groups, chosen, 3, heap);
      ok = ok && chosen->total == 1;
    }
    qafReleaseMemStorage(&scan, heap);
  } else {
    ok = false;
  }
  FreeDetectorArrays(&rects, &flags, heap);
  MVoid *p = c;
  qafFree(&p, heap);
  qafReleaseImage(&work, heap);
  qafReleaseImage(&sum, heap);
  qafReleaseImage(&sq, heap);
  qafReleaseMemStorage(&storage, heap);
  return ok;
}

TEST(BaseHeap, EveryFailureLeavesTheHeapAsItWas) {
  const MLong kBytes = 1 << 20;
  std::vector<uint64_t> block(kBytes / 8);
  MHandle heap = MMemMgrCreate(block.data(), kBytes);
  const MDWord before = qmtest::LargestHeapBlock(heap, kBytes);
  const std::vector<uint8_t> blob =
      sbtest::Write(sbtest::RandomBlob(11, 20, 14, {6, 10, 12}, 4));
  ASSERT_TRUE(RunBase(heap, blob));
  ASSERT_EQ(qmtest::LargestHeapBlock(heap, kBytes), before);
  // What the run needs at its peak: the room below which it fails.
  MDWord needed = 64;
  while (needed < before) {
    void *hog = MMemAlloc(heap, before - needed);
    const bool ok = RunBase(heap, blob);
    MMemFree(heap, hog);
    if (ok) break;
    needed += needed / 4;
  }
  std::vector<MDWord> rooms;
  for (MDWord r = 1; r <= 64; ++r) rooms.push_back(r * 48);
  for (MDWord k = 1; k <= 64; ++k) rooms.push_back(64 * 48 + (MDWord)((uint64_t)(needed - 64 * 48) * k / 64));
  int failures = 0;
  for (MDWord room : rooms) {
    if (room >= before) continue;
    void *hog = MMemAlloc(heap, before - room);
    ASSERT_NE(hog, nullptr);
    failures += RunBase(heap, blob) ? 0 : 1;
    MMemFree(heap, hog);
    ASSERT_EQ(qmtest::LargestHeapBlock(heap, kBytes), before) << "room " << room;
  }
  EXPECT_GT(failures, 64) << needed;
  MMemMgrDestroy(heap);
}

}  // namespace
