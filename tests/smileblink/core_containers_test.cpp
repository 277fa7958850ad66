// The smile and blink engines' container layer: aligned blocks and their
// reporting free, image and matrix headers, storages with positions and
// clearing, popping several sequence elements from either end, and the
// heap left as it was after every operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "qmmem.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"
#include "support/heap_probe.h"

namespace {

using namespace qsb;

// A static heap whose largest free block tells whether everything went back.
struct StaticHeap {
  static constexpr MLong kBytes = 1 << 20;
  // The members are initialised in the order they are declared, so block has to stay ahead of
  // heap, which is created inside its memory.
  StaticHeap() : block(kBytes / 8), heap(MMemMgrCreate(block.data(), kBytes)) {
    before = qmtest::LargestHeapBlock(heap, kBytes);
  }
  // Runs before the vector is freed, so the manager is still there to be destroyed.
  ~StaticHeap() { MMemMgrDestroy(heap); }
  // Meaningful once a test has released everything it took; a block left behind would split or
  // shrink the largest free one.
  bool AsBefore() const { return qmtest::LargestHeapBlock(heap, kBytes) == before; }
  std::vector<uint64_t> block;
  MHandle heap;
  MDWord before;
};

TEST(QafMemory, AlignedBlocksAndTheReportingFree) {
  StaticHeap h;
  // One byte more than 2^30 is refused.
  EXPECT_EQ(qafAlloc(0x40000001u, h.heap), nullptr);
  void *p = qafAlloc(100, h.heap);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((uintptr_t)p % 32, 0u);
  // Four bytes past a 32-byte boundary, so this cannot be a pointer that qafAlloc returned. The
  // free reports -1 and leaves the caller's pointer as it was, while a good free clears it.
  void *odd = (MByte *)p + 4;
  EXPECT_EQ(qafFree(&odd, h.heap), -1);
  EXPECT_EQ(odd, (MByte *)p + 4);  // kept
  EXPECT_EQ(qafFree(&p, h.heap), 0);
  EXPECT_EQ(p, nullptr);
  // The pointer is null by now: freeing it again, or passing no pointer at all, counts as success.
  EXPECT_EQ(qafFree(&p, h.heap), 0);
  EXPECT_EQ(qafFree(nullptr, h.heap), 0);
  EXPECT_TRUE(h.AsBefore());
}

TEST(QafMemory, SramAllocMarksWhereTheBlockCameFrom) {
  StaticHeap fallback, preferred;
  MByte *a = (MByte *)SramAlloc(64, fallback.heap, preferred.heap);
  ASSERT_NE(a, nullptr);
  // The first byte holds the mark, 1 for the preferred heap and 0 for the fallback, so it has to
  // be read before the block is filled with anything else.
  EXPECT_EQ(a[0], 1);
  // The preferred heap cannot give this much: the fallback serves it.
  std::vector<uint64_t> tiny(512);
  MHandle small = MMemMgrCreate(tiny.data(), 4096);
  MByte *b = (MByte *)SramAlloc(8192, fallback.heap, small);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0], 0);
  // Neither heap can give 8192 bytes here, as both are the 4096-byte one.
  EXPECT_EQ(SramAlloc(8192, small, small), nullptr);
  EXPECT_EQ(SramAlloc(0xFFFFFFFFu, fallback.heap, preferred.heap), nullptr);
  void *pa = a, *pb = b;
  // Each block goes back to the heap its mark names.
  qafFree(&pa, preferred.heap);
  qafFree(&pb, fallback.heap);
  MMemMgrDestroy(small);
  EXPECT_TRUE(fallback.AsBefore());
  EXPECT_TRUE(preferred.AsBefore());
}

TEST(QafImage, ImagesHeadersAndSizes) {
  StaticHeap h;
  afImage *img = qafCreateImage(72, 57, AF_DEPTH_8U, 1, h.heap);
  afImage *sum = qafCreateImage(73, 58, AF_DEPTH_32S, 1, h.heap);
  ASSERT_TRUE(img && sum);
  EXPECT_EQ(img->rowBytes, 72);
  // 73 pixels of 4 bytes make 292; the table is one column wider and one row higher than the
  // source.
  EXPECT_EQ(sum->rowBytes, 292);
  EXPECT_EQ((uintptr_t)sum->data % 8, 0u);
  afImage *hdr = qafCreateImageHeader(10, 3, AF_DEPTH_8U, 1, img->data, h.heap);
  ASSERT_NE(hdr, nullptr);
  EXPECT_EQ(hdr->data, img->data);
  EXPECT_EQ(qafCreateImage(-1, 5, AF_DEPTH_8U, 1, h.heap), nullptr);

  afSizeRec s = qafGetSize(img);
  EXPECT_EQ(s.width, 72);
  EXPECT_EQ(s.height, 57);
  afMat m;
  // Matrices take rows before columns, images width before height, so 58 and 73 swap places
  // against the call that made sum.
  ASSERT_NE(qafInitMatHeader(&m, 58, 73, AF_32S, sum->data, 0), nullptr);
  s = qafGetSize(&m);
  EXPECT_EQ(s.width, 73);
  EXPECT_EQ(s.height, 58);
  s = qafGetSize(nullptr);
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.height, 0);

  afMat view;
  // Starts at 7 so that the 0 expected below must have been written by the call.
  MLong err = 7;
  ASSERT_EQ(qafGetMat(img, &view, &err), &view);
  EXPECT_EQ(err, 0);
  // The upper half is the matrix signature and 0x200 marks rows that follow each other without a
  // gap.
  EXPECT_EQ(view.type, 0x42420000u | 0x200u);
  EXPECT_EQ(view.step, 72);
  // A matrix comes back as itself; the view is needed just for an image.
  EXPECT_EQ(qafGetMat(&m, &view, nullptr), &m);
  EXPECT_EQ(qafGetMat(nullptr, &view, nullptr), nullptr);

  // The header borrowed img's pixels, so releasing it must leave them for the release of img that
  // follows.
  qafReleaseImageHeader(&hdr, h.heap);
  qafReleaseImage(&img, h.heap);
  qafReleaseImage(&sum, h.heap);
  EXPECT_EQ(img, nullptr);
  qafReleaseImage(&img, h.heap);
  qafReleaseImage(nullptr, h.heap);
  EXPECT_TRUE(h.AsBefore());
}

TEST(QafImage, MatrixHeaderSteps) {
  struct Case {
    MLong rows, cols, type, step;
    bool ok;
    MLong wantStep;
    bool contiguous;
  } cases[] = {
      {2, 3, AF_8U, 0, true, 3, true},         // 0 means the minimum
      {2, 3, AF_8U, 0x7FFFFFFF, true, 3, true},
      {2, 3, AF_8U, 8, true, 8, false},
      {2, 3, AF_8U, 2, false, 0, false},       // below the minimum
      {1, 3, AF_8U, 8, true, 0, true},         // one row: step 0, the minimum
      {2, 3, AF_32S, 12, true, 12, true},
      {0, 3, AF_8U, 0, false, 0, false},
      {2, 3, 7, 0, false, 0, false},           // no depth class 7
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " t" << c.type << " s" << c.step);
    afMat m;
    // The data pointer is a mere placeholder, since the header is checked and no element is read.
    // For a refused case the loop moves on, so its wantStep is not looked at.
    afMat *r = qafInitMatHeader(&m, c.rows, c.cols, c.type, &m, c.step);
    ASSERT_EQ(r != nullptr, c.ok);
    if (!r) continue;
    EXPECT_EQ(m.step, c.wantStep);
    // Two rows of 3 bytes at step 8 leave gaps and clear the bit; a single row has no gap whatever
    // step was asked for.
    EXPECT_EQ((m.type & 0x200u) != 0, c.contiguous);
    EXPECT_EQ(m.type & 0xFFFF0000u, 0x42420000u);
  }
  EXPECT_EQ(qafInitMatHeader(nullptr, 2, 2, 0, nullptr, 0), nullptr);

  StaticHeap h;
  afMat *a = qafCreateMatHeader(2, 3, AF_8U, h.heap);
  afMat *b = qafCreateMatHeader(1, 3, AF_8U, h.heap);
  afMat *c = qafCreateMatHeader(2, 3, AF_32S, h.heap);
  ASSERT_TRUE(a && b && c);
  // A created header rounds the row up to 4 bytes, 3 becoming 4, and so loses the contiguous bit
  // that qafInitMatHeader sets for the same shape. With 32-bit elements 12 needs no rounding.
  EXPECT_EQ(a->step, 4);
  EXPECT_EQ(a->type & 0x200u, 0u);
  EXPECT_EQ(b->step, 0);
  EXPECT_NE(b->type & 0x200u, 0u);
  EXPECT_EQ(c->step, 12);
  EXPECT_NE(c->type & 0x200u, 0u);
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(qafCreateMatHeader(0, 3, AF_8U, h.heap), nullptr);
  for (afMat *p : {a, b, c}) {
    // qafFree clears the pointer it is handed, so it works on a copy.
    void *v = p;
    qafFree(&v, h.heap);
  }
  EXPECT_TRUE(h.AsBefore());
}

afSeq *IntSeq(afMemStorage *s, MHandle mem) {
  // Contents reads each element as an MLong, so the element size given here has to match.
  return qafCreateSeq(0, (MLong)sizeof(afSeq), 4, s, mem);
}

std::vector<MLong> Contents(const afSeq *seq) {
  std::vector<MLong> out;
  for (MLong i = 0; i < seq->total; ++i) out.push_back(*(MLong *)qafGetSeqElem(seq, i, nullptr));
  return out;
}

TEST(QafStorage, SequencesAndTheirBlockSize) {
  StaticHeap h;
  afMemStorage *s = qafCreateMemStorage(0, h.heap);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->signature, 0x42890000u);
  EXPECT_EQ(s->blockSize, 8064);
  EXPECT_EQ(qafCreateSeq(0, 55, 4, s, h.heap), nullptr);
  EXPECT_EQ(qafCreateSeq(0, (MLong)sizeof(afSeq), 0, s, h.heap), nullptr);
  EXPECT_EQ(qafCreateSeq(0, (MLong)sizeof(afSeq), 4, nullptr, h.heap), nullptr);
  afSeq *seq = qafCreateSeq(0x1234, (MLong)sizeof(afSeq), 32, s, h.heap);
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->flags, 0x42991234u);
  EXPECT_EQ(seq->deltaElems, 32);
  // A delta the block cannot hold is cut to what fits; 0 means 1024 bytes.
  qafSetSeqBlockSize(seq, 1000);
  // 1000 elements of 32 bytes would need 32000 bytes, far more than a block of 8064.
  EXPECT_EQ(seq->deltaElems, fpaf_afSeqBlockUsable(8064) / 32);
  qafSetSeqBlockSize(seq, 0);
  EXPECT_EQ(seq->deltaElems, 32);
  qafSetSeqBlockSize(seq, -1);
  EXPECT_EQ(seq->deltaElems, 32);
  // The sequence lives in the storage and goes with it; there is no separate free for it.
  qafReleaseMemStorage(&s, h.heap);
  EXPECT_EQ(s, nullptr);
  EXPECT_TRUE(h.AsBefore());
}

TEST(QafStorage, PopMultiFromEitherEndAcrossBlocks) {
  StaticHeap h;
  // Small blocks: the 100 elements span several sequence blocks.
  afMemStorage *s = qafCreateMemStorage(256, h.heap);
  for (MLong inFront = 0; inFront < 2; ++inFront) {
    SCOPED_TRACE(inFront ? "front" : "back");
    afSeq *seq = IntSeq(s, h.heap);
    ASSERT_NE(seq, nullptr);
    for (MLong i = 0; i < 100; ++i) ASSERT_NE(qafSeqPush(seq, &i, h.heap), nullptr);
    // Filled with -1, a value never pushed, so a slot the pop missed would show.
    std::vector<MLong> got(37, -1);
    qafSeqPopMulti(seq, got.data(), 37, inFront);
    // The elements arrive in sequence order from either end: popping at the back gives 63 to 99,
    // not 99 down to 63.
    for (MLong i = 0; i < 37; ++i) EXPECT_EQ(got[i], inFront ? i : 63 + i) << i;
    std::vector<MLong> rest = Contents(seq);
    ASSERT_EQ(rest.size(), 63u);
    EXPECT_EQ(rest.front(), inFront ? 37 : 0);
    EXPECT_EQ(rest.back(), inFront ? 99 : 62);
    // The freed blocks are reused: push again and pop everything.
    for (MLong i = 100; i < 140; ++i) ASSERT_NE(qafSeqPush(seq, &i, h.heap), nullptr);
    EXPECT_EQ(Contents(seq).back(), 139);
    // A null target drops the elements. 63 + 40 = 103 are left, so the 1000 asked for is too many.
    qafSeqPopMulti(seq, nullptr, 1000, inFront);  // cut to the total
    EXPECT_EQ(seq->total, 0);
    for (MLong i = 0; i < 5; ++i) ASSERT_NE(qafSeqPush(seq, &i, h.heap), nullptr);
    EXPECT_EQ(Contents(seq), (std::vector<MLong>{0, 1, 2, 3, 4}));
    qafClearSeq(seq);
    EXPECT_EQ(seq->total, 0);
    // A negative count on an empty sequence must do no harm; the heap check at the end would show
    // a lost block.
    qafSeqPopMulti(seq, nullptr, -1, inFront);
  }
  qafReleaseMemStorage(&s, h.heap);
  EXPECT_TRUE(h.AsBefore());
}

TEST(QafStorage, ClearPositionsAndChildren) {
  StaticHeap h;
  afMemStorage *parent = qafCreateMemStorage(512, h.heap);
  ASSERT_NE(parent, nullptr);
  // Clearing a storage without parent keeps its blocks.
  ASSERT_NE(qafMemStorageAlloc(parent, 400, h.heap), nullptr);
  // 400 bytes do not fit beside the first 400 in a block of 512, so this opens a second block,
  // which becomes the spare one after the clear.
  ASSERT_NE(qafMemStorageAlloc(parent, 400, h.heap), nullptr);
  afMemBlock *bottom = parent->bottom;
  qafClearMemStorage(parent, h.heap);
  EXPECT_EQ(parent->top, bottom);
  EXPECT_EQ(parent->freeSpace, fpaf_afStorageBlockUsable(512));
  EXPECT_NE(bottom->next, nullptr);

  afMemStoragePos pos;
  qafSaveMemStoragePos(parent, &pos);
  ASSERT_NE(qafMemStorageAlloc(parent, 100, h.heap), nullptr);
  EXPECT_NE(parent->freeSpace, pos.freeSpace);
  // Going back to a saved position undoes the allocation made since by restoring the top block and
  // its free space.
  qafRestoreMemStoragePos(parent, &pos);
  EXPECT_EQ(parent->top, pos.top);
  EXPECT_EQ(parent->freeSpace, pos.freeSpace);
  afMemStoragePos bad = {nullptr, 513};
  qafRestoreMemStoragePos(parent, &bad);  // more free space than a block: ignored
  EXPECT_EQ(parent->freeSpace, pos.freeSpace);
  afMemStoragePos none = {nullptr, 0};
  qafRestoreMemStoragePos(parent, &none);  // no top: the bottom block
  EXPECT_EQ(parent->top, parent->bottom);
  EXPECT_EQ(parent->freeSpace, fpaf_afStorageBlockUsable(512));

  // A child borrows the parent's spare block (and new ones) and a clear
  // hands them all to the parent.
  afMemStorage *child = qafCreateChildMemStorage(parent, h.heap);
  ASSERT_NE(child, nullptr);
  // Each allocation fills most of a block, so the child needs four: the parent's spare one and
  // three new ones.
  for (int i = 0; i < 4; ++i) ASSERT_NE(qafMemStorageAlloc(child, 400, h.heap), nullptr);
  qafClearMemStorage(child, h.heap);
  EXPECT_EQ(child->bottom, nullptr);
  int blocks = 0;
  for (afMemBlock *b = parent->bottom; b; b = b->next) ++blocks;
  // Its second block and three new ones come back behind the one it kept.
  EXPECT_EQ(blocks, 5);
  qafReleaseMemStorage(&child, h.heap);
  // Empties the parent but keeps its header, which the release below then frees.
  qicvDestroyMemStorage(parent, h.heap);
  EXPECT_EQ(parent->bottom, nullptr);
  qafReleaseMemStorage(&parent, h.heap);
  qafClearMemStorage(nullptr, h.heap);
  EXPECT_TRUE(h.AsBefore());
}

}  // namespace
