// plugin_mgr.h - the component manager's built-in plug-in manager (component
// QMCM_COMPONENT_PLUGIN_MGR). It answers description and enumeration queries
// from an INI registry and loads the plug-in libraries the registry names.
#ifndef QM_PLATFORM_PLUGIN_MGR_H
#define QM_PLATFORM_PLUGIN_MGR_H

#include "qdkarray.h"
#include "qmcm.h"

struct MPlugInMgr;

// The operation table; the slot order is the interface.
struct MPlugInMgrVtbl {
  MRESULT (*Init)(MPlugInMgr *pMgr, const MChar *pszRegistry);
  MRESULT (*Destroy)(MPlugInMgr *pMgr);
  MRESULT (*GetTypeID)(MPlugInMgr *pMgr, MDWord *pdwID);
  MRESULT (*GetVersionInfo)(MPlugInMgr *pMgr, MDWord *pdwMajor, MDWord *pdwMinor,
                            MDWord *pdwBuild, MChar *pszVersion, MLong lSize);
  MRESULT (*EnumComponentStart)(MPlugInMgr *pMgr, MHandle *phEnum);
  MRESULT (*EnumComponentNext)(MPlugInMgr *pMgr, MHandle hEnum, _tagComponentInfo *pInfo);
  MRESULT (*EnumComponentEnd)(MPlugInMgr *pMgr, MHandle hEnum);
  MRESULT (*GetComponentInfo)(MPlugInMgr *pMgr, MDWord dwID, _tagComponentInfo *pInfo);
  MRESULT (*LoadPlugIn)(MPlugInMgr *pMgr, MDWord dwID);
};

// The object; its handle is the address of pVtbl.
struct MPlugInMgr {
  const MPlugInMgrVtbl *pVtbl;  // points at table below
  MHandle hQMCM;                // the manager that made it
  MHandle hRegistry;            // the registry's INI context, or null
  QDK_DArray *pLibraries;       // dynamic-loader handles (pointer-sized), made by Init
  MHandle hMemoryMgr;           // heap the object was made on, kept for Destroy
  MPlugInMgrVtbl table;
};

// The component's constructor: 2 for a null argument, 4 without memory.
MRESULT MPlugInMgr_Create(hQMCM hMgr, MVoid **ppObject);

namespace qmplugin {

// LoadPlugIn (slot 8): opens the library that the registry names for the
// identifier, once per plug-in manager, and runs its registration entry.
MRESULT LoadPlugIn(MPlugInMgr *pMgr, MDWord dwID);

// Closes every library the plug-in manager opened, newest first.
MVoid CloseLibraries(MPlugInMgr *pMgr);

// Reads a string key of the category named by the identifier into a buffer of
// size bytes; false when it is missing or does not fit.
bool ReadRegistryString(MPlugInMgr *pMgr, MDWord dwID, const MChar *pszKey, MChar *pszValue,
                        MDWord size);

}  // namespace qmplugin

#endif  // QM_PLATFORM_PLUGIN_MGR_H
