// Block storage, sequences (growth, lookup, clearing, writer and reader)
// and the partition into equivalence classes, checked against an
// independent union-find with OpenCV's documented cvSeqPartition rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "face/core/af_candidate.h"
#include "face/core/af_storage.h"

namespace {

// Owns a storage for the length of a test and releases it on the default heap it was created on,
// even when an ASSERT leaves the test early. A block size of 0 selects the default.
struct Storage {
  explicit Storage(MLong blockSize = 0) : s(fpaf_afCreateMemStorage(blockSize, MNull)) {}
  ~Storage() { fpaf_afReleaseMemStorage(&s, MNull); }
  afMemStorage *s;
};

// Sequence blocks form a ring, so the walk ends on returning to the first block instead of at a
// null link. The empty sequence has no ring and must be handled before the loop.
int CountBlocks(const afSeq *seq) {
  if (!seq->first) return 0;
  int n = 0;
  const afSeqBlock *b = seq->first;
  do {
    ++n;
    b = b->next;
  } while (b != seq->first);
  return n;
}

// Storage blocks form a list that ends in null, unlike the ring of a sequence, so an empty chain
// simply counts 0.
int ChainLength(const afMemBlock *b) {
  int n = 0;
  for (; b; b = b->next) ++n;
  return n;
}

// Uses the smallest legal header and no extra flags.
afSeq *NewSeq(afMemStorage *s, MLong elemSize) {
  return fpaf_afCreateSeq(0, (MLong)sizeof(afSeq), elemSize, s, MNull);
}

// Zero and negative sizes select 8064, others are rounded up to a multiple of 8: 100 becomes 104
// and 8065 becomes 8072. Creating a storage takes no block yet; the first carve does.
TEST(MemStorage, BlockSizesAndCarving) {
  struct Case {
    MLong asked, blockSize;
  } cases[] = {{0, 8064}, {-3, 8064}, {100, 104}, {104, 104}, {8065, 8072}};
  for (const Case &c : cases) {
    Storage st(c.asked);
    ASSERT_NE(st.s, nullptr);
    EXPECT_EQ(st.s->signature, 0x42890000u);
    EXPECT_EQ(st.s->blockSize, c.blockSize);
    EXPECT_EQ(st.s->bottom, nullptr);
    EXPECT_EQ(st.s->freeSpace, 0);
  }
  Storage st(256);
  const MLong usable = fpaf_afStorageBlockUsable(256);
  // Each block spends part of its size on its own header, so the usable part is smaller than the
  // block size.
  EXPECT_EQ(usable, 256 - (MLong)sizeof(afMemBlock));
  MByte *a = (MByte *)fpaf_afMemStorageAlloc(st.s, 13, MNull);
  MByte *b = (MByte *)fpaf_afMemStorageAlloc(st.s, 8, MNull);
  ASSERT_TRUE(a && b);
  EXPECT_EQ((uintptr_t)a % 8, 0u);
  EXPECT_EQ(b - a, 16);  // carved from the front, 8-byte aligned
  // 13 bytes are rounded to 16 and 8 stay 8, so 24 bytes are gone.
  EXPECT_EQ(st.s->freeSpace, usable - 24);
  // A request can't span blocks, so one byte more than a block can hold fails outright.
  EXPECT_EQ(fpaf_afMemStorageAlloc(st.s, usable + 1, MNull), nullptr);
  // Only usable - 24 bytes are left in the first block, so the request moves on to a fresh one and
  // fills it completely.
  MByte *c = (MByte *)fpaf_afMemStorageAlloc(st.s, usable, MNull);  // a whole new block
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ChainLength(st.s->bottom), 2);
  EXPECT_EQ(st.s->freeSpace, 0);
  EXPECT_EQ(fpaf_afMemStorageAlloc(nullptr, 8, MNull), nullptr);
  EXPECT_EQ(fpaf_afMemStorageAlloc(st.s, -1, MNull), nullptr);
  EXPECT_EQ(fpaf_afCreateChildMemStorage(nullptr, MNull), nullptr);
}

// Follows blocks through two children. A child takes spare blocks from the parent first and the
// heap second, and on release all its blocks join the parent.
TEST(MemStorage, ChildBlocksGoBackToTheParentAndAreLentAgain) {
  Storage parent(1024);
  // The carve gives the parent a current block, so the blocks returned later have something to be
  // linked behind.
  ASSERT_NE(fpaf_afMemStorageAlloc(parent.s, 64, MNull), nullptr);
  afMemBlock *parentTop = parent.s->top;
  afMemStorage *child = fpaf_afCreateChildMemStorage(parent.s, MNull);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, parent.s);
  // The child takes over the block size of its parent.
  EXPECT_EQ(child->blockSize, 1024);
  const MLong usable = fpaf_afStorageBlockUsable(1024);
  std::vector<MByte *> blocks;
  // Each request fills a block, so three requests force three separate blocks.
  for (int i = 0; i < 3; ++i) blocks.push_back((MByte *)fpaf_afMemStorageAlloc(child, usable, MNull));
  EXPECT_EQ(ChainLength(child->bottom), 3);
  // The parent had no spare block to lend, so its own chain is untouched.
  EXPECT_EQ(ChainLength(parent.s->bottom), 1);
  fpaf_afReleaseMemStorage(&child, MNull);
  EXPECT_EQ(child, nullptr);
  // Linked behind the parent's top, in order; its position unchanged.
  EXPECT_EQ(parent.s->top, parentTop);
  EXPECT_EQ(ChainLength(parent.s->bottom), 4);
  afMemBlock *b = parentTop->next;
  for (int i = 0; i < 3; ++i, b = b->next) {
    ASSERT_NE(b, nullptr);
    // Carved memory begins right behind the block header, which lets the test identify a block by
    // the address handed out earlier.
    EXPECT_EQ((MByte *)b + sizeof(afMemBlock), blocks[i]);
  }
  // A second child lends those blocks before any new heap block.
  afMemStorage *child2 = fpaf_afCreateChildMemStorage(parent.s, MNull);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(fpaf_afMemStorageAlloc(child2, usable, MNull), blocks[i]) << i;
  // Only the current block of the parent is left, because all three spares have been lent.
  EXPECT_EQ(ChainLength(parent.s->bottom), 1);
  EXPECT_NE(fpaf_afMemStorageAlloc(child2, usable, MNull), nullptr);  // now from the heap
  fpaf_afReleaseMemStorage(&child2, MNull);
  // The parent's own block, the three lent ones and the one from the heap make 5.
  EXPECT_EQ(ChainLength(parent.s->bottom), 5);
}

// With no current block in the parent, the returned block becomes both its bottom and its top, and
// its full space is available again.
TEST(MemStorage, ChildOfAnEmptyParentHandsTheBlocksOverWhole) {
  Storage parent(512);
  afMemStorage *child = fpaf_afCreateChildMemStorage(parent.s, MNull);
  MByte *p = (MByte *)fpaf_afMemStorageAlloc(child, 100, MNull);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(parent.s->bottom, nullptr);  // the block went to the child
  fpaf_afReleaseMemStorage(&child, MNull);
  ASSERT_NE(parent.s->bottom, nullptr);
  EXPECT_EQ(parent.s->top, parent.s->bottom);
  // The parent can carve the block it received.
  EXPECT_EQ(fpaf_afMemStorageAlloc(parent.s, 100, MNull), p);
  EXPECT_EQ(ChainLength(parent.s->bottom), 1);
}

// The growth step is 1024 bytes divided by the element size, rounded down: 24-byte elements give
// 42 and 12-byte elements give 85. It is capped by what one storage block can hold.
TEST(Sequence, DeltaElementsFromTheBlockSize) {
  Storage st;
  struct Case {
    MLong elemSize, delta;
  } cases[] = {{24, 42}, {4, 256}, {12, 85}, {1024, 1}, {1, 1024}};
  for (const Case &c : cases) {
    afSeq *seq = NewSeq(st.s, c.elemSize);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->deltaElems, c.delta) << c.elemSize;
    EXPECT_EQ(seq->flags, 0x42990000u);
    EXPECT_EQ(seq->total, 0);
    EXPECT_EQ(seq->first, nullptr);
  }
  // A small block holds fewer elements than 1024 bytes' worth.
  Storage small(200);
  afSeq *seq = NewSeq(small.s, 8);
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->deltaElems, fpaf_afSeqBlockUsable(200) / 8);
  // The caller's flags end up in the low bits below the fixed upper half.
  EXPECT_EQ(fpaf_afCreateSeq(0x1234, (MLong)sizeof(afSeq), 8, st.s, MNull)->flags, 0x42991234u);
  // A header shorter than afSeq could not hold the sequence fields, so it is refused. A longer one
  // is allowed and its size is recorded, which leaves room for fields of the caller.
  EXPECT_EQ(fpaf_afCreateSeq(0, (MLong)sizeof(afSeq) - 1, 8, st.s, MNull), nullptr);
  EXPECT_EQ(fpaf_afCreateSeq(0, (MLong)sizeof(afSeq), 0, st.s, MNull), nullptr);
  EXPECT_EQ(fpaf_afCreateSeq(0, (MLong)sizeof(afSeq), 8, nullptr, MNull), nullptr);
  // An element must fit in a single block, and 4096 bytes can't fit in one of 200.
  EXPECT_EQ(fpaf_afCreateSeq(0, (MLong)sizeof(afSeq), 4096, small.s, MNull), nullptr);
  afSeq *big = fpaf_afCreateSeq(0, (MLong)sizeof(afSeq) + 40, 8, st.s, MNull);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->headerSize, (MLong)sizeof(afSeq) + 40);
}

TEST(Sequence, PushesExtendTheLastBlockInPlace) {
  Storage st;
  afSeq *seq = NewSeq(st.s, (MLong)sizeof(afCandidate));
  // The growth step for 24-byte elements is 42, so the 43rd push needs more room. Nothing else was
  // carved from the storage meanwhile, so the block is extended rather than a second one linked.
  for (MLong i = 0; i < 43; ++i) {
    afCandidate c = {i, i + 1, i + 2, i + 3, i + 4, i + 5};
    ASSERT_NE(fpaf_afSeqPush(seq, &c, MNull), nullptr);
  }
  EXPECT_EQ(seq->total, 43);
  EXPECT_EQ(CountBlocks(seq), 1);
  EXPECT_EQ(seq->first->count, 43);
  for (MLong i = 0; i < 43; ++i)
    EXPECT_EQ(((afCandidate *)fpaf_afGetSeqElem(seq, i, nullptr))->neighbours, i + 5);
}

// Checks that the start indexes of the blocks add up without gaps and that lookup finds the right
// block for positive and negative indexes.
TEST(Sequence, GrowsAcrossBlocksAndIndexesWithWrapAround) {
  Storage st(256);
  afSeq *seq = NewSeq(st.s, 12);
  afSeq *other = NewSeq(st.s, 4);  // interleaved pushes stop in-place growth
  const MLong n = 200;
  for (MLong i = 0; i < n; ++i) {
    MLong e[3] = {i, -i, 7 * i};
    ASSERT_NE(fpaf_afSeqPush(seq, e, MNull), nullptr);
    ASSERT_NE(fpaf_afSeqPush(other, &i, MNull), nullptr);
  }
  EXPECT_EQ(seq->total, n);
  EXPECT_GT(CountBlocks(seq), 1);
  MLong sum = 0;
  const afSeqBlock *b = seq->first;
  do {
    // Each block starts where the counts of the earlier ones end; lookup by index depends on it.
    EXPECT_EQ(b->startIndex, sum);
    sum += b->count;
    b = b->next;
  } while (b != seq->first);
  EXPECT_EQ(sum, n);
  // An index may be off by one full length in either direction. With 200 elements, -200 to 399 is
  // valid: 200 wraps to 0 and 399 to 199, while 400 and -201 give null.
  struct Case {
    MLong index, want;  // -1: null
  } cases[] = {{0, 0}, {n - 1, n - 1}, {-1, n - 1}, {-n, 0}, {n, 0}, {2 * n - 1, n - 1},
               {2 * n, -1}, {-n - 1, -1}, {57, 57}};
  for (const Case &c : cases) {
    afSeqBlock *blk = nullptr;
    MLong *e = (MLong *)fpaf_afGetSeqElem(seq, c.index, &blk);
    if (c.want < 0) {
      EXPECT_EQ(e, nullptr) << c.index;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.index;
    EXPECT_EQ(e[0], c.want);
    EXPECT_EQ(e[2], 7 * c.want);
    // The block reported through the third argument must be the one that holds the element.
    EXPECT_TRUE((MByte *)e >= blk->data && (MByte *)e < blk->data + blk->count * 12);
  }
  // An empty sequence has no elements at all.
  afSeq *empty = NewSeq(st.s, 4);
  // Wrapping can't help when the length is 0, so even index 0 and -1 give null.
  EXPECT_EQ(fpaf_afGetSeqElem(empty, 0, nullptr), nullptr);
  EXPECT_EQ(fpaf_afGetSeqElem(empty, -1, nullptr), nullptr);
  EXPECT_EQ(fpaf_afSeqPush(nullptr, &n, MNull), nullptr);
}

TEST(Sequence, ClearKeepsBlocksForReuse) {
  Storage st(512);
  afSeq *seq = NewSeq(st.s, 16);
  // Pushing to both sequences in turn prevents growth in place, so the cleared sequence has
  // several blocks to keep.
  afSeq *other = NewSeq(st.s, 16);
  for (MLong i = 0; i < 100; ++i) {
    MLong e[4] = {i, i, i, i};
    fpaf_afSeqPush(seq, e, MNull);
    fpaf_afSeqPush(other, e, MNull);
  }
  const int blocks = CountBlocks(seq);
  const afSeqBlock *firstBlock = seq->first;
  // Counts the blocks of the storage, which both sequences share; refilling must not raise it.
  const int chain = ChainLength(st.s->bottom);
  fpaf_afClearSeq(seq);
  EXPECT_EQ(seq->total, 0);
  EXPECT_EQ(seq->first, nullptr);
  EXPECT_EQ(seq->ptr, nullptr);
  int freeCount = 0;
  // The kept blocks form a list ending in null, no longer a ring.
  for (const afSeqBlock *f = seq->freeBlocks; f; f = f->next) ++freeCount;
  EXPECT_EQ(freeCount, blocks);
  for (MLong i = 0; i < 100; ++i) {
    MLong e[4] = {-i, 0, 0, 0};
    ASSERT_NE(fpaf_afSeqPush(seq, e, MNull), nullptr);
  }
  EXPECT_EQ(ChainLength(st.s->bottom), chain);  // nothing new from the storage
  EXPECT_EQ(CountBlocks(seq), blocks);
  // The refill pushes as many elements of the same size as before, so it uses up every kept block.
  EXPECT_EQ(seq->freeBlocks, nullptr);
  bool reused = false;
  const afSeqBlock *b = seq->first;
  do {
    // The old address may still be compared, because clearing returns nothing to the storage.
    reused |= b == firstBlock;
    b = b->next;
  } while (b != seq->first);
  EXPECT_TRUE(reused);
  for (MLong i = 0; i < 100; ++i) EXPECT_EQ(((MLong *)fpaf_afGetSeqElem(seq, i, nullptr))[0], -i);
  fpaf_afClearSeq(nullptr);
}

// The writer appends behind existing elements, and the reader treats the blocks as a ring in both
// directions.
TEST(Sequence, WriterAndReaderWalkTheRing) {
  Storage st(300);
  afSeq *seq = NewSeq(st.s, 8);
  MLong head[2] = {-5, -6};
  fpaf_afSeqPush(seq, head, MNull);
  afSeqWriter w;
  fpaf_afStartAppendToSeq(seq, &w);
  for (MLong i = 0; i < 90; ++i) {
    MLong e[2] = {i, i * i};
    ASSERT_TRUE(fpaf_afWriteSeqElem(&w, e, MNull));
  }
  fpaf_afFlushSeqWriter(&w);
  // One pushed element plus 90 written ones. The flush brings the total up to date while the
  // writer stays open, and ending it must not count them again.
  EXPECT_EQ(seq->total, 91);
  EXPECT_EQ(fpaf_afEndWriteSeq(&w), seq);
  EXPECT_EQ(w.ptr, nullptr);
  EXPECT_EQ(seq->total, 91);
  EXPECT_GT(CountBlocks(seq), 1);
  // The unused end of the last block went back to the storage: a carve
  // right after starts where the sequence ends.
  MByte *next = (MByte *)fpaf_afMemStorageAlloc(st.s, 8, MNull);
  // The storage hands out 8-byte aligned addresses, so the end of the sequence is rounded up. The
  // outer modulo turns a padding of 8 into 0 when the end is already aligned.
  EXPECT_EQ(next, seq->ptr + ((8 - (uintptr_t)seq->ptr % 8) % 8));

  afSeqReader r;
  fpaf_afStartReadSeq(seq, &r, MFalse);
  EXPECT_EQ(((MLong *)r.ptr)[0], -5);
  // 91 steps over 91 elements complete the ring exactly once.
  for (MLong i = 0; i < 91; ++i) fpaf_afNextSeqElem(&r);
  EXPECT_EQ(((MLong *)r.ptr)[0], -5);  // past the end, back at the start
  fpaf_afStartReadSeq(seq, &r, MTrue);
  // Reading in reverse starts on the last element, not behind it.
  EXPECT_EQ(((MLong *)r.ptr)[0], 89);
  MLong expect = 89;
  for (int step = 0; step < 90; ++step) {
    ASSERT_EQ(((MLong *)r.ptr)[1], expect * expect);
    // Stepping back is done by hand: one element is 8 bytes, and falling below the block's lower
    // bound calls for the previous block. Without that check the pointer would leave the block's
    // data.
    r.ptr -= 8;
    if (r.ptr < r.blockMin) fpaf_afChangeSeqBlock(&r, -1);
    --expect;
  }
  EXPECT_EQ(((MLong *)r.ptr)[0], -5);
  afSeq *empty = NewSeq(st.s, 8);
  fpaf_afStartReadSeq(empty, &r, MFalse);
  EXPECT_EQ(r.ptr, nullptr);
  EXPECT_EQ(r.block, nullptr);
}

// --- Partition --------------------------------------------------------------

MLong ChainEqual(const MVoid *a, const MVoid *b, MVoid *) {
  // Compares the stored values, not the positions, so changing an element also changes what it
  // joins.
  MLong x = *(const MLong *)a, y = *(const MLong *)b;
  // Joins 0-1, 1-2 and 3-4, stated one way only.
  return (x == 0 && y == 1) || (x == 1 && y == 2) || (x == 3 && y == 4);
}

std::vector<MLong> Labels(const afSeq *labels) {
  std::vector<MLong> out;
  for (MLong i = 0; i < labels->total; ++i) out.push_back(*(MLong *)fpaf_afGetSeqElem(labels, i, nullptr));
  return out;
}

TEST(Partition, WorkedExampleAndRejectedSetEntries) {
  Storage st;
  afSeq *seq = NewSeq(st.s, 4);
  for (MLong i = 0; i < 5; ++i) fpaf_afSeqPush(seq, &i, MNull);
  afSeq *labels = nullptr;
  // The links 0-1 and 1-2 put 0 and 2 in one class although they are never matched directly; 3-4
  // forms the second.
  EXPECT_EQ(fpaf_afPartitionSeq(MNull, seq, nullptr, &labels, ChainEqual, nullptr, MFalse), 2);
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(Labels(labels), (std::vector<MLong>{0, 0, 0, 1, 1}));
  // With isSet, an element whose first word is negative gets -1.
  *(MLong *)fpaf_afGetSeqElem(seq, 1, nullptr) = -1;
  // Rejecting element 1 cuts the only link between 0 and 2. They become classes 0 and 1, and the
  // pair 3-4 moves up to 2.
  EXPECT_EQ(fpaf_afPartitionSeq(MNull, seq, st.s, &labels, ChainEqual, nullptr, MTrue), 3);
  EXPECT_EQ(Labels(labels), (std::vector<MLong>{0, -1, 1, 2, 2}));
  // Bad arguments.
  EXPECT_EQ(fpaf_afPartitionSeq(MNull, nullptr, st.s, &labels, ChainEqual, nullptr, 0), 0);
  EXPECT_EQ(fpaf_afPartitionSeq(MNull, seq, st.s, nullptr, ChainEqual, nullptr, 0), 0);
  EXPECT_EQ(fpaf_afPartitionSeq(MNull, seq, st.s, &labels, nullptr, nullptr, 0), 0);
  // An empty sequence: no classes, an empty label sequence.
  afSeq *empty = NewSeq(st.s, 4);
  labels = nullptr;
  EXPECT_EQ(fpaf_afPartitionSeq(MNull, empty, st.s, &labels, ChainEqual, nullptr, 0), 0);
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->total, 0);
}

// The reference: cvSeqPartition's documented behaviour on plain arrays.
// Node i (in order) is compared with every other node j by is_equal(i, j);
// a hit unites the two trees by rank (the lower rank hangs under the
// other, ties under j's root with its rank raised), then both paths are
// compressed; the classes are numbered in order of the first node of each
// tree, and nodes without an element get -1.
struct RefPartition {
  // A parent of -1 marks a root, so each node begins as its own tree.
  std::vector<int> parent, rank;
  int Find(int i) {
    while (parent[i] >= 0) i = parent[i];
    return i;
  }
  // Points each node on the path straight at the root. The old parent has to be saved before it is
  // overwritten, or the rest of the path would be lost.
  void Compress(int i, int root) {
    while (i != root && parent[i] >= 0) {
      int up = parent[i];
      parent[i] = root;
      i = up;
    }
  }
  // With the chain predicate above, 0-1 is a tie: 0 hangs under 1, whose rank becomes 1. Then 1-2
  // hangs 2 under 1, and 3-4 hangs 3 under 4. Numbering by first node gives 0, 0, 0, 1, 1.
  int Run(const std::vector<afCandidate> &c, const std::vector<bool> &live,
          bool (*eq)(const afCandidate &, const afCandidate &), std::vector<int> *labels,
          long *calls) {
    int n = (int)c.size();
    parent.assign(n, -1);
    rank.assign(n, 0);
    *calls = 0;
    for (int i = 0; i < n; ++i) {
      if (!live[i]) continue;
      int root = Find(i);
      // The inner loop covers all nodes, not just later ones, because the predicate may hold for
      // (i, j) but not for (j, i).
      for (int j = 0; j < n; ++j) {
        if (j == i || !live[j]) continue;
        // Counted before the outcome is known and even for nodes already in one tree, so the total
        // is live * (live - 1).
        ++*calls;
        if (!eq(c[i], c[j])) continue;
        int root2 = Find(j);
        if (root2 != root) {
          if (rank[root] > rank[root2]) {
            parent[root2] = root;
          } else {
            parent[root] = root2;
            if (rank[root] == rank[root2]) ++rank[root2];
            // The tree of i now has a different root, and later hits in this pass must unite with
            // that one.
            root = root2;
          }
        }
        Compress(j, root);
        Compress(i, root);
      }
    }
    std::vector<int> classOf(n, -1);
    int k = 0;
    labels->assign(n, -1);
    for (int i = 0; i < n; ++i) {
      if (!live[i]) continue;
      int r = Find(i);
      // A class number is given out when the first node of a tree is met, so numbers rise in
      // element order.
      if (classOf[r] < 0) classOf[r] = k++;
      (*labels)[i] = classOf[r];
    }
    return k;
  }
};

// Asymmetric on purpose: b must start inside a's window and be no larger.
bool Near(const afCandidate &a, const afCandidate &b) {
  // For a at (100, 100) with size 20, b matches with x from 100 to 109, y from 95 to 109 and a
  // width up to 22.
  return b.x >= a.x && b.x < a.x + a.width / 2 && b.y >= a.y - a.height / 4 &&
         b.y < a.y + a.height / 2 && b.width <= a.width + 2;
}

MLong NearPredicate(const MVoid *a, const MVoid *b, MVoid *user) {
  // The user pointer carries the call counter, so the number and not just the result of the
  // comparisons can be checked.
  ++*(long *)user;
  return Near(*(const afCandidate *)a, *(const afCandidate *)b);
}

// The fixed seed makes every run draw the same sets. Every third round treats the input as a set
// with rejected entries.
TEST(Partition, MatchesTheReferenceOnRandomCandidateSets) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 60; ++round) {
    const int n = 1 + (int)(rng() % 120);
    const bool isSet = round % 3 == 0;
    Storage st(round % 2 ? 0 : 600);  // small blocks: many node blocks
    afSeq *seq = NewSeq(st.s, (MLong)sizeof(afCandidate));
    std::vector<afCandidate> cands;
    std::vector<bool> live;
    for (int i = 0; i < n; ++i) {
      afCandidate c;
      // In set rounds about one candidate in five gets a negative confidence, which marks it as
      // rejected.
      c.confidence = isSet && rng() % 5 == 0 ? -1 : (MLong)(rng() % 100);
      c.x = (MLong)(rng() % 200);
      c.y = (MLong)(rng() % 150);
      c.width = c.height = 20 + (MLong)(rng() % 30);
      c.neighbours = 1;
      cands.push_back(c);
      // Tells the reference which entries the partition will skip. Outside set rounds each entry
      // counts as live.
      live.push_back(!isSet || c.confidence >= 0);
      ASSERT_NE(fpaf_afSeqPush(seq, &c, MNull), nullptr);
    }
    RefPartition ref;
    std::vector<int> want;
    long wantCalls;
    const int wantClasses = ref.Run(cands, live, Near, &want, &wantCalls);
    afSeq *labels = nullptr;
    long calls = 0;
    const MLong classes =
        fpaf_afPartitionSeq(MNull, seq, nullptr, &labels, NearPredicate, &calls, isSet);
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(classes, wantClasses) << "round " << round;
    // Equal call counts show that the partition neither skips pairs already joined nor compares
    // rejected entries.
    EXPECT_EQ(calls, wantCalls);
    ASSERT_EQ(labels->total, n);
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(*(MLong *)fpaf_afGetSeqElem(labels, i, nullptr), want[i]) << round << ":" << i;
  }
}

}  // namespace
