// The component manager: registry order, duplicates, creation, global data and
// the clean-up callback at destruction.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "qmcm.h"
#include "qmmem.h"
#include "support/cm_enumerate.h"
#include "support/heap_probe.h"

namespace {

// Ties a manager to a test's scope and checks both its creation and its destruction. The
// constructor can only use an expect, as gtest asserts do not work there, so the destructor skips
// a handle that stayed null.
struct Manager {
  hQMCM h = MNull;
  Manager() { EXPECT_EQ(QMCM_Create(MNull, &h), QM_OK); }
  ~Manager() {
    if (h != MNull) {
      EXPECT_EQ(QMCM_Destroy(h), QM_OK);
    }
  }
};

// Shared by the constructor callback and the tests; a test that counts calls must reset it first.
int g_constructed = 0;
hQMCM g_constructedBy = MNull;
int g_token = 0;

// Hands out the address of a static, so the tests have no object to release, and records which
// manager made the call.
MRESULT MakeToken(hQMCM mgr, MVoid **out) {
  ++g_constructed;
  g_constructedBy = mgr;
  *out = &g_token;
  return QM_OK;
}

// 7 is used to show that a constructor's own result reaches the caller. It writes no object.
MRESULT FailWith7(hQMCM, MVoid **) { return 7; }

using qmtest::EnumerateComponents;

std::vector<MDWord> IdsOf(const std::vector<_tagComponentInfo> &infos) {
  std::vector<MDWord> ids;
  for (const auto &i : infos) ids.push_back(i.dwID);
  return ids;
}

}  // namespace

TEST(ComponentManager, RegistersInAscendingUnsignedOrderAndRefusesDuplicates) {
  Manager m;
  // 0x80000000 and above sort after small identifiers (unsigned comparison).
  const MDWord ids[] = {5, 0x90000000u, 1, 3, 0x7FFFFFFFu};
  // The priority is the low byte of the id, so 3 gets 3 and 0x7FFFFFFF gets 255, which lets later
  // checks tell whose record they read.
  for (MDWord id : ids) EXPECT_EQ(QMCM_RegisterEx(m.h, id, 0x1000000, 2, id & 0xFF, MakeToken), QM_OK);
  // Type, subtype, priority and constructor all differ from the first registration, so a partial
  // overwrite would show in the checks below.
  EXPECT_EQ(QMCM_RegisterEx(m.h, 3, 0x2000000, 4, 99, FailWith7), QM_ERR_STATE);

  MRESULT last = 0;
  const std::vector<_tagComponentInfo> seen = EnumerateComponents(m.h, &last);
  // The plug-in manager (0x81000010) is registered by every new manager.
  const std::vector<MDWord> want = {1, 3, 5, 0x7FFFFFFFu, QMCM_COMPONENT_PLUGIN_MGR, 0x90000000u};
  EXPECT_EQ(IdsOf(seen), want);
  EXPECT_EQ(last, QM_ERR_STATE);  // no plug-in registry: the end is 5
  // Index 4 is the plug-in manager's place: 0x81000010 sorts after 0x7FFFFFFF and before
  // 0x90000000.
  EXPECT_EQ(seen[4].dwMainType, 0x120u);
  EXPECT_EQ(seen[4].dwSubType, 0x110u);
  EXPECT_EQ(seen[4].dwPriority, 3u);

  // The duplicate left the first registration as it was.
  _tagComponentInfo info;
  ASSERT_EQ(QMCM_GetComponentInfo(m.h, 3, &info), QM_OK);
  EXPECT_EQ(info.dwMainType, 0x1000000u);
  EXPECT_EQ(info.dwSubType, 2u);
  EXPECT_EQ(info.dwPriority, 3u);

  MBool found = MTrue;
  // The position is where the id is or would be inserted. Ids 1 and 3 come before both 4 and 5, so
  // both searches give 2, and only the found flag tells a hit from a miss.
  EXPECT_EQ(QMCM_CMgrLocateComponentIDPos(m.h, 4, &found), 2);
  EXPECT_FALSE(found);
  EXPECT_EQ(QMCM_CMgrLocateComponentIDPos(m.h, 5, &found), 2);
  EXPECT_TRUE(found);
  EXPECT_EQ(QMCM_CMgrLocateComponent(m.h, 4), -1);

  EXPECT_EQ(QMCM_CMgrUnregister(m.h, 3), QM_OK);
  // A second removal and a query for a missing id fail with different codes, QM_ERR_STATE and
  // QM_ERR_FAILED.
  EXPECT_EQ(QMCM_CMgrUnregister(m.h, 3), QM_ERR_STATE);
  EXPECT_EQ(QMCM_GetComponentInfo(m.h, 3, &info), QM_ERR_FAILED);
}

TEST(ComponentManager, CreatesThroughTheConstructorAndPassesItsResult) {
  Manager m;
  ASSERT_EQ(QMCM_RegisterEx(m.h, 0x81001202u, 0x1000000, 2, 1, MakeToken), QM_OK);
  ASSERT_EQ(QMCM_RegisterEx(m.h, 0x81002202u, 0x2000000, 2, 1, FailWith7), QM_OK);
  g_constructed = 0;
  MVoid *obj = MNull;
  EXPECT_EQ(QMCM_CreateComponent(m.h, 0x81001202u, &obj), QM_OK);
  EXPECT_EQ(obj, &g_token);
  // The constructor must receive the manager that creates the component, not some other handle.
  EXPECT_EQ(g_constructedBy, m.h);
  EXPECT_EQ(g_constructed, 1);
  EXPECT_EQ(QMCM_CreateComponent(m.h, 0x81002202u, &obj), 7);
  // Not registered and no registry path: 1.
  EXPECT_EQ(QMCM_CreateComponent(m.h, 0x81001003u, &obj), QM_ERR_FAILED);
}

TEST(ComponentManager, RefusesBadArguments) {
  Manager m;
  MVoid *obj = MNull;
  _tagComponentInfo info;
  MHandle e = MNull;
  MByte buf[4] = {0};
  MVoid *ptr = MNull;
  // Each call breaks one argument and keeps the others valid, so a refusal can only come from that
  // argument.
  EXPECT_EQ(QMCM_Create(MNull, MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_Destroy(MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_RegisterEx(MNull, 1, 0, 0, 0, MakeToken), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_RegisterEx(m.h, 1, 0, 0, 0, MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_CreateComponent(MNull, 1, &obj), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_CreateComponent(m.h, 1, MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_GetComponentInfo(m.h, 1, MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_GetComponentInfo(MNull, 1, &info), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_EnumComponentStart(m.h, MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_EnumComponentStart(MNull, &e), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_EnumComponentNext(m.h, MNull, &info), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_EnumComponentEnd(m.h, MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_SetGlobalData(MNull, 1, buf, 4), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_SetGlobalData(m.h, 1, MNull, 4), QM_ERR_BAD_ARG);
  // A size of zero is refused, so an empty block cannot be stored.
  EXPECT_EQ(QMCM_SetGlobalData(m.h, 1, buf, 0), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_GetGlobalData(m.h, 1, MNull, 4), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_GetGlobalDataPtr(m.h, 1, MNull, 4), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_GetGlobalDataPtr(m.h, 1, &ptr, 0), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_RemoveGlobalData(MNull, 1), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_SetDynComponentRegPath(m.h, MNull), QM_ERR_BAD_ARG);
}

TEST(ComponentManagerGlobalData, SetGetAndRemove) {
  Manager m;
  const MByte six[6] = {1, 2, 3, 4, 5, 6};
  const MByte four[4] = {9, 8, 7, 6};
  MByte buf[8];

  EXPECT_EQ(QMCM_GetGlobalData(m.h, 0x92000005u, buf, 8), QM_ERR_FAILED);
  ASSERT_EQ(QMCM_SetGlobalData(m.h, 0x92000005u, six, 6), QM_OK);

  // A smaller block replaces the larger one: the stored size is the new one.
  ASSERT_EQ(QMCM_SetGlobalData(m.h, 0x92000005u, four, 4), QM_OK);
  // The 0xEE fill shows how far the copy went: four bytes are replaced and the fifth must stay.
  memset(buf, 0xEE, sizeof(buf));
  EXPECT_EQ(QMCM_GetGlobalData(m.h, 0x92000005u, buf, 4), QM_OK);
  EXPECT_EQ(memcmp(buf, four, 4), 0);
  EXPECT_EQ(buf[4], 0xEE);

  // A larger block replaces a smaller one.
  ASSERT_EQ(QMCM_SetGlobalData(m.h, 0x92000005u, six, 6), QM_OK);
  memset(buf, 0xEE, sizeof(buf));
  // Five bytes cannot take a block of six. A buffer larger than the block is accepted, as the call
  // with 8 shows.
  EXPECT_EQ(QMCM_GetGlobalData(m.h, 0x92000005u, buf, 5), QM_ERR_BUFFER_SMALL);
  EXPECT_EQ(buf[0], 0xEE);  // untouched on failure
  EXPECT_EQ(QMCM_GetGlobalData(m.h, 0x92000005u, buf, 8), QM_OK);
  EXPECT_EQ(memcmp(buf, six, 6), 0);

  // The pointer form hands out the copy only for the exact size.
  MVoid *sentinel = &m;
  MVoid *p = sentinel;
  EXPECT_EQ(QMCM_GetGlobalDataPtr(m.h, 0x92000005u, &p, 4), QM_ERR_BUFFER_SMALL);
  EXPECT_EQ(p, sentinel);
  EXPECT_EQ(QMCM_GetGlobalDataPtr(m.h, 0x92000005u, &p, 8), QM_ERR_BUFFER_SMALL);
  EXPECT_EQ(p, sentinel);
  EXPECT_EQ(QMCM_GetGlobalDataPtr(m.h, 0x92000005u, &p, 6), QM_OK);
  ASSERT_NE(p, sentinel);
  // The block must be the manager's own copy, so the caller's array need not outlive the call that
  // stored it.
  EXPECT_NE(p, static_cast<const MVoid *>(six));
  EXPECT_EQ(memcmp(p, six, 6), 0);
  EXPECT_EQ(QMCM_GetGlobalDataPtr(m.h, 0x92000006u, &p, 6), QM_ERR_FAILED);

  // A pointer-sized value (a handle) is read back whole on either target.
  MHandle handle = &m;
  ASSERT_EQ(QMCM_SetGlobalData(m.h, QMCM_GLOBAL_MEMORY_HANDLE, &handle, sizeof(handle)), QM_OK);
  MHandle back = MNull;
  EXPECT_EQ(QMCM_GetGlobalData(m.h, QMCM_GLOBAL_MEMORY_HANDLE, &back, sizeof(back)), QM_OK);
  EXPECT_EQ(back, handle);

  EXPECT_EQ(QMCM_RemoveGlobalData(m.h, 0x92000005u), QM_OK);
  EXPECT_EQ(QMCM_RemoveGlobalData(m.h, 0x92000005u), QM_ERR_FAILED);
  EXPECT_EQ(QMCM_GetGlobalData(m.h, 0x92000005u, buf, 8), QM_ERR_FAILED);
  // With the other block removed, the handle's entry is found at index 0, and freeing an index
  // outside the list must leave it there.
  EXPECT_EQ(QMCM_CMgrLocateGlobalData(m.h, QMCM_GLOBAL_MEMORY_HANDLE), 0);
  EXPECT_EQ(QMCM_CMgrFreeOneGlobalData(m.h, 5), QM_OK);  // outside: nothing happens
  EXPECT_EQ(QMCM_CMgrLocateGlobalData(m.h, QMCM_GLOBAL_MEMORY_HANDLE), 0);
}

TEST(ComponentManagerGlobalData, RegistryPathIsStoredWithItsTerminator) {
  Manager m;
  ASSERT_EQ(QMCM_SetDynComponentRegPath(m.h, "/data/reg.ini"), QM_OK);
  MChar buf[32];
  // The path has 13 characters and is stored as 14 bytes with the terminator, so 13 is one too
  // small.
  EXPECT_EQ(QMCM_GetGlobalData(m.h, QMCM_GLOBAL_PLUGIN_REGISTRY, buf, 13), QM_ERR_BUFFER_SMALL);
  ASSERT_EQ(QMCM_GetGlobalData(m.h, QMCM_GLOBAL_PLUGIN_REGISTRY, buf, 14), QM_OK);
  EXPECT_STREQ(buf, "/data/reg.ini");
}

namespace {

int g_cleanups = 0;
MByte g_cleanupSeen[8];
MVoid *g_cleanupArg = MNull;

// Copies the argument's bytes during the call, since the manager's block may be gone once Destroy
// returns. It reads 8 bytes, so the stored argument must be at least that long.
MVoid RecordCleanup(MVoid *arg) {
  ++g_cleanups;
  g_cleanupArg = arg;
  memcpy(g_cleanupSeen, arg, sizeof(g_cleanupSeen));
}

}  // namespace

TEST(ComponentManager, DestructionCallsTheCleanupWithItsArgumentBlock) {
  const MByte arg[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  QMCMCleanupFn fn = RecordCleanup;
  struct Case {
    const char *name;
    bool setArg;
    MLong fnSize;  // 0: not set
    int calls;
  };
  // The callback runs only when both blocks are present and the function block has the size of a
  // whole pointer; 2 bytes cannot hold one.
  const Case cases[] = {
      {"both", true, static_cast<MLong>(sizeof(fn)), 1},
      {"argument only", true, 0, 0},
      {"function only", false, static_cast<MLong>(sizeof(fn)), 0},
      {"function cut short", true, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    hQMCM mgr = MNull;
    ASSERT_EQ(QMCM_Create(MNull, &mgr), QM_OK);
    MVoid *copy = MNull;
    if (c.setArg) {
      ASSERT_EQ(QMCM_SetGlobalData(mgr, QMCM_GLOBAL_CLEANUP_ARG, arg, 8), QM_OK);
      // The copy's address is taken while the manager is alive and is later only compared, never
      // read through.
      ASSERT_EQ(QMCM_GetGlobalDataPtr(mgr, QMCM_GLOBAL_CLEANUP_ARG, &copy, 8), QM_OK);
    }
    if (c.fnSize > 0) {
      // The address of fn is passed because the pointer's own bytes are the data to store.
      ASSERT_EQ(QMCM_SetGlobalData(mgr, QMCM_GLOBAL_CLEANUP_FN, &fn, c.fnSize), QM_OK);
    }
    // The records are reset for each case, so one case's call cannot count for the next.
    g_cleanups = 0;
    g_cleanupArg = MNull;
    memset(g_cleanupSeen, 0, sizeof(g_cleanupSeen));
    ASSERT_EQ(QMCM_Destroy(mgr), QM_OK);
    EXPECT_EQ(g_cleanups, c.calls);
    if (c.calls == 1) {
      EXPECT_EQ(g_cleanupArg, copy);  // the manager's copy, not the caller's block
      EXPECT_EQ(memcmp(g_cleanupSeen, arg, 8), 0);
    }
  }
}

TEST(ComponentManager, LivesOnTheGivenStaticHeapAndFailsCleanly) {
  // Sizes from too small for the record up to enough for everything: a create
  // that fails gives 4 and leaves the heap as it found it.
  int made = 0, refused = 0;
  for (MLong size = 32; size <= 4096; size += 32) {
    SCOPED_TRACE(size);
    std::vector<MByte> block(static_cast<size_t>(size));
    MHandle heap = MMemMgrCreate(block.data(), size);
    // A block too small for a heap of its own is skipped and counts neither as made nor as
    // refused.
    if (heap == MNull) continue;
    // The largest block the untouched heap can give.
    auto largest = [&]() { return qmtest::LargestHeapBlock(heap, static_cast<MDWord>(size)); };
    const MDWord before = largest();
    hQMCM mgr = MNull;
    const MRESULT rc = QMCM_Create(heap, &mgr);
    if (rc == QM_OK) {
      ++made;
      const MByte v[4] = {1, 2, 3, 4};
      const MRESULT set = QMCM_SetGlobalData(mgr, 0x92000001u, v, 4);
      // A heap with just enough room for the manager may have none for the data block, so both
      // results are fine here.
      EXPECT_TRUE(set == QM_OK || set == QM_ERR_NO_MEMORY);
      EXPECT_EQ(QMCM_Destroy(mgr), QM_OK);
    } else {
      ++refused;
      EXPECT_EQ(rc, QM_ERR_NO_MEMORY);
    }
    // The largest available block must be as before on both paths, which also shows that Destroy
    // released the stored data.
    EXPECT_EQ(largest(), before);
    MMemMgrDestroy(heap);
  }
  // Both counts must be above zero, otherwise the sizes would have exercised only one of the two
  // paths.
  EXPECT_GT(made, 0);
  EXPECT_GT(refused, 0);
}

TEST(ComponentManager, VersionText) {
  // The build number starts at 9, so the expected 0 proves that it was written.
  MDWord major = 0, minor = 0, build = 9;
  MChar text[32];
  EXPECT_EQ(QMCM_GetVersionInfo(&major, &minor, &build, text, sizeof(text)), QM_OK);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 2u);
  EXPECT_EQ(build, 0u);
  EXPECT_STREQ(text, "1.2.0.01302007");
  // Twelve bytes hold 11 characters and the terminator. The text is cut to fit and the call still
  // succeeds.
  EXPECT_EQ(QMCM_GetVersionInfo(MNull, MNull, MNull, text, 12), QM_OK);
  EXPECT_STREQ(text, "1.2.0.01302");
  EXPECT_EQ(QMCM_GetVersionInfo(MNull, MNull, MNull, MNull, 0), QM_OK);
}
