#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/static_heap.h"
#include "qmmem.h"

using qm::MStaticBlock;
using qm::MStaticHeap;

namespace {

// A caller block with a 16-byte aligned start, so offsets into it are exact.
struct Arena {
  explicit Arena(size_t bytes) : storage(bytes + 64) {}
  MByte *At(size_t offset) {
    uintptr_t p = reinterpret_cast<uintptr_t>(storage.data());
    p = (p + 15) & ~static_cast<uintptr_t>(15);
    return reinterpret_cast<MByte *>(p) + offset;
  }
  std::vector<MByte> storage;
};

MStaticHeap *HeapOf(MHandle h) { return static_cast<MStaticHeap *>(h); }
MStaticBlock *BlockOf(MVoid *p) { return qm::StaticBlockOf(p); }

// Free list as (unit, count) pairs, head first.
std::vector<std::pair<MDWord, MDWord>> FreeList(MHandle h) {
  std::vector<std::pair<MDWord, MDWord>> out;
  MStaticHeap *heap = HeapOf(h);
  MDWord unit = heap->dwFreeUnit, count = heap->dwFreeCount;
  while (count != 0 && out.size() < 100000) {
    out.emplace_back(unit, count);
    MStaticBlock *b = qm::StaticUnitAt(heap, unit);
    unit = b->dwNextFreeUnit;
    count = b->dwNextFreeCount;
  }
  return out;
}

using FreePairs = std::vector<std::pair<MDWord, MDWord>>;

} // namespace

TEST(StaticHeap, CreateGivesUnitsFromUsableBytes) {
  struct Case {
    size_t offset;  // start of the block past a 16-byte boundary
    MLong size;
    long units;     // -1: no heap
  } cases[] = {
      {0, 16, -1},             // nothing behind the header
      {0, 19, -1},             // rounded down to 16
      {0, 20, 0},              // 4 usable bytes: a heap of 0 units
      {0, 16 + 32 * 5, 5},     // exactly k units
      {0, 16 + 32 * 5 + 1, 5}, // one more byte changes nothing
      {0, 16 + 32 * 6 - 1, 5},
      {1, 16 + 32 * 5, 4},     // 15 bytes lost to alignment
      {1, 15 + 16 + 32 * 5, 5},
      {1, 15, -1},             // alignment eats the block
      {0, 0, -1},
      {0, -8, -1},
  };
  for (const Case &c : cases) {
    Arena arena(1024);
    MHandle h = MMemMgrCreate(arena.At(c.offset), c.size);
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
    if (c.units < 0) {
      EXPECT_EQ(h, nullptr);
      continue;
    }
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16, 0u);
    EXPECT_EQ(HeapOf(h)->dwNextUnit, 0u);
    EXPECT_EQ(HeapOf(h)->dwUnitsLeft, static_cast<MDWord>(c.units));
    EXPECT_EQ(HeapOf(h)->dwFreeCount, 0u);
  }
  EXPECT_EQ(MMemMgrCreate(nullptr, 4096), nullptr);
}

TEST(StaticHeap, RequestSizesTakeWholeUnits) {
  struct Case {
    MDWord size;
    MDWord units;
  } cases[] = {{1, 1}, {16, 1}, {17, 2}, {48, 2}, {49, 3}, {80, 3}, {81, 4}};
  Arena arena(4096);
  for (const Case &c : cases) {
    MHandle h = MMemMgrCreate(arena.At(0), 4096);
    MVoid *p = MMemAlloc(h, c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(BlockOf(p)->dwCount, c.units) << "size " << c.size;
    EXPECT_EQ(HeapOf(h)->dwNextUnit, c.units);
  }
}

TEST(StaticHeap, RefusesZeroAndHugeRequestsWithoutChange) {
  Arena arena(4096);
  MHandle h = MMemMgrCreate(arena.At(0), 4096);
  const MStaticHeap before = *HeapOf(h);
  // Sizes whose unit count would wrap in 32 bits must fail, not become tiny.
  for (MDWord size : {0u, 0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFD1u, 0x80000000u}) {
    EXPECT_EQ(MMemAlloc(h, size), nullptr) << size;
    EXPECT_EQ(memcmp(&before, HeapOf(h), sizeof(before)), 0);
  }
  MVoid *p = MMemAlloc(h, 40);
  memset(p, 0x5A, 40);
  EXPECT_EQ(MMemRealloc(h, p, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(MMemRealloc(h, p, 0), nullptr);
  EXPECT_EQ(BlockOf(p)->dwCount, 2u);
  EXPECT_EQ(static_cast<MByte *>(p)[39], 0x5A);
  EXPECT_EQ(MMemAllocStatic(nullptr, 16), nullptr);
  MMemFreeStatic(nullptr, p);
  MMemFree(h, nullptr);
}

// Scenario steps on a 16-unit heap; every block is one request of 16 bytes
// (one unit) unless its size says otherwise.
TEST(StaticHeap, ReleaseScenarios) {
  struct Case {
    const char *name;
    std::vector<MDWord> sizes;   // allocations, in order
    std::vector<int> frees;      // indices released, in order
    MDWord nextUnit;             // expected top start
    FreePairs freeList;          // expected free list, head first
  } cases[] = {
      {"last block returns to the top", {16, 16, 16}, {2}, 2, {}},
      {"top pulls in the free block below it", {16, 16, 16}, {1, 2}, 1, {}},
      {"everything released in reverse", {16, 48, 16}, {2, 1, 0}, 0, {}},
      {"everything released in order", {16, 48, 16}, {0, 1, 2}, 0, {}},
      {"everything released middle first", {16, 48, 16, 80}, {1, 3, 0, 2}, 0, {}},
      {"three adjacent, middle last", {16, 16, 16, 16}, {0, 2, 1}, 4, {{0, 3}}},
      {"three adjacent higher up, middle last", {16, 16, 16, 16, 16}, {1, 3, 2}, 5, {{1, 3}}},
      {"separate blocks stay apart, highest first", {16, 16, 16, 16, 16}, {1, 3}, 5, {{3, 1}, {1, 1}}},
      {"lowest block joins the block above it", {16, 16, 16}, {1, 0}, 3, {{0, 2}}},
      {"lowest block stays apart", {16, 16, 16, 16}, {2, 0}, 4, {{2, 1}, {0, 1}}},
      {"block joins the head from above", {16, 16, 16, 16}, {1, 2}, 4, {{1, 2}}},
      {"block joins a lower block", {16, 16, 16, 16, 16}, {3, 1, 2}, 5, {{1, 3}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Arena arena(16 + 32 * 16);
    MHandle h = MMemMgrCreate(arena.At(0), 16 + 32 * 16);
    std::vector<MVoid *> blocks;
    for (MDWord s : c.sizes) blocks.push_back(MMemAlloc(h, s));
    for (MVoid *b : blocks) ASSERT_NE(b, nullptr);
    for (int i : c.frees) MMemFree(h, blocks[i]);
    EXPECT_EQ(HeapOf(h)->dwNextUnit, c.nextUnit);
    EXPECT_EQ(HeapOf(h)->dwNextUnit + HeapOf(h)->dwUnitsLeft, 16u);
    EXPECT_EQ(FreeList(h), c.freeList);
  }
}

TEST(StaticHeap, AllocationPrefersTopThenFirstFit) {
  Arena arena(16 + 32 * 12);
  MHandle h = MMemMgrCreate(arena.At(0), 16 + 32 * 12);
  MVoid *a = MMemAlloc(h, 16 + 32 * 2); // units 0-2
  MVoid *b = MMemAlloc(h, 16);          // unit 3
  MVoid *c = MMemAlloc(h, 16 + 32 * 3); // units 4-7
  MVoid *d = MMemAlloc(h, 16);          // unit 8
  ASSERT_TRUE(a && b && c && d);
  MMemFree(h, a);
  MMemFree(h, c);
  ASSERT_EQ(FreeList(h), (FreePairs{{4, 4}, {0, 3}}));

  // The top still has 3 units: a one-unit request comes from there although
  // free blocks would fit.
  MVoid *e = MMemAlloc(h, 16);
  EXPECT_EQ(BlockOf(e)->dwUnit, 9u);
  MVoid *f = MMemAlloc(h, 48); // 2 units, top has 2 left
  EXPECT_EQ(BlockOf(f)->dwUnit, 10u);
  EXPECT_EQ(HeapOf(h)->dwUnitsLeft, 0u);

  // Top exhausted: first fit from the head takes the lower part of the
  // highest block that is large enough; the remainder keeps its place.
  MVoid *g = MMemAlloc(h, 16);
  EXPECT_EQ(BlockOf(g)->dwUnit, 4u);
  EXPECT_EQ(FreeList(h), (FreePairs{{5, 3}, {0, 3}}));
  MVoid *k = MMemAlloc(h, 48);
  EXPECT_EQ(BlockOf(k)->dwUnit, 5u);
  EXPECT_EQ(FreeList(h), (FreePairs{{7, 1}, {0, 3}}));
  // The head is too small: the next block fits exactly and is unlinked.
  MVoid *m = MMemAlloc(h, 80);
  EXPECT_EQ(BlockOf(m)->dwUnit, 0u);
  EXPECT_EQ(FreeList(h), (FreePairs{{7, 1}}));
  EXPECT_EQ(BlockOf(m)->dwNextFreeCount, 0u);
  // Nothing large enough: null, heap unchanged.
  EXPECT_EQ(MMemAlloc(h, 48), nullptr);
  EXPECT_EQ(FreeList(h), (FreePairs{{7, 1}}));
}

TEST(StaticHeap, ReallocKeepsOrMovesTheBlock) {
  Arena arena(16 + 32 * 16);
  MHandle h = MMemMgrCreate(arena.At(0), 16 + 32 * 16);
  MVoid *p = MMemRealloc(h, nullptr, 100); // a fresh allocation: 4 units
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(BlockOf(p)->dwCount, 4u);
  memset(p, 0x11, 100);
  MVoid *guard = MMemAlloc(h, 16);

  EXPECT_EQ(MMemRealloc(h, p, 112), p); // still 4 units
  EXPECT_EQ(MMemRealloc(h, p, 40), p);  // 2 units: the tail is freed
  EXPECT_EQ(BlockOf(p)->dwCount, 2u);
  EXPECT_EQ(FreeList(h), (FreePairs{{2, 2}}));
  // With the top used up, the freed tail is the block a request gets.
  MVoid *filler = MMemAlloc(h, 32 * 11 - 16);
  ASSERT_EQ(HeapOf(h)->dwUnitsLeft, 0u);
  MVoid *tail = MMemAlloc(h, 48);
  EXPECT_EQ(BlockOf(tail)->dwUnit, 2u);
  MMemFree(h, tail);
  MMemFree(h, filler);

  // Growing moves the block (one unit more than the request needs) and keeps
  // the old contents.
  MVoid *q = MMemRealloc(h, p, 200);
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_EQ(BlockOf(q)->dwCount, qm::StaticUnitsFor(200) + 1);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(static_cast<MByte *>(q)[i], 0x11);
  EXPECT_EQ(FreeList(h), (FreePairs{{0, 4}}));

  // A growth that cannot be met leaves the block valid and the heap as it was.
  const MStaticHeap before = *HeapOf(h);
  EXPECT_EQ(MMemRealloc(h, q, 32 * 14), nullptr);
  EXPECT_EQ(memcmp(&before, HeapOf(h), sizeof(before)), 0);
  EXPECT_EQ(static_cast<MByte *>(q)[0], 0x11);
  MMemFree(h, q);
  MMemFree(h, guard);
  EXPECT_EQ(HeapOf(h)->dwNextUnit, 0u);
  EXPECT_TRUE(FreeList(h).empty());
}

TEST(StaticHeap, NullArgumentsAreTolerated) {
  Arena arena(256);
  MHandle h = MMemMgrCreate(arena.At(0), 256);
  EXPECT_EQ(MMemReallocStatic(nullptr, nullptr, 16), nullptr);
  EXPECT_EQ(MMemReallocStatic(h, nullptr, 0), nullptr);
  // The static heap's own resize refuses a null block (MMemRealloc allocates).
  EXPECT_EQ(MMemReallocStatic(h, nullptr, 16), nullptr);
  EXPECT_EQ(MMemRealloc(h, nullptr, 0), nullptr);
  MMemFreeStatic(h, nullptr);
  MMemMgrDestroy(h);
  MMemMgrDestroy(nullptr);
  EXPECT_EQ(HeapOf(h)->dwNextUnit, 0u);
}

// ---------------------------------------------------------------------------
// Randomized operations with the heap's invariants checked after every step.
// ---------------------------------------------------------------------------
namespace {

struct Live {
  MByte *p;
  MDWord size;
  MByte fill;
};

void CheckInvariants(MHandle h, MDWord totalUnits, const std::vector<Live> &live) {
  MStaticHeap *heap = HeapOf(h);
  ASSERT_EQ(heap->dwNextUnit + heap->dwUnitsLeft, totalUnits);
  std::vector<int> owner(heap->dwNextUnit, 0);

  // Free list: descending, exact pairs, no touching blocks, none at the top.
  MDWord unit = heap->dwFreeUnit, count = heap->dwFreeCount;
  MDWord prevUnit = UINT32_MAX;
  size_t n = 0;
  while (count != 0) {
    ASSERT_LT(++n, 100000u) << "free list loops";
    ASSERT_LT(unit, prevUnit) << "free list out of order";
    ASSERT_LE(static_cast<MUInt64>(unit) + count, heap->dwNextUnit) << "free block past the top";
    ASSERT_NE(unit + count, heap->dwNextUnit) << "free block ends at the top";
    if (prevUnit != UINT32_MAX) {
      ASSERT_NE(unit + count, prevUnit) << "adjacent free blocks";
    }
    MStaticBlock *b = qm::StaticUnitAt(heap, unit);
    ASSERT_EQ(b->dwUnit, unit);
    ASSERT_EQ(b->dwCount, count);
    for (MDWord u = unit; u < unit + count; ++u) owner[u]++;
    prevUnit = unit;
    unit = b->dwNextFreeUnit;
    count = b->dwNextFreeCount;
  }

  // Live blocks: consistent headers, intact contents, no overlaps.
  for (const Live &l : live) {
    ASSERT_EQ(reinterpret_cast<uintptr_t>(l.p) % 16, 0u);
    MStaticBlock *b = BlockOf(l.p);
    ASSERT_EQ(qm::StaticUnitAt(heap, b->dwUnit), b);
    ASSERT_GE(b->dwCount, qm::StaticUnitsFor(l.size));
    ASSERT_EQ(b->dwNextFreeUnit, 0u);
    ASSERT_EQ(b->dwNextFreeCount, 0u);
    ASSERT_LE(static_cast<MUInt64>(b->dwUnit) + b->dwCount, heap->dwNextUnit);
    for (MDWord u = b->dwUnit; u < b->dwUnit + b->dwCount; ++u) owner[u]++;
    for (MDWord i = 0; i < l.size; ++i) ASSERT_EQ(l.p[i], l.fill) << "contents lost";
  }
  // Conserved units: every unit below the top is in exactly one block.
  for (size_t u = 0; u < owner.size(); ++u) ASSERT_EQ(owner[u], 1) << "unit " << u;
}

} // namespace

TEST(StaticHeap, RandomOperationsKeepInvariants) {
  struct Shape {
    MLong size;
    size_t offset; // misalignment of the caller's block
  } shapes[] = {{20, 0}, {16 + 32, 0}, {1000, 3}, {4096 + 7, 0}, {4096 + 7, 9}, {65536, 5}};
  std::mt19937 rng(20261227);
  for (const Shape &shape : shapes) {
    {
      const MLong heapSize = shape.size;
      SCOPED_TRACE(testing::Message() << "heap " << heapSize << " offset " << shape.offset);
      Arena arena(static_cast<size_t>(heapSize) + shape.offset);
      MHandle h = MMemMgrCreate(arena.At(shape.offset), heapSize);
      ASSERT_NE(h, nullptr);
      const MStaticHeap initial = *HeapOf(h);
      const MDWord total = initial.dwUnitsLeft;
      std::vector<Live> live;
      MByte nextFill = 1;
      const MDWord maxSize = std::max<MDWord>(16, static_cast<MDWord>(heapSize) / 6);

      for (int step = 0; step < 3000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        if (op < 5 || live.empty()) {
          const MDWord size = 1 + rng() % maxSize;
          MByte *p = static_cast<MByte *>(MMemAlloc(h, size));
          if (p != nullptr) {
            memset(p, nextFill, size);
            live.push_back({p, size, nextFill++});
          }
        } else if (op < 8) {
          const size_t i = rng() % live.size();
          MMemFree(h, live[i].p);
          live.erase(live.begin() + static_cast<long>(i));
        } else {
          Live &l = live[rng() % live.size()];
          const MDWord size = 1 + rng() % maxSize;
          MByte *q = static_cast<MByte *>(MMemRealloc(h, l.p, size));
          if (q != nullptr) {
            l.p = q;
            l.size = std::min(l.size, size);
            memset(q, l.fill, l.size);
          }
        }
        CheckInvariants(h, total, live);
        if (HasFatalFailure()) return;
      }
      std::shuffle(live.begin(), live.end(), rng);
      for (const Live &l : live) MMemFree(h, l.p);
      EXPECT_EQ(memcmp(&initial, HeapOf(h), sizeof(initial)), 0) << "heap not restored";
    }
  }
}
