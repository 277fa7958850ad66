// The plug-in manager: descriptions and enumeration from the INI registry,
// loading plug-in libraries on a miss, and closing them with the manager.
// The fixture libraries are built from tests/platform/plugins/*.c.
#define _FILE_OFFSET_BITS 64

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/plugin_mgr.h"
#include "qmcm.h"
#include "support/hostile_fs.h"
#include "qmmem.h"
#include "support/cm_enumerate.h"
#include "support/heap_probe.h"

namespace {

const char kRegisterLib[] = QM_FIXTURE_PLUGIN_REGISTER;
const char kEmptyLib[] = QM_FIXTURE_PLUGIN_EMPTY;
const char kNoEntryLib[] = QM_FIXTURE_PLUGIN_NOENTRY;

const MDWord kFirst = 0x81005001u;   // registered by the register fixture
const MDWord kSecond = 0x81005002u;  // also registered by it
const MDWord kNotInLib = 0x81005009u;  // named for the register fixture, not registered by it

bool IsLoaded(const char *path) {
  void *h = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

int Registrations() {
  void *h = dlopen(kRegisterLib, RTLD_LAZY | RTLD_NOLOAD);
  if (h == nullptr) return -1;
  int (*count)(void) = reinterpret_cast<int (*)(void)>(dlsym(h, "qm_fixture_registrations"));
  const int n = count != nullptr ? count() : -1;
  dlclose(h);
  return n;
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A folder for registry files, removed afterwards.
class Folder {
 public:
  Folder() {
    std::string pattern = std::string(QM_TEST_BINARY_DIR) + "/plugin_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~Folder() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) remove(it->c_str());
    rmdir(path_.c_str());
  }
  std::string Write(const std::string &name, const std::string &text) {
    const std::string p = path_ + "/" + name;
    FILE *f = fopen(p.c_str(), "wb");
    if (f != nullptr) {
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
    }
    made_.push_back(p);
    return p;
  }
  std::string Dir(const std::string &name) {
    const std::string p = path_ + "/" + name;
    mkdir(p.c_str(), 0700);
    made_.push_back(p);
    return p;
  }
  void Forget(const std::string &p) { made_.push_back(p); }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> made_;
};

std::string Category(MDWord id, MDWord main, MDWord sub, const char *priority, const std::string &path) {
  std::string s = "[" + std::to_string(id) + "]\r\n";
  s += "MAIN_TYPE=" + std::to_string(main) + "\r\n";
  s += "SUB_TYPE=" + std::to_string(sub) + "\r\n";
  if (priority != nullptr) s += std::string("PRIORITY=") + priority + "\r\n";
  if (!path.empty()) s += "path=" + path + "\r\n";
  return s;
}

// The registry most tests use: components in three fixture libraries, one
// whose library is missing, one with a relative path, one without a priority
// (which the enumeration passes over) and one without a path.
std::string StandardRegistry() {
  std::string s = "# plug-in registry\r\n";
  s += Category(kFirst, 0x1000000, 2, "7", kRegisterLib);
  s += Category(7, 0x2000000, 3, "1", kEmptyLib);
  s += Category(kNotInLib, 0x1000000, 4, "2", kRegisterLib);
  s += Category(0x81005003u, 0x1000000, 8, "3", kNoEntryLib);
  s += Category(0x81005004u, 0x1000000, 8, "3", "/nonexistent/libqm_missing.so");
  s += Category(0x81005005u, 0x1000000, 8, "3", "libqm_fixture_plugin_register.so");
  s += Category(0x81005006u, 0x2000000, 2, nullptr, "");
  s += Category(0x81005007u, 0x2000000, 2, "3", "");
  return s;
}

struct Manager {
  hQMCM h = MNull;
  explicit Manager(const std::string &registry = std::string()) {
    EXPECT_EQ(QMCM_Create(MNull, &h), QM_OK);
    if (!registry.empty()) {
      EXPECT_EQ(QMCM_SetDynComponentRegPath(h, registry.c_str()), QM_OK);
    }
  }
  ~Manager() { Destroy(); }
  void Destroy() {
    if (h != MNull) {
      EXPECT_EQ(QMCM_Destroy(h), QM_OK);
    }
    h = MNull;
  }
};

using qmtest::EnumerateComponents;

MRESULT MakeNothing(hQMCM, MVoid **out) {
  *out = MNull;
  return QM_OK;
}

}  // namespace

TEST(PlugIns, FixturesAreNotLoadedBeforehand) {
  EXPECT_FALSE(IsLoaded(kRegisterLib));
  EXPECT_FALSE(IsLoaded(kEmptyLib));
  EXPECT_FALSE(IsLoaded(kNoEntryLib));
}

TEST(PlugIns, LoadsTheNamedLibraryOnceAndClosesItWithTheManager) {
  Folder dir;
  const std::string reg = dir.Write("reg.ini", StandardRegistry());
  Manager m(reg);
  MVoid *obj = MNull;
  ASSERT_EQ(QMCM_CreateComponent(m.h, kFirst, &obj), QM_OK);
  EXPECT_NE(obj, nullptr);
  EXPECT_TRUE(IsLoaded(kRegisterLib));
  EXPECT_EQ(Registrations(), 1);

  // The library registered its second component too: found without a load.
  _tagComponentInfo info;
  ASSERT_EQ(QMCM_GetComponentInfo(m.h, kSecond, &info), QM_OK);
  EXPECT_EQ(info.dwMainType, 0x2000000u);
  EXPECT_EQ(info.dwPriority, 9u);
  ASSERT_EQ(QMCM_CreateComponent(m.h, kSecond, &obj), QM_OK);

  // An identifier the registry names for the library but the library does
  // not register: 1 however often it is asked, without opening it again.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(QMCM_CreateComponent(m.h, kNotInLib, &obj), QM_ERR_FAILED);
  EXPECT_EQ(Registrations(), 1);

  m.Destroy();
  EXPECT_FALSE(IsLoaded(kRegisterLib));
}

TEST(PlugIns, LibrariesThatProvideNothing) {
  Folder dir;
  const std::string reg = dir.Write("reg.ini", StandardRegistry());
  Manager m(reg);
  MVoid *obj = MNull;
  struct Case {
    const char *name;
    MDWord id;
  };
  const Case cases[] = {
      {"entry point registers nothing", 7},
      {"no entry point", 0x81005003u},
      {"library file missing", 0x81005004u},
      {"relative path", 0x81005005u},
      {"no registry category", 0x81005100u},
      {"category without path", 0x81005007u},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QMCM_CreateComponent(m.h, c.id, &obj), QM_ERR_FAILED);
  }
  // A library with an entry point stays open; one without is closed at once.
  EXPECT_TRUE(IsLoaded(kEmptyLib));
  EXPECT_FALSE(IsLoaded(kNoEntryLib));
  EXPECT_FALSE(IsLoaded(kRegisterLib));  // never opened through a relative name
  // The manager stays usable.
  ASSERT_EQ(QMCM_RegisterEx(m.h, 0x81007000u, 0x1000000, 2, 1, MakeNothing), QM_OK);
  EXPECT_EQ(QMCM_CreateComponent(m.h, 0x81007000u, &obj), QM_OK);
  m.Destroy();
  EXPECT_FALSE(IsLoaded(kEmptyLib));
}

TEST(PlugIns, EnumeratesRegisteredThenRegistryOnlyComponents) {
  Folder dir;
  const std::string reg = dir.Write("reg.ini", StandardRegistry());
  Manager m(reg);
  ASSERT_EQ(QMCM_RegisterEx(m.h, kNotInLib, 0x1000000, 4, 50, MakeNothing), QM_OK);
  ASSERT_EQ(QMCM_RegisterEx(m.h, 3, 0x1000000, 2, 1, MakeNothing), QM_OK);
  MRESULT last = QM_OK;
  const std::vector<_tagComponentInfo> seen = EnumerateComponents(m.h, &last);
  // Registered first in ascending order; then the registry in file order,
  // skipping what is registered and the category without a priority.
  const MDWord want[] = {3, QMCM_COMPONENT_PLUGIN_MGR, kNotInLib, kFirst, 7, 0x81005003u, 0x81005004u,
                         0x81005005u, 0x81005007u};
  ASSERT_EQ(seen.size(), sizeof(want) / sizeof(want[0]));
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].dwID, want[i]) << i;
  EXPECT_EQ(last, QM_ERR_FAILED);
  EXPECT_EQ(seen[1].dwMainType, 0x120u);
  EXPECT_EQ(seen[1].dwSubType, 0x110u);
  EXPECT_EQ(seen[1].dwPriority, 3u);
  EXPECT_EQ(seen[2].dwPriority, 50u);  // the registration, not the registry
  EXPECT_EQ(seen[3].dwMainType, 0x1000000u);
  EXPECT_EQ(seen[3].dwSubType, 2u);
  EXPECT_EQ(seen[3].dwPriority, 7u);
  EXPECT_EQ(seen[4].dwSubType, 3u);
  // Describing and enumerating loads nothing.
  EXPECT_FALSE(IsLoaded(kRegisterLib));
  EXPECT_FALSE(IsLoaded(kEmptyLib));

  _tagComponentInfo info;
  ASSERT_EQ(QMCM_GetComponentInfo(m.h, kFirst, &info), QM_OK);
  EXPECT_EQ(info.dwID, kFirst);
  EXPECT_EQ(info.dwPriority, 7u);
  memset(&info, 0xAB, sizeof(info));
  EXPECT_EQ(QMCM_GetComponentInfo(m.h, 0x81005006u, &info), QM_ERR_FAILED);
  EXPECT_EQ(info.dwID, 0xABABABABu);  // untouched on failure
}

// One malformed category (a name that is no identifier, one too long for
// the name buffer, one above 2^32 - 1, a missing key) is passed over; the
// components before and after it are enumerated.
TEST(PlugIns, MalformedCategoriesDoNotHideTheRest) {
  const std::string cases[] = {
      "[abc]\r\nMAIN_TYPE=1\r\nSUB_TYPE=1\r\nPRIORITY=1\r\n",
      "[-5]\r\nMAIN_TYPE=1\r\nSUB_TYPE=1\r\nPRIORITY=1\r\n",
      "[4294967296]\r\nMAIN_TYPE=1\r\nSUB_TYPE=1\r\nPRIORITY=1\r\n",
      "[123456789012345678901234567890]\r\nMAIN_TYPE=1\r\nSUB_TYPE=1\r\nPRIORITY=1\r\n",
      "[plug-in settings for a host with a long name]\r\ncolour=blue\r\n",
      Category(0x81005010u, 1, 2, nullptr, ""),
      "[2164281360]\r\nMAIN_TYPE=1\r\nPRIORITY=1\r\n",  // 0x81005010 without SUB_TYPE
      "[12 34]\r\nMAIN_TYPE=1\r\nSUB_TYPE=1\r\nPRIORITY=1\r\n",
  };
  for (const std::string &bad : cases) {
    SCOPED_TRACE(bad);
    Folder dir;
    const std::string reg =
        dir.Write("reg.ini", Category(0x81005011u, 1, 2, "3", "") + bad + bad + Category(0x81005012u, 4, 5, "6", ""));
    Manager m(reg);
    MRESULT last = QM_OK;
    const std::vector<_tagComponentInfo> seen = EnumerateComponents(m.h, &last);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].dwID, 0x81005011u);
    EXPECT_EQ(seen[2].dwID, 0x81005012u);
    EXPECT_EQ(seen[2].dwPriority, 6u);
    EXPECT_EQ(last, QM_ERR_FAILED);
  }
}

// A FIFO at the registry path counts as no registry: nothing waits for a
// writer (the child is stopped after 10 s if it does).
TEST(PlugIns, AFifoRegistryIsNoRegistry) {
  Folder dir;
  const std::string fifo = dir.path() + "/reg.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dir.Forget(fifo);
  EXPECT_EQ(hostilefs::RunInChild([&] {
              alarm(10);
              hQMCM h = MNull;
              if (QMCM_Create(MNull, &h) != QM_OK || QMCM_SetDynComponentRegPath(h, fifo.c_str()) != QM_OK) return 1;
              MVoid *obj = MNull;
              const MRESULT created = QMCM_CreateComponent(h, kFirst, &obj);
              _tagComponentInfo info;
              const MRESULT described = QMCM_GetComponentInfo(h, kFirst, &info);
              QMCM_Destroy(h);
              return created == QM_ERR_FAILED && described == QM_ERR_FAILED ? 0 : 2;
            }),
            0);
}

// A library path that names a FIFO, a folder or a device is no library: the
// load fails at once instead of waiting for a writer.
TEST(PlugIns, SpecialFilesAreNoLibraries) {
  Folder dir;
  const std::string fifo = dir.path() + "/libqm_fifo.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dir.Forget(fifo);
  for (const std::string &lib : {fifo, dir.path(), std::string("/dev/zero")}) {
    SCOPED_TRACE(lib);
    const std::string reg = dir.Write("reg.ini", Category(kFirst, 0x1000000, 2, "7", lib));
    EXPECT_EQ(hostilefs::RunInChild([&] {
                alarm(10);
                Manager m(reg);
                MVoid *obj = MNull;
                return QMCM_CreateComponent(m.h, kFirst, &obj) == QM_ERR_FAILED ? 0 : 1;
              }),
              0);
  }
}

TEST(PlugIns, WithoutARegistryTheEnumerationEndsWithFive) {
  Folder dir;
  const std::string missing = dir.path() + "/absent.ini";
  struct Case {
    const char *name;
    std::string path;
  };
  const Case cases[] = {{"no path", ""}, {"missing file", missing}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Manager m(c.path);
    MRESULT last = QM_OK;
    const std::vector<_tagComponentInfo> seen = EnumerateComponents(m.h, &last);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dwID, QMCM_COMPONENT_PLUGIN_MGR);
    EXPECT_EQ(last, QM_ERR_STATE);
    MVoid *obj = MNull;
    EXPECT_EQ(QMCM_CreateComponent(m.h, kFirst, &obj), QM_ERR_FAILED);
  }
  // Reading the registry never creates it.
  EXPECT_FALSE(Exists(missing));
}

TEST(PlugIns, RegistryPathIsReadOnceAndOnlyWhenItFits) {
  Folder dir;
  // A path of 300 characters to a real registry: stored, but not used.
  std::string rel;
  while (300 - (dir.path().size() + 1 + rel.size()) > 200) {
    rel += (rel.empty() ? "" : "/") + std::string(100, 'd');
    dir.Dir(rel);
  }
  const std::string base = dir.path() + "/" + rel;
  const std::string longPath = base + "/" + std::string(300 - base.size() - 1 - 4, 'r') + ".ini";
  ASSERT_EQ(longPath.size(), 300u);
  dir.Forget(longPath);
  {
    FILE *f = fopen(longPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string text = StandardRegistry();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  {
    Manager m(longPath);
    MChar stored[301];
    ASSERT_EQ(QMCM_GetGlobalData(m.h, QMCM_GLOBAL_PLUGIN_REGISTRY, stored, sizeof(stored)), QM_OK);
    EXPECT_EQ(std::string(stored), longPath);
    _tagComponentInfo info;
    EXPECT_EQ(QMCM_GetComponentInfo(m.h, kFirst, &info), QM_ERR_FAILED);
    // The plug-in manager exists now, without a registry: a path set later
    // has no effect on it.
    const std::string reg = dir.Write("reg.ini", StandardRegistry());
    ASSERT_EQ(QMCM_SetDynComponentRegPath(m.h, reg.c_str()), QM_OK);
    EXPECT_EQ(QMCM_GetComponentInfo(m.h, kFirst, &info), QM_ERR_FAILED);
  }
}

TEST(PlugIns, ARegistryThatDoesNotParseIsRetriedAtTheNextNeed) {
  Folder dir;
  // A key line before the first category does not parse.
  const std::string reg = dir.Write("reg.ini", "MAIN_TYPE=1\r\n" + StandardRegistry());
  Manager m(reg);
  _tagComponentInfo info;
  EXPECT_EQ(QMCM_GetComponentInfo(m.h, kFirst, &info), QM_ERR_FAILED);
  dir.Write("reg.ini", StandardRegistry());
  EXPECT_EQ(QMCM_GetComponentInfo(m.h, kFirst, &info), QM_OK);
}

TEST(PlugIns, PlugInManagerLivesOnTheComponentHeap) {
  Folder dir;
  const std::string reg = dir.Write("reg.ini", StandardRegistry());
  std::vector<MByte> block(64 * 1024);
  MHandle heap = MMemMgrCreate(block.data(), static_cast<MLong>(block.size()));
  ASSERT_NE(heap, nullptr);
  auto largest = [&]() { return qmtest::LargestHeapBlock(heap, static_cast<MDWord>(block.size())); };
  const MDWord before = largest();
  {
    Manager m(reg);
    ASSERT_EQ(QMCM_SetGlobalData(m.h, QMCM_GLOBAL_MEMORY_HANDLE, &heap, sizeof(heap)), QM_OK);
    MVoid *obj = MNull;
    ASSERT_EQ(QMCM_CreateComponent(m.h, kFirst, &obj), QM_OK);
    EXPECT_LT(largest(), before);  // the plug-in manager and its library list
    // Destruction releases the global data first; the plug-in manager still
    // goes back to the heap it came from.
  }
  EXPECT_EQ(largest(), before);
  EXPECT_FALSE(IsLoaded(kRegisterLib));
  MMemMgrDestroy(heap);
}

TEST(PlugInManager, OperationTable) {
  Folder dir;
  // Category names of growing length are all enumerated.
  std::string text = Category(7, 1, 2, "3", kRegisterLib) + Category(0x81001202u, 0x1000000, 2, "4", kRegisterLib) +
                     Category(0xFFFFFFFFu, 5, 6, "7", kRegisterLib);
  const std::string reg = dir.Write("reg.ini", text);
  hQMCM mgr = MNull;
  ASSERT_EQ(QMCM_Create(MNull, &mgr), QM_OK);
  MVoid *obj = MNull;
  ASSERT_EQ(MPlugInMgr_Create(mgr, &obj), QM_OK);
  MPlugInMgr *pm = static_cast<MPlugInMgr *>(obj);
  const MPlugInMgrVtbl *ops = pm->pVtbl;
  EXPECT_EQ(ops->Init(MNull, MNull), QM_ERR_BAD_ARG);
  ASSERT_EQ(ops->Init(pm, reg.c_str()), QM_OK);

  MDWord id = 0;
  EXPECT_EQ(ops->GetTypeID(pm, &id), QM_OK);
  EXPECT_EQ(id, QMCM_COMPONENT_PLUGIN_MGR);
  EXPECT_EQ(ops->GetTypeID(pm, MNull), QM_ERR_BAD_ARG);

  MDWord major = 0, minor = 9, build = 9;
  MChar text9[9], text5[5];
  EXPECT_EQ(ops->GetVersionInfo(pm, &major, &minor, &build, text9, 9), QM_OK);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(build, 0u);
  EXPECT_STREQ(text9, "05072006");
  EXPECT_EQ(ops->GetVersionInfo(pm, MNull, MNull, MNull, text5, 5), QM_OK);
  EXPECT_STREQ(text5, "0507");

  std::vector<MDWord> ids;
  MHandle e = MNull;
  ASSERT_EQ(ops->EnumComponentStart(pm, &e), QM_OK);
  _tagComponentInfo info;
  MRESULT rc;
  while ((rc = ops->EnumComponentNext(pm, e, &info)) == QM_OK && ids.size() < 10) ids.push_back(info.dwID);
  EXPECT_EQ(rc, QM_ERR_FAILED);
  EXPECT_EQ(ops->EnumComponentEnd(pm, e), QM_OK);
  EXPECT_EQ(ids, std::vector<MDWord>({7, 0x81001202u, 0xFFFFFFFFu}));

  // Identifiers of 2^31 and above are read back whole.
  ASSERT_EQ(ops->GetComponentInfo(pm, 0x81001202u, &info), QM_OK);
  EXPECT_EQ(info.dwID, 0x81001202u);
  EXPECT_EQ(info.dwMainType, 0x1000000u);
  EXPECT_EQ(info.dwPriority, 4u);
  EXPECT_EQ(ops->GetComponentInfo(pm, 8, &info), QM_ERR_FAILED);
  EXPECT_EQ(ops->LoadPlugIn(MNull, 7), QM_ERR_BAD_ARG);
  EXPECT_EQ(ops->Destroy(pm), QM_OK);

  // Without a registry every query and load answers 1.
  ASSERT_EQ(MPlugInMgr_Create(mgr, &obj), QM_OK);
  pm = static_cast<MPlugInMgr *>(obj);
  ASSERT_EQ(pm->pVtbl->Init(pm, MNull), QM_OK);
  EXPECT_EQ(pm->pVtbl->GetComponentInfo(pm, 7, &info), QM_ERR_FAILED);
  EXPECT_EQ(pm->pVtbl->EnumComponentStart(pm, &e), QM_ERR_FAILED);
  EXPECT_EQ(pm->pVtbl->LoadPlugIn(pm, 7), QM_ERR_FAILED);
  EXPECT_EQ(pm->pVtbl->Destroy(pm), QM_OK);
  EXPECT_EQ(MPlugInMgr_Create(MNull, &obj), QM_ERR_BAD_ARG);
  EXPECT_EQ(QMCM_Destroy(mgr), QM_OK);
  EXPECT_FALSE(IsLoaded(kRegisterLib));
}
