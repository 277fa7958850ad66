/*
 * Checks that a codec memory context takes its memory from the handle it was created with, and how
 * it answers null and exhausted input. A static heap lets the test watch the next free unit: it
 * rises with allocations and must be back at 0 once the blocks and then the context are released.
 * The same steps run with a null handle, where that heap must stay untouched.
 */
#include <gtest/gtest.h>

#include "platform/static_heap.h"
#include "qmmem.h"
#include "qmmgr.h"

TEST(CodecMemory, AllocatesOnItsHandle) {
  alignas(16) static MByte block[16 + 32 * 8];
  MHandle heap = MMemMgrCreate(block, sizeof(block));
  auto *h = static_cast<qm::MStaticHeap *>(heap);
  // The null handle goes first, while the heap is still unused.
  for (MHandle handle : {static_cast<MHandle>(nullptr), heap}) {
    MMgr *mgr = nullptr;
    ASSERT_EQ(MMgrInit(handle, &mgr), QM_OK);
    ASSERT_NE(mgr, nullptr);
    MHandle got = reinterpret_cast<MHandle>(1);
    EXPECT_EQ(MMgrGetMemContext(mgr, &got), QM_OK);
    EXPECT_EQ(got, handle);
    // The internal-RAM slot records nothing.
    EXPECT_EQ(MMgrSetIramMgr(mgr, reinterpret_cast<MHandle>(0x1234)), QM_OK);
    got = reinterpret_cast<MHandle>(1);
    EXPECT_EQ(MMgrGetIramMgr(mgr, &got), QM_OK);
    EXPECT_EQ(got, nullptr);

    const MDWord unitsBefore = h->dwNextUnit;
    EXPECT_EQ(MMgrAlloc(mgr, -1), nullptr);
    EXPECT_EQ(MMgrAlloc(mgr, 0), nullptr);
    EXPECT_EQ(h->dwNextUnit, unitsBefore); // the heap was not touched
    MVoid *a = MMgrAlloc(mgr, 16);
    MVoid *b = MMgrAllocFast(mgr, 16);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    if (handle != nullptr) {
      // Each 16-byte request takes one unit from the heap, through the plain and the fast call
      // alike.
      EXPECT_EQ(h->dwNextUnit, unitsBefore + 2);
    }
    MMgrFree(mgr, b);
    MMgrFree(mgr, a);
    MMgrFree(mgr, nullptr);
    EXPECT_EQ(MMgrUninit(mgr), QM_OK);
  }
  EXPECT_EQ(h->dwNextUnit, 0u); // the context itself went back to its heap
}

TEST(CodecMemory, NullAndExhaustion) {
  EXPECT_EQ(MMgrUninit(nullptr), QM_OK);
  EXPECT_EQ(MMgrAlloc(nullptr, 16), nullptr);
  EXPECT_EQ(MMgrAllocFast(nullptr, 16), nullptr);
  MMgrFree(nullptr, nullptr);
  EXPECT_EQ(MMgrSetIramMgr(nullptr, nullptr), QM_ERR_BAD_ARG);
  MHandle got = reinterpret_cast<MHandle>(1);
  EXPECT_EQ(MMgrGetIramMgr(nullptr, &got), QM_ERR_BAD_ARG);
  EXPECT_EQ(got, nullptr);
  got = reinterpret_cast<MHandle>(1);
  EXPECT_EQ(MMgrGetMemContext(nullptr, &got), QM_ERR_BAD_ARG);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(MMgrInit(nullptr, nullptr), QM_ERR_BAD_ARG);

  alignas(16) static MByte block[20]; // a heap of 0 units
  MHandle heap = MMemMgrCreate(block, sizeof(block));
  ASSERT_NE(heap, nullptr);
  // A made-up address that is only compared, to show that a failed creation does not write its
  // output.
  MMgr *mgr = reinterpret_cast<MMgr *>(0x10);
  EXPECT_EQ(MMgrInit(heap, &mgr), QM_ERR_NO_MEMORY);
  EXPECT_EQ(mgr, reinterpret_cast<MMgr *>(0x10)); // out untouched
}
