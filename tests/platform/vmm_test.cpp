// The virtual memory manager: budget, swapping to files by priority, reload,
// counters, the notify retry and the storage folder.

// Folder listings on a 32-bit target need 64-bit inode numbers.
#define _FILE_OFFSET_BITS 64

#include <gtest/gtest.h>

#include <dirent.h>
#include <inttypes.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/vmm_internal.h"
#include "qmvmm.h"
#include "support/hostile_fs.h"

namespace {

// A fresh folder under the test binary folder, removed with its files.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = std::string(QM_TEST_BINARY_DIR) + "/vmm_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~TempFolder() {
    for (const std::string &f : Files()) unlink((path_ + "/" + f).c_str());
    rmdir(path_.c_str());
  }
  const std::string &path() const { return path_; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    DIR *d = opendir(path_.c_str());
    if (d == nullptr) return names;
    while (dirent *e = readdir(d)) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Sizes of the files in the folder, sorted.
  std::vector<long> Sizes() const {
    std::vector<long> sizes;
    for (const std::string &f : Files()) {
      struct stat st;
      if (stat((path_ + "/" + f).c_str(), &st) == 0) sizes.push_back(static_cast<long>(st.st_size));
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
  }

 private:
  std::string path_;
};

struct Vmm {
  MHandle h = MNull;
  Vmm() { EXPECT_EQ(VMM_Create(MNull, &h), QM_OK); }
  ~Vmm() { VMM_Destroy(h); }
  VMMInfo Info() const {
    VMMInfo info;
    memset(&info, 0xCC, sizeof(info));
    EXPECT_EQ(VMM_GetInfo(h, &info), QM_OK);
    return info;
  }
  void Counts(MDWord *read, MDWord *written) const {
    EXPECT_EQ(VMM_ReadWriteGetBytes(h, read, written), QM_OK);
  }
};

MHandle Alloc(const Vmm &v, MDWord size, MDWord priority) {
  MHandle b = MNull;
  EXPECT_EQ(VMM_Alloc(v.h, size, priority, &b), QM_OK);
  return b;
}

MByte *Lock(const Vmm &v, MHandle b) {
  MVoid *p = MNull;
  EXPECT_EQ(VMM_Lock(v.h, b, &p), QM_OK);
  return static_cast<MByte *>(p);
}

}  // namespace

TEST(Vmm, SwapsWithinTheBudgetWithExactCounters) {
  TempFolder dir;
  Vmm v;
  ASSERT_EQ(VMM_SetStoragePath(v.h, dir.path().c_str()), QM_OK);
  EXPECT_TRUE(dir.Files().empty());  // the probe file is gone
  ASSERT_EQ(VMM_SetMaxMem(v.h, 100), QM_OK);
  MHandle a = Alloc(v, 60, 0), b = Alloc(v, 60, 0);
  EXPECT_EQ(v.Info().dwMemUsed, 0u);  // nothing is allocated before the first lock

  MByte *pa = Lock(v, a);
  memset(pa, 'A', 60);
  ASSERT_EQ(VMM_Unlock(v.h, a, MTrue), QM_OK);

  // The second block needs room: the first goes to its file.
  MByte *pb = Lock(v, b);
  ASSERT_NE(pb, nullptr);
  memset(pb, 'B', 60);
  MDWord rd = 0, wr = 0;
  v.Counts(&rd, &wr);
  EXPECT_EQ(rd, 0u);
  EXPECT_EQ(wr, 60u);
  VMMInfo info = v.Info();
  EXPECT_EQ(info.dwMemUsed, 60u);
  EXPECT_EQ(info.dwDiskUsed, 60u);
  EXPECT_EQ(info.dwLockedMem, 60u);
  EXPECT_EQ(dir.Sizes(), std::vector<long>({60}));

  // While the second stays locked there is no room for the first.
  MVoid *p = MNull;
  EXPECT_EQ(VMM_Lock(v.h, a, &p), QM_ERR_NO_MEMORY);
  EXPECT_EQ(v.Info().dwMemUsed, 60u);

  // Unlocked, the second goes out and the first comes back whole.
  ASSERT_EQ(VMM_Unlock(v.h, b, MTrue), QM_OK);
  pa = Lock(v, a);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(pa[i], 'A');
  v.Counts(&rd, &wr);
  EXPECT_EQ(rd, 60u);
  EXPECT_EQ(wr, 120u);
  info = v.Info();
  EXPECT_EQ(info.dwMemUsed, 60u);
  EXPECT_EQ(info.dwDiskUsed, 120u);  // the first block's file is still a valid copy
  EXPECT_EQ(info.dwMaxMem, 100u);
  EXPECT_EQ(info.dwStorageSpace, 0x7FFFFFFFu);

  // Unchanged, the first needs no new write when it goes out again.
  ASSERT_EQ(VMM_Unlock(v.h, a, MFalse), QM_OK);
  pb = Lock(v, b);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(pb[i], 'B');
  v.Counts(&rd, &wr);
  EXPECT_EQ(rd, 120u);
  EXPECT_EQ(wr, 120u);

  // A changed unlock drops the file copy; the next swap writes it anew.
  ASSERT_EQ(VMM_Unlock(v.h, b, MTrue), QM_OK);
  EXPECT_EQ(v.Info().dwDiskUsed, 60u);
  EXPECT_EQ(dir.Sizes(), std::vector<long>({60}));
  Lock(v, a);
  v.Counts(&rd, &wr);
  EXPECT_EQ(rd, 180u);
  EXPECT_EQ(wr, 180u);

  ASSERT_EQ(VMM_ReadWriteReset(v.h), QM_OK);
  v.Counts(&rd, &wr);
  EXPECT_EQ(rd, 0u);
  EXPECT_EQ(wr, 0u);
  ASSERT_EQ(VMM_ReadWriteGetTotalBytes(v.h, &rd, &wr), QM_OK);
  EXPECT_EQ(rd, 180u);
  EXPECT_EQ(wr, 180u);

  // Free gives back the resident and on-disk bytes and removes the files.
  ASSERT_EQ(VMM_Free(v.h, a), QM_OK);
  ASSERT_EQ(VMM_Free(v.h, b), QM_OK);
  info = v.Info();
  EXPECT_EQ(info.dwMemUsed, 0u);
  EXPECT_EQ(info.dwDiskUsed, 0u);
  EXPECT_TRUE(dir.Files().empty());
}

TEST(Vmm, SwapsByPriorityAndNeverTouchesLockedBlocks) {
  TempFolder dir;
  Vmm v;
  ASSERT_EQ(VMM_SetStoragePath(v.h, dir.path().c_str()), QM_OK);
  // Distinct sizes tell the files apart. Lock order within a priority:
  // priority 0: 10, 15 (stays locked), 11; priority 1: 14; priority 3: 12, 13.
  struct Spec {
    MDWord size, priority;
    bool keepLocked;
  };
  const Spec specs[] = {{10, 0, false}, {15, 0, true}, {11, 0, false},
                        {14, 1, false}, {12, 3, false}, {13, 3, false}};
  for (const Spec &s : specs) {
    MHandle b = Alloc(v, s.size, s.priority);
    Lock(v, b);
    if (!s.keepLocked) {
      ASSERT_EQ(VMM_Unlock(v.h, b, MTrue), QM_OK);
    }
  }
  ASSERT_EQ(v.Info().dwMemUsed, 75u);

  // Each lower budget writes out exactly the next block in swap order:
  // priorities 0 to 2 oldest first, 3 and 4 newest first.
  struct Step {
    MDWord budget;
    std::vector<long> files;
  };
  const Step steps[] = {
      {74, {10}}, {63, {10, 11}}, {50, {10, 11, 14}}, {36, {10, 11, 13, 14}}, {15, {10, 11, 12, 13, 14}}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.budget);
    ASSERT_EQ(VMM_SetMaxMem(v.h, s.budget), QM_OK);
    EXPECT_EQ(dir.Sizes(), s.files);
  }
  // Only the locked block is left resident: no budget below it can be met,
  // and the budget stays as it was.
  EXPECT_EQ(VMM_SetMaxMem(v.h, 14), QM_ERR_NO_MEMORY);
  const VMMInfo info = v.Info();
  EXPECT_EQ(info.dwMaxMem, 15u);
  EXPECT_EQ(info.dwMemUsed, 15u);
  EXPECT_EQ(info.dwLockedMem, 15u);
  EXPECT_EQ(info.dwDiskUsed, 60u);
}

namespace {

struct NotifyState {
  MHandle vmm;
  MHandle unlockOnCall;
  MRESULT answer;
  int calls;
  MLong reason;
  MDWord bytes;
};

MRESULT OnNotify(MLong reason, MDWord bytes, MVoid *user) {
  NotifyState *s = static_cast<NotifyState *>(user);
  ++s->calls;
  s->reason = reason;
  s->bytes = bytes;
  if (s->unlockOnCall != MNull) VMM_Unlock(s->vmm, s->unlockOnCall, MFalse);
  return s->answer;
}

}  // namespace

TEST(Vmm, NotifyIsAskedOnceWhenOnlyLockedBlocksRemain) {
  struct Case {
    const char *name;
    bool callback;
    bool unlocks;
    MRESULT answer;
    MRESULT want;
  };
  const Case cases[] = {
      {"no callback", false, false, 0, QM_ERR_NO_MEMORY},
      {"callback frees room and retries", true, true, 0, QM_OK},
      {"callback retries without room", true, false, 0, QM_ERR_NO_MEMORY},
      {"callback's own code", true, false, 77, 77},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    Vmm v;
    ASSERT_EQ(VMM_SetStoragePath(v.h, dir.path().c_str()), QM_OK);
    ASSERT_EQ(VMM_SetMaxMem(v.h, 100), QM_OK);
    MHandle a = Alloc(v, 60, 0), b = Alloc(v, 60, 0);
    Lock(v, a);
    NotifyState state = {v.h, c.unlocks ? a : MNull, c.answer, 0, -1, 0};
    if (c.callback) {
      ASSERT_EQ(VMM_SetNotify(v.h, OnNotify, &state), QM_OK);
    }
    MVoid *p = MNull;
    EXPECT_EQ(VMM_Lock(v.h, b, &p), c.want);
    EXPECT_EQ(state.calls, c.callback ? 1 : 0);
    if (c.callback) {
      EXPECT_EQ(state.reason, 0);
      EXPECT_EQ(state.bytes, 20u);  // 60 resident, target 100 - 60
    }
    EXPECT_EQ(v.Info().dwMemUsed, 60u);
    EXPECT_EQ(dir.Sizes().size(), c.want == QM_OK ? 1u : 0u);
  }
}

TEST(Vmm, OverwritingLockNeverBringsBackOldData) {
  TempFolder dir;
  Vmm v;
  ASSERT_EQ(VMM_SetStoragePath(v.h, dir.path().c_str()), QM_OK);
  ASSERT_EQ(VMM_SetMaxMem(v.h, 100), QM_OK);
  MHandle a = Alloc(v, 60, 0), b = Alloc(v, 60, 0);
  memset(Lock(v, a), 'o', 60);
  ASSERT_EQ(VMM_Unlock(v.h, a, MTrue), QM_OK);
  Lock(v, b);  // a goes out holding "o"
  ASSERT_EQ(VMM_Unlock(v.h, b, MFalse), QM_OK);

  MVoid *p = MNull;
  ASSERT_EQ(VMM_Lock2(v.h, a, &p), QM_OK);  // b goes out; a is not read back
  memset(p, 'n', 60);
  EXPECT_EQ(v.Info().dwDiskUsed, 60u);  // only b's file: a's stale copy is gone
  // Even an unlock that reports no change must not let the stale copy win.
  ASSERT_EQ(VMM_Unlock(v.h, a, MFalse), QM_OK);
  Lock(v, b);  // a goes out again, written anew
  ASSERT_EQ(VMM_Unlock(v.h, b, MFalse), QM_OK);
  MByte *pa = Lock(v, a);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(pa[i], 'n');
}

TEST(Vmm, ChangedUnlockWithoutFileKeepsDiskCount) {
  TempFolder dir;
  Vmm v;
  ASSERT_EQ(VMM_SetStoragePath(v.h, dir.path().c_str()), QM_OK);
  MHandle a = Alloc(v, 60, 2);
  MByte *pa = Lock(v, a);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(pa[i], 0);  // a new block reads as zeros
  ASSERT_EQ(VMM_Unlock(v.h, a, MTrue), QM_OK);
  EXPECT_EQ(v.Info().dwDiskUsed, 0u);
}

TEST(Vmm, TwoManagersShareAFolderWithoutSharingFiles) {
  TempFolder dir;
  Vmm v1, v2;
  ASSERT_EQ(VMM_SetStoragePath(v1.h, dir.path().c_str()), QM_OK);
  ASSERT_EQ(VMM_SetStoragePath(v2.h, dir.path().c_str()), QM_OK);
  ASSERT_EQ(VMM_SetMaxMem(v1.h, 64), QM_OK);
  ASSERT_EQ(VMM_SetMaxMem(v2.h, 64), QM_OK);
  MHandle a1 = Alloc(v1, 64, 0), b1 = Alloc(v1, 64, 0);
  MHandle a2 = Alloc(v2, 64, 0), b2 = Alloc(v2, 64, 0);
  memset(Lock(v1, a1), '1', 64);
  memset(Lock(v2, a2), '2', 64);
  ASSERT_EQ(VMM_Unlock(v1.h, a1, MTrue), QM_OK);
  ASSERT_EQ(VMM_Unlock(v2.h, a2, MTrue), QM_OK);
  Lock(v1, b1);  // both first blocks go out into the same folder
  Lock(v2, b2);
  EXPECT_EQ(dir.Files().size(), 2u);
  ASSERT_EQ(VMM_Unlock(v1.h, b1, MFalse), QM_OK);
  ASSERT_EQ(VMM_Unlock(v2.h, b2, MFalse), QM_OK);
  MByte *p1 = Lock(v1, a1);
  MByte *p2 = Lock(v2, a2);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(p1[i], '1');
    ASSERT_EQ(p2[i], '2');
  }
}

TEST(Vmm, AFileAlreadyAtTheNextNameIsLeftAlone) {
  TempFolder dir;
  Vmm v;
  ASSERT_EQ(VMM_SetStoragePath(v.h, dir.path().c_str()), QM_OK);
  ASSERT_EQ(VMM_SetMaxMem(v.h, 16), QM_OK);
  const qmvmm::VMMContext *ctx = static_cast<const qmvmm::VMMContext *>(v.h);
  char name[64];
  snprintf(name, sizeof(name), "/vmm_%u_%" PRIxPTR "_%u.tmp", static_cast<unsigned>(getpid()),
           reinterpret_cast<uintptr_t>(ctx), static_cast<unsigned>(ctx->dwFileIndex));
  const std::string stale = dir.path() + name;
  FILE *f = fopen(stale.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("stale", f);
  fclose(f);
  MHandle a = Alloc(v, 16, 0), b = Alloc(v, 16, 0);
  memset(Lock(v, a), 'a', 16);
  ASSERT_EQ(VMM_Unlock(v.h, a, MTrue), QM_OK);
  Lock(v, b);  // a goes out, into a file of its own
  EXPECT_EQ(dir.Sizes(), std::vector<long>({5, 16}));
  ASSERT_EQ(VMM_Unlock(v.h, b, MFalse), QM_OK);
  MByte *pa = Lock(v, a);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(pa[i], 'a');
}

TEST(Vmm, StoragePath) {
  TempFolder dir;
  {
    Vmm v;
    EXPECT_FALSE(VMM_IsSetStorageSpace(v.h));
    const std::string slashed = dir.path() + "/";
    ASSERT_EQ(VMM_SetStoragePath(v.h, slashed.c_str()), QM_OK);
    EXPECT_TRUE(VMM_IsSetStorageSpace(v.h));
    const qmvmm::VMMContext *ctx = static_cast<const qmvmm::VMMContext *>(v.h);
    EXPECT_EQ(std::string(ctx->pszStoragePath), dir.path());
    EXPECT_EQ(VMM_SetStoragePath(v.h, dir.path().c_str()), QM_ERR_STATE);
    // A swapped block's file lies in the folder itself.
    ASSERT_EQ(VMM_SetMaxMem(v.h, 8), QM_OK);
    MHandle a = Alloc(v, 8, 0), b = Alloc(v, 8, 0);
    Lock(v, a);
    VMM_Unlock(v.h, a, MTrue);
    Lock(v, b);
    ASSERT_EQ(dir.Files().size(), 1u);
    EXPECT_EQ(std::string(static_cast<const qmvmm::VMMBlock *>(a)->pszFile),
              dir.path() + "/" + dir.Files()[0]);
  }
  EXPECT_TRUE(dir.Files().empty());  // destroy deletes the swap files

  // A folder under a regular file cannot hold files: 0x1008, and no path is
  // left set, so a working folder can follow.
  const std::string file = dir.path() + "/plain";
  FILE *f = fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  Vmm v;
  EXPECT_EQ(VMM_SetStoragePath(v.h, (file + "/sub").c_str()), QM_ERR_OPEN);
  EXPECT_FALSE(VMM_IsSetStorageSpace(v.h));
  EXPECT_EQ(VMM_SetStoragePath(v.h, ""), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_SetStoragePath(v.h, MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_SetStoragePath(v.h, dir.path().c_str()), QM_OK);
  unlink(file.c_str());
}

TEST(Vmm, BudgetChecks) {
  Vmm v;
  MHandle b = MNull;
  ASSERT_EQ(VMM_SetMaxMem(v.h, 100), QM_OK);
  EXPECT_EQ(VMM_Alloc(v.h, 101, 0, &b), QM_ERR_NO_MEMORY);
  // Budget plus storage space is computed without wrapping.
  ASSERT_EQ(VMM_SetStorageSpace(v.h, 0xFFFFFFF0u), QM_OK);
  EXPECT_EQ(VMM_Alloc(v.h, 100, 0, &b), QM_OK);
  ASSERT_EQ(VMM_SetStorageSpace(v.h, 0), QM_OK);
  MHandle c = Alloc(v, 60, 4);
  Lock(v, b);
  // Without a storage path, a lock that needs room fails.
  MVoid *p = MNull;
  EXPECT_EQ(VMM_Lock(v.h, c, &p), QM_ERR_NO_MEMORY);
  EXPECT_EQ(VMM_Alloc(v.h, 1, 0, &b), QM_ERR_NO_MEMORY);  // 100 resident, no space left

  // Bad arguments.
  EXPECT_EQ(VMM_Create(MNull, MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_Alloc(v.h, 0, 0, &b), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_Alloc(v.h, 1, 5, &b), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_Alloc(MNull, 1, 0, &b), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_Lock(v.h, MNull, &p), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_Lock(v.h, c, MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_Unlock(MNull, c, MFalse), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_SetPriority(v.h, c, 5), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_GetInfo(v.h, MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_SetMaxMem(MNull, 1), QM_ERR_BAD_ARG);
  EXPECT_EQ(VMM_ReadWriteReset(MNull), QM_ERR_BAD_ARG);
  VMM_Destroy(MNull);
}

TEST(Vmm, PriorityChangeMovesTheBlockBetweenLists) {
  Vmm v;
  MHandle a = Alloc(v, 8, 0), b = Alloc(v, 8, 0), c = Alloc(v, 8, 0);
  ASSERT_EQ(VMM_SetPriority(v.h, b, 3), QM_OK);
  ASSERT_EQ(VMM_SetPriority(v.h, b, 3), QM_OK);
  const qmvmm::VMMContext *ctx = static_cast<const qmvmm::VMMContext *>(v.h);
  EXPECT_EQ(ctx->pLists[0], a);
  EXPECT_EQ(static_cast<const qmvmm::VMMBlock *>(a)->pNext, c);
  EXPECT_EQ(ctx->pLists[3], b);
  ASSERT_EQ(VMM_Free(v.h, b), QM_OK);
  EXPECT_EQ(ctx->pLists[3], nullptr);
  EXPECT_EQ(ctx->pTails[3], nullptr);
  EXPECT_EQ(ctx->pTails[0], c);
  Lock(v, c);
  EXPECT_EQ(v.Info().dwLockedMem, 8u);
}

// A swap file that cannot be created is 0x1008, a write that fails 0x1007:
// the folder removed, replaced by a file or made read-only after the path
// was set, or a file-size limit that stops the write. Each case runs in a
// child (the read-only one as an unprivileged user); the child's status is
// the code of the lock that has to swap.
TEST(Vmm, SwapFileFailuresKeepTheirCodes) {
  struct Case {
    const char *what;
    bool unprivileged;
    void (*damage)(const std::string &folder);
    MRESULT rc;
  } cases[] = {
      {"folder removed", false, [](const std::string &d) { rmdir(d.c_str()); }, QM_ERR_OPEN},
      {"folder replaced by a file", false,
       [](const std::string &d) {
         rmdir(d.c_str());
         FILE *f = fopen(d.c_str(), "wb");
         if (f) fclose(f);
       },
       QM_ERR_OPEN},
      {"folder made read-only", true, [](const std::string &d) { chmod(d.c_str(), 0555); }, QM_ERR_OPEN},
      {"write past the file-size limit", false,
       [](const std::string &) {
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit lim;
         lim.rlim_cur = lim.rlim_max = 8;
         setrlimit(RLIMIT_FSIZE, &lim);
       },
       QM_ERR_WRITE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string folder = dir.path() + "/swap";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    auto run = [&] {
      MHandle h = MNull, a = MNull, b = MNull;
      MVoid *p = MNull;
      if (VMM_Create(MNull, &h) != QM_OK || VMM_SetStoragePath(h, folder.c_str()) != QM_OK ||
          VMM_SetMaxMem(h, 16) != QM_OK || VMM_Alloc(h, 16, 0, &a) != QM_OK || VMM_Alloc(h, 16, 0, &b) != QM_OK ||
          VMM_Lock(h, a, &p) != QM_OK || VMM_Unlock(h, a, MTrue) != QM_OK)
        return 100;
      c.damage(folder);
      const MRESULT rc = VMM_Lock(h, b, &p);
      return rc == QM_ERR_OPEN ? 8 : rc == QM_ERR_WRITE ? 7 : rc == QM_OK ? 0 : 99;
    };
    const int want = c.rc == QM_ERR_OPEN ? 8 : 7;
    if (!c.unprivileged) {
      EXPECT_EQ(hostilefs::RunInChild(run), want);
    } else {
      unsigned uid, gid;
      std::string skip;
      int status = -1;
      if (!hostilefs::UnprivilegedIds(&uid, &gid, &skip)) {
        printf("skipped: %s: %s\n", c.what, skip.c_str());
        continue;
      }
      ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
      ASSERT_EQ(chown(folder.c_str(), uid, gid), 0);
      ASSERT_TRUE(hostilefs::RunUnprivileged(run, &status, &skip));
      EXPECT_EQ(status, want);
      chmod(folder.c_str(), 0700);
    }
    unlink(folder.c_str());
    rmdir(folder.c_str());
  }
}
