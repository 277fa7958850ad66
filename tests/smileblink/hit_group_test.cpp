// Hit grouping: the grouping predicate's tolerances, PatternRec's groups
// and chosen group, PatternRec_Mini's first qualifying class, the overlap
// test and the histogram quotient, each as a table of cases.
#include <gtest/gtest.h>

#include <vector>

#include "qmmem.h"
#include "smileblink/cascade/hit_group.h"
#include "smileblink/core/qaf_storage.h"
#include "support/heap_probe.h"

namespace {

using namespace qsb;

// Builds a square window, w being used for both sides, so a case varies the size with one number;
// the margin matters only to the tests that choose among groups.
afScoredCandidate Hit(MLong x, MLong y, MLong w, MInt64 margin = 0) {
  afScoredCandidate c = {{0, x, y, w, w, 0}, margin};
  return c;
}

// The bounds are inclusive and pinned from both sides: against a window of 20, an offset of 4
// still matches and 5 does not, in either direction. The sizes accepted are not symmetric in
// pixels: 17 to 24 match while 16 and 25 fail, as a ratio of 1.2 gives (17 x 1.2 = 20.4 reaches
// 20, 16 x 1.2 = 19.2 does not).
TEST(HitGroup, EqualityTolerances) {
  struct Case {
    MLong bx, by, bw;
    MLong want;
  } cases[] = {{4, 4, 20, 1},  {-4, -4, 20, 1}, {5, 0, 20, 0}, {0, -5, 20, 0},
               {0, 0, 24, 1},  {0, 0, 25, 0},   {0, 0, 17, 1}, {0, 0, 16, 0}};
  const afScoredCandidate a = Hit(0, 0, 20);
  for (const Case &c : cases) {
    const afScoredCandidate b = Hit(c.bx, c.by, c.bw);
    EXPECT_EQ(is_equal(&a, &b, nullptr), c.want) << c.bx << "," << c.by << " w" << c.bw;
    const afMiniHit ma = {0, 0, 20, 20}, mb = {c.bx, c.by, c.bw, c.bw};
    EXPECT_EQ(is_equal_mini(&ma, &mb, nullptr), c.want);
  }
}

// Owns one storage that backs every sequence made from it. Sequences are not released singly: they
// end with the storage, so none may be used after this object is gone.
struct Seqs {
  Seqs(MHandle mem = nullptr) : mem(mem), storage(qafCreateMemStorage(0, mem)) {}
  ~Seqs() { qafReleaseMemStorage(&storage, mem); }
  template <typename T>
  afSeq *Make() {
    // The element size is fixed here, while pushes take an untyped pointer, so T must be the type
    // later pushed and read back.
    return qafCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(T), storage, mem);
  }
  MHandle mem;
  afMemStorage *storage;
};

TEST(HitGroup, PatternRecReportsGroupsAndChoosesTheLargestMargin) {
  struct Case {
    const char *what;
    std::vector<afScoredCandidate> hits;
    MLong minMembers;
    size_t groups;
    int chosenX;  // -1: none
  } cases[] = {
      {"groups of 3 and 5, the second with the larger margin",
       {Hit(0, 0, 20, 5), Hit(1, 1, 20, 7), Hit(2, 0, 21, 3), Hit(50, 50, 20, 9), Hit(51, 50, 20, 2),
        Hit(50, 51, 20, 11), Hit(52, 52, 20, 1), Hit(49, 50, 20, 4)},
       3, 2, 50},
      {"equal margins: the group reported first",
       {Hit(0, 0, 20, 7), Hit(1, 1, 20, 7), Hit(2, 0, 20, 7), Hit(50, 50, 20, 7),
        Hit(51, 50, 20, 7), Hit(50, 51, 20, 7)},
       3, 2, 1},
      {"margins of 0 are never chosen",
       {Hit(0, 0, 20, 0), Hit(1, 1, 20, 0), Hit(2, 0, 20, -4)}, 3, 1, -1},
      {"too few members", {Hit(0, 0, 20, 5), Hit(1, 1, 20, 5)}, 3, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh storage for each case keeps the totals below to that case's own groups.
    Seqs s;
    afSeq *hits = s.Make<afScoredCandidate>(), *groups = s.Make<afHitGroup>(),
          *chosen = s.Make<afGroupRect>();
    for (const afScoredCandidate &h : c.hits) qafSeqPush(hits, &h, nullptr);
    EXPECT_EQ(PatternRec(hits, groups, chosen, c.minMembers, nullptr), 0);
    ASSERT_EQ((size_t)groups->total, c.groups);
    // Stops the case on a wrong total, so that element 0 is read only when it exists.
    ASSERT_EQ(chosen->total, c.chosenX < 0 ? 0 : 1);
    if (c.chosenX >= 0) {
      const afGroupRect *r = (const afGroupRect *)qafGetSeqElem(chosen, 0, nullptr);
      EXPECT_EQ(r->x, c.chosenX);
    }
  }
  // Rounded averages: (2 x sum + n) / (2 n), and the largest member margin.
  Seqs s;
  afSeq *hits = s.Make<afScoredCandidate>(), *groups = s.Make<afHitGroup>(),
        *chosen = s.Make<afGroupRect>();
  // Plain truncation would give 0, 1 and 20 for x, y and width, so each expected value tells
  // rounding apart: for y, (2 x 5 + 3) / 6 = 2. The largest margin sits in the middle member,
  // neither first nor last.
  for (const afScoredCandidate &h : {Hit(0, 0, 20, 3), Hit(1, 2, 21, 8), Hit(1, 3, 21, 5)})
    qafSeqPush(hits, &h, nullptr);
  PatternRec(hits, groups, chosen, 1, nullptr);
  const afHitGroup *g = (const afHitGroup *)qafGetSeqElem(groups, 0, nullptr);
  EXPECT_EQ(g->x, 1);       // 2/3
  EXPECT_EQ(g->y, 2);       // 5/3
  EXPECT_EQ(g->width, 21);  // 62/3 = 20.67
  EXPECT_EQ(g->count, 3);
  EXPECT_EQ(g->margin, 8);
}

TEST(HitGroup, PatternRecMiniReportsTheFirstQualifyingClass) {
  Seqs s;
  afSeq *hits = s.Make<afMiniHit>(), *result = s.Make<afMiniHit>();
  // The two classes are interleaved, so members must be gathered by position and not by adjacency.
  const afMiniHit in[] = {{0, 0, 20, 20}, {60, 60, 20, 20}, {1, 1, 20, 20},
                          {61, 60, 20, 20}, {60, 61, 20, 20}};
  for (const afMiniHit &h : in) qafSeqPush(hits, &h, nullptr);
  PatternRec_Mini(hits, result, 3, nullptr);  // groups of 2 and 3: the second
  ASSERT_EQ(result->total, 1);
  EXPECT_EQ(((const afMiniHit *)qafGetSeqElem(result, 0, nullptr))->x, 60);
  PatternRec_Mini(hits, result, 2, nullptr);  // both qualify: the earliest
  // Results are appended to what the sequence already holds, so the new one is at index 1 and the
  // earlier one stays at 0.
  ASSERT_EQ(result->total, 2);
  EXPECT_EQ(((const afMiniHit *)qafGetSeqElem(result, 1, nullptr))->x, 1);  // (0+1+1)/2
  // No class has four members, so nothing is appended and the total stays at 2.
  PatternRec_Mini(hits, result, 4, nullptr);
  EXPECT_EQ(result->total, 2);
}

TEST(HitGroup, GroupingLeavesAStaticHeapAsItWasAndSurvivesNoMemory) {
  const MLong kBytes = 1 << 20;
  // Elements of eight bytes align the block, which must outlive the heap built inside it.
  std::vector<uint64_t> block(kBytes / 8);
  MHandle heap = MMemMgrCreate(block.data(), kBytes);
  const MDWord before = qmtest::LargestHeapBlock(heap, kBytes);
  for (MDWord room : {0u, 64u, 2000u, 9000u, 20000u, 600000u}) {
    // Takes all but about room bytes of the largest block, so that memory runs out at different
    // depths; a room of 0 leaves the heap whole.
    void *hog = room ? MMemAlloc(heap, before - room) : nullptr;
    {
      // The inner scope releases the storage before the hog is freed and the heap measured;
      // otherwise its blocks would count as lost.
      Seqs s(heap);
      if (s.storage) {
        afSeq *hits = s.Make<afScoredCandidate>(), *groups = s.Make<afHitGroup>(),
              *chosen = s.Make<afGroupRect>();
        if (hits && groups && chosen) {
          for (MLong i = 0; i < 40; ++i) {
            // Every x is 0 to 2 and every y 0 or 1 at one width, within tolerance of each other,
            // so at most one group can form.
            afScoredCandidate h = Hit(i % 3, i % 2, 20, i);
            // The push may fail for want of memory and is not checked: grouping must still return
            // 0 on however many hits got in.
            qafSeqPush(hits, &h, heap);
          }
          EXPECT_EQ(PatternRec(hits, groups, chosen, 3, heap), 0);
          EXPECT_LE(chosen->total, 1);
        }
      }
    }
    if (hog) MMemFree(heap, hog);
    // Comparing the largest free block, and not just a free total, also catches a heap left
    // fragmented.
    EXPECT_EQ(qmtest::LargestHeapBlock(heap, kBytes), before) << room;
  }
  MMemMgrDestroy(heap);
}

TEST(HitGroup, OverlapTest) {
  struct Case {
    // Two rectangles as left, top, right, bottom with inclusive edges, so 0 to 9 is ten pixels and
    // sharing column 9 is already an overlap of 10. In these cases the overlap must exceed both
    // half of the second area and a quarter of the first.
    MLong r[8];
    MLong want;
  } cases[] = {
      {{0, 0, 9, 9, 5, 5, 14, 14}, 0},    // overlap 25 is not more than 50
      {{0, 0, 9, 9, 10, 0, 19, 9}, 0},    // apart
      {{0, 0, 9, 9, 9, 0, 18, 9}, 0},     // touching along an edge
      {{0, 0, 9, 9, 1, 1, 9, 9}, 1},      // 81 > 40 and > 25
      {{0, 0, 19, 19, 2, 2, 9, 9}, 0},    // 64 covers the second but not a quarter of 400
      {{0, 0, 15, 15, 2, 2, 13, 13}, 1},  // 144 > 72 and > 64
  };
  for (const Case &c : cases)
    EXPECT_EQ(isValidOverlapping(c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5], c.r[6], c.r[7]),
              c.want)
        << c.r[0] << " " << c.r[4];
}

TEST(HitGroup, HistogramQuotient) {
  // 16 columns, 4 rows. Image 1: 12 pixels of bin 2 (value 16..23) and 4 of
  // bin 31 in its rectangle; image 2: 3 pixels of bin 2.
  std::vector<MByte> a(64, 100), b(64, 200);
  // The fills of 100 and 200 fall in bins 12 and 25, which leaves bin 2 as the only bin found in
  // both rectangles.
  for (int i = 0; i < 12; ++i) a[(i / 4) * 16 + 2 + i % 4] = 17;
  for (int i = 0; i < 4; ++i) a[3 * 16 + 2 + i] = 250;
  for (int i = 0; i < 3; ++i) b[i] = 20;
  // A rectangle is packed from the low byte up as x, y, width and rows.
  const MDWord r1 = 2 | 0 << 8 | 4 << 16 | 4u << 24;   // x 2, width 4, 4 rows
  const MDWord r2 = 0 | 0 << 8 | 16 << 16 | 1u << 24;  // first row
  EXPECT_EQ(ImageDivide_1d(a.data(), b.data(), 0, 0, 16, r1, r2), 4);  // 12 / 3; bin 31 left out
  EXPECT_EQ(ImageDivide_1d(a.data(), a.data(), 0, 0, 16, r1, r1), 1);
  // A packed 0 has no width and no rows, so there are no pixels to count and the quotient is 0.
  EXPECT_EQ(ImageDivide_1d(a.data(), b.data(), 0, 0, 16, 0, r2), 0);
}

}  // namespace
