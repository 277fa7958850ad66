// Fuzzes the plug-in registry as the component manager reads it: the input
// is the registry file. Beyond memory safety it checks that the enumeration
// ends, that every component it gives is described alike by
// QMCM_GetComponentInfo, and that every category that names an identifier
// and describes it in full is enumerated (a malformed category before it
// must not hide it). No library is loaded.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <set>

#include "qmcm.h"
#include "qmini.h"

static void Check(bool ok) {
  if (!ok) abort();
}

static char g_path[64];

// A category name as the registry reads it: decimal digits, at most 2^32 - 1.
static bool ParseId(const char *s, MDWord *id) {
  uint64_t v = 0;
  if (*s == '\0') return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + (uint64_t)(*s - '0');
    if (v > 0xFFFFFFFFu) return false;
  }
  *id = (MDWord)v;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  if (!g_path[0]) snprintf(g_path, sizeof(g_path), "qm_registry_fuzz_%d.ini", static_cast<int>(getpid()));
  FILE *f = fopen(g_path, "wb");
  Check(f != nullptr);
  Check(fwrite(data, 1, size, f) == size && fclose(f) == 0);

  hQMCM mgr = MNull;
  Check(QMCM_Create(MNull, &mgr) == QM_OK);
  Check(QMCM_SetDynComponentRegPath(mgr, g_path) == QM_OK);
  std::set<MDWord> seen;
  MHandle e = MNull;
  Check(QMCM_EnumComponentStart(mgr, &e) == QM_OK);
  _tagComponentInfo info;
  int n = 0;
  while (QMCM_EnumComponentNext(mgr, e, &info) == QM_OK) {
    Check(++n <= 4096);
    _tagComponentInfo again;
    Check(QMCM_GetComponentInfo(mgr, info.dwID, &again) == QM_OK);
    Check(memcmp(&again, &info, sizeof(info)) == 0);
    seen.insert(info.dwID);
  }
  Check(QMCM_EnumComponentEnd(mgr, e) == QM_OK);

  // Every fully described identifier category is among them.
  MHandle ini = MIniStartS(g_path);
  if (ini) {
    char name[4096];
    MLong nameSize = sizeof(name);
    for (MBool ok = MIniFindFirstCategoryS(ini, name, &nameSize); ok;
         nameSize = sizeof(name), ok = MIniFindNextCategoryS(ini, name, &nameSize)) {
      MDWord id;
      if (!ParseId(name, &id)) continue;
      if (QMCM_GetComponentInfo(mgr, id, &info) == QM_OK) Check(seen.count(id) == 1);
    }
    MIniEndS(ini);
  }
  Check(QMCM_Destroy(mgr) == QM_OK);
  remove(g_path);
  return 0;
}
