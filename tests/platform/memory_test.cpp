#include <gtest/gtest.h>

#include <string.h>

#include "platform/static_heap.h"
#include "qmmem.h"

TEST(ProcessHeap, ReallocToZeroKeepsTheBlock) {
  MByte *p = static_cast<MByte *>(MMemAlloc(nullptr, 64));
  ASSERT_NE(p, nullptr);
  memset(p, 0x77, 64);
  // Null means "failed, old block still valid": the block must not be freed.
  EXPECT_EQ(MMemRealloc(nullptr, p, 0), nullptr);
  EXPECT_EQ(p[63], 0x77); // ASan reports a use after free here otherwise
  MByte *q = static_cast<MByte *>(MMemRealloc(nullptr, p, 4096));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[63], 0x77);
  MMemFree(nullptr, q);
  MVoid *fresh = MMemRealloc(nullptr, nullptr, 8);
  EXPECT_NE(fresh, nullptr);
  MMemFree(nullptr, fresh);
  MMemFree(nullptr, nullptr);
}

// A non-zero handle reaches the static heap through all three calls.
TEST(MemoryHandle, ForwardsToTheStaticHeap) {
  alignas(16) static MByte block[16 + 32 * 8];
  MHandle h = MMemMgrCreate(block, sizeof(block));
  ASSERT_NE(h, nullptr);
  MVoid *p = MMemAlloc(h, 16);
  ASSERT_GE(static_cast<MByte *>(p), block);
  ASSERT_LT(static_cast<MByte *>(p), block + sizeof(block));
  EXPECT_EQ(static_cast<qm::MStaticHeap *>(h)->dwNextUnit, 1u);
  MVoid *q = MMemRealloc(h, p, 100);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(static_cast<qm::MStaticHeap *>(h)->dwNextUnit, 6u);
  MMemFree(h, q);
  EXPECT_EQ(static_cast<qm::MStaticHeap *>(h)->dwNextUnit, 0u);
  EXPECT_EQ(MMemAlloc(h, 0), nullptr);
  EXPECT_EQ(MMemRealloc(h, nullptr, 16), static_cast<MVoid *>(block + 32));
}

TEST(ByteBlocks, ThinFormsOfLibc) {
  MByte a[16];
  EXPECT_EQ(MMemSet(a, 0xAB, sizeof(a)), a);
  for (MByte b : a) ASSERT_EQ(b, 0xAB);
  const MByte src[4] = {1, 2, 3, 4};
  EXPECT_EQ(MMemCpy(a, src, 4), a);
  EXPECT_EQ(MMemCmp(a, src, 4), 0);
  EXPECT_EQ(a[4], 0xAB);
  // Overlapping move up and down.
  MByte m[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(MMemMove(m + 2, m, 5), m + 2);
  EXPECT_EQ(memcmp(m, "\x01\x02\x01\x02\x03\x04\x05\x08", 8), 0);
  MMemMove(m, m + 3, 5);
  EXPECT_EQ(memcmp(m, "\x02\x03\x04\x05\x08\x04\x05\x08", 8), 0);
  const MByte lo[2] = {1, 0x7F}, hi[2] = {1, 0x80};
  EXPECT_LT(MMemCmp(lo, hi, 2), 0); // unsigned byte order
  EXPECT_GT(MMemCmp(hi, lo, 2), 0);
  EXPECT_EQ(MMemCmp(lo, hi, 1), 0);
  // A length of 0 touches nothing.
  EXPECT_EQ(MMemCpy(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(MMemSet(nullptr, 1, 0), nullptr);
  EXPECT_EQ(MMemMove(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(MMemCmp(nullptr, nullptr, 0), 0);
}

TEST(HugeMemory, AlwaysTheProcessHeap) {
  alignas(16) static MByte block[256];
  MHandle h = MMemMgrCreate(block, sizeof(block));
  // A static-heap handle is ignored: the block is not cut from it.
  MByte *p = static_cast<MByte *>(MHugeMemAlloc(h, 1000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<qm::MStaticHeap *>(h)->dwNextUnit, 0u);
  EXPECT_EQ(MHugeMemLock(h, p), p);
  MHugeMemUnlock(h, p);
  memset(p, 3, 1000);
  p = static_cast<MByte *>(MHugeMemReAlloc(h, p, 5000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[999], 3);
  MHugeMemFree(h, p);
  MHugeMemFree(h, nullptr);
}
