// The plug-in manager object and its registry queries. The registry is an INI
// file with one category per component, named by the identifier in unsigned
// decimal, holding the integer keys "MAIN_TYPE", "SUB_TYPE" and "PRIORITY"
// and the string key "path". The registry is only ever read: a missing file
// is an empty registry, never created.
#include "platform/plugin_mgr.h"

#include <string.h>

#include "platform/cm_internal.h"
#include "qdkkit.h"
#include "qmini.h"
#include "qmmem.h"
#include "qmstream.h"

namespace {

// Room for a category name: an identifier has at most 10 digits.
const MLong kNameBufferSize = 16;
// Room for any category name an INI line can hold.
const MLong kLongestCategory = 2048;
const MChar kVersionDate[] = "05072006";

// An enumeration of the registry's categories.
struct MPlugInEnum {
  MChar szName[kNameBufferSize];  // the current category; empty when too long to be an identifier
  MBool bEnd;                     // no category left
};

// Moves the enumeration to the registry's first or next category.
MVoid Advance(MHandle registry, MPlugInEnum *e, bool first) {
  MChar name[kLongestCategory];
  MLong size = kLongestCategory;
  const MBool got = first ? MIniFindFirstCategoryS(registry, name, &size) : MIniFindNextCategoryS(registry, name, &size);
  e->bEnd = got == 1 ? 0 : 1;
  e->szName[0] = '\0';
  if (got == 1 && size <= kNameBufferSize) memcpy(e->szName, name, static_cast<size_t>(size));
}

MVoid FormatID(MDWord id, MChar out[kNameBufferSize]) {
  QDK_U2Str(id, out, static_cast<MDWord>(kNameBufferSize));
}

// A category name as an identifier: only decimal digits, at most 2^32 - 1.
bool ParseID(const MChar *s, MDWord *id) {
  MUInt64 v = 0;
  if (*s == '\0') return false;
  for (; *s != '\0'; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + static_cast<MUInt64>(*s - '0');
    if (v > 0xFFFFFFFFu) return false;
  }
  *id = static_cast<MDWord>(v);
  return true;
}

bool ReadInteger(MHandle registry, const MChar *category, const MChar *key, MDWord *value) {
  MLong v = 0;
  MIniParam p;
  p.pszCategory = category;
  p.pszKey = key;
  p.pValue = &v;
  p.dwType = 1;
  p.dwSize = sizeof(v);
  if (MIniReadS(registry, &p) != 1) return false;
  *value = static_cast<MDWord>(v);
  return true;
}

MRESULT Init(MPlugInMgr *m, const MChar *path) {
  if (m == MNull) return QM_ERR_BAD_ARG;
  if (m->pLibraries != MNull) return QM_ERR_STATE;
  MHandle registry = MNull;
  // MIniStartS creates a file that does not exist; the registry must not
  // appear on disk because a host named a path, so a missing file is simply
  // an empty registry.
  if (path != MNull && MStreamFileExistsS(path)) {
    registry = MIniStartS(path);
    if (registry == MNull) return QM_ERR_FAILED;
  }
  const MRESULT rc = QDK_DArrayCreate(sizeof(MHandle), m->hMemoryMgr, &m->pLibraries);
  if (rc != QM_OK) {
    if (registry != MNull) MIniEndS(registry);
    m->pLibraries = MNull;
    return rc;
  }
  m->hRegistry = registry;
  return QM_OK;
}

MRESULT Destroy(MPlugInMgr *m) {
  if (m == MNull) return QM_ERR_BAD_ARG;
  if (m->hRegistry != MNull) MIniEndS(m->hRegistry);
  qmplugin::CloseLibraries(m);
  if (m->pLibraries != MNull) QDK_DArrayDestroy(m->pLibraries);
  MMemFree(m->hMemoryMgr, m);
  return QM_OK;
}

MRESULT GetTypeID(MPlugInMgr *m, MDWord *id) {
  if (m == MNull || id == MNull) return QM_ERR_BAD_ARG;
  *id = QMCM_COMPONENT_PLUGIN_MGR;
  return QM_OK;
}

MRESULT GetVersionInfo(MPlugInMgr *m, MDWord *major, MDWord *minor, MDWord *build, MChar *text,
                       MLong size) {
  if (m == MNull) return QM_ERR_BAD_ARG;
  if (major != MNull) *major = 1;
  if (minor != MNull) *minor = 0;
  if (build != MNull) *build = 0;
  if (text != MNull && size > 0) {
    const MLong len = static_cast<MLong>(sizeof(kVersionDate)) - 1;
    const MLong n = len < size ? len : size - 1;
    memcpy(text, kVersionDate, static_cast<size_t>(n));
    text[n] = '\0';
  }
  return QM_OK;
}

MRESULT GetComponentInfo(MPlugInMgr *m, MDWord id, _tagComponentInfo *info) {
  if (m == MNull || info == MNull) return QM_ERR_BAD_ARG;
  if (m->hRegistry == MNull) return QM_ERR_FAILED;
  MChar category[kNameBufferSize];
  FormatID(id, category);
  _tagComponentInfo found;
  found.dwID = id;
  if (!ReadInteger(m->hRegistry, category, "MAIN_TYPE", &found.dwMainType) ||
      !ReadInteger(m->hRegistry, category, "SUB_TYPE", &found.dwSubType) ||
      !ReadInteger(m->hRegistry, category, "PRIORITY", &found.dwPriority)) {
    return QM_ERR_FAILED;
  }
  *info = found;
  return QM_OK;
}

MRESULT EnumComponentStart(MPlugInMgr *m, MHandle *out) {
  if (m == MNull || out == MNull) return QM_ERR_BAD_ARG;
  if (m->hRegistry == MNull) return QM_ERR_FAILED;
  MPlugInEnum *e = static_cast<MPlugInEnum *>(MMemAlloc(m->hMemoryMgr, sizeof(MPlugInEnum)));
  if (e == MNull) return QM_ERR_NO_MEMORY;
  Advance(m->hRegistry, e, true);
  if (e->bEnd) {
    MMemFree(m->hMemoryMgr, e);
    return QM_ERR_FAILED;
  }
  *out = e;
  return QM_OK;
}

MRESULT EnumComponentNext(MPlugInMgr *m, MHandle h, _tagComponentInfo *info) {
  MPlugInEnum *e = static_cast<MPlugInEnum *>(h);
  if (m == MNull || e == MNull || info == MNull) return QM_ERR_BAD_ARG;
  // A category that is not an identifier, or lacks a key of the
  // description, is passed over: the components after it still count.
  while (!e->bEnd) {
    MDWord id = 0;
    _tagComponentInfo found;
    const bool usable = ParseID(e->szName, &id) && GetComponentInfo(m, id, &found) == QM_OK;
    Advance(m->hRegistry, e, false);
    if (usable) {
      *info = found;
      return QM_OK;
    }
  }
  return QM_ERR_FAILED;
}

MRESULT EnumComponentEnd(MPlugInMgr *m, MHandle h) {
  if (m == MNull || h == MNull) return QM_ERR_BAD_ARG;
  MMemFree(m->hMemoryMgr, h);
  return QM_OK;
}

}  // namespace

namespace qmplugin {

bool ReadRegistryString(MPlugInMgr *m, MDWord id, const MChar *key, MChar *value, MDWord size) {
  if (m->hRegistry == MNull) return false;
  MChar category[kNameBufferSize];
  FormatID(id, category);
  MIniParam p;
  p.pszCategory = category;
  p.pszKey = key;
  p.pValue = value;
  p.dwType = 2;
  p.dwSize = size;
  return MIniReadS(m->hRegistry, &p) == 1;
}

}  // namespace qmplugin

MRESULT MPlugInMgr_Create(hQMCM hMgr, MVoid **ppObject) {
  if (hMgr == MNull || ppObject == MNull) return QM_ERR_BAD_ARG;
  // Made on the components' memory handle, which the object keeps: the
  // manager releases its global data before it destroys the plug-in manager.
  const MHandle heap = qmcm::ComponentMemoryHandle(hMgr);
  MPlugInMgr *m = static_cast<MPlugInMgr *>(MMemAlloc(heap, sizeof(MPlugInMgr)));
  if (m == MNull) return QM_ERR_NO_MEMORY;
  m->pVtbl = &m->table;
  m->hQMCM = hMgr;
  m->hRegistry = MNull;
  m->pLibraries = MNull;
  m->hMemoryMgr = heap;
  m->table.Init = Init;
  m->table.Destroy = Destroy;
  m->table.GetTypeID = GetTypeID;
  m->table.GetVersionInfo = GetVersionInfo;
  m->table.EnumComponentStart = EnumComponentStart;
  m->table.EnumComponentNext = EnumComponentNext;
  m->table.EnumComponentEnd = EnumComponentEnd;
  m->table.GetComponentInfo = GetComponentInfo;
  m->table.LoadPlugIn = qmplugin::LoadPlugIn;
  *ppObject = m;
  return QM_OK;
}
