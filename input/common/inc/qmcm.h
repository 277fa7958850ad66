/*
 * qmcm.h - the component manager: a registry of components (identifier, main
 * type, sub type, priority, constructor) and of global data blocks, both keyed
 * by 32-bit identifiers. When an identifier is not registered, the manager's
 * built-in plug-in manager may load the plug-in library that an INI registry
 * names for it and let the library register more components.
 *
 * Results: 0 success, 1 not found or failed, 2 bad argument, 4 no memory,
 * 5 duplicate or end of the enumeration, 9 buffer too small.
 */
#ifndef QMCM_H
#define QMCM_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

/* A component manager made by QMCM_Create. */
typedef MHandle hQMCM;

typedef MDWord QMCMComponentID;
typedef MDWord QMCMGlobalDataID;

/* Components the library knows by identifier. */
#define QMCM_COMPONENT_PLUGIN_MGR 0x81000010u
#define QMCM_COMPONENT_JPEG_DECODER 0x81001202u
#define QMCM_COMPONENT_JPEG_ENCODER 0x81002202u
#define QMCM_COMPONENT_PNG_DECODER 0x81001004u
#define QMCM_COMPONENT_PNG_ENCODER 0x81002004u
#define QMCM_COMPONENT_GIF_DECODER 0x81001003u
#define QMCM_COMPONENT_GIF_ENCODER 0x81002003u
#define QMCM_COMPONENT_RAW_DECODER 0x81001008u

/* Main and sub types. */
#define QMCM_MAINTYPE_DECODER 0x1000000u
#define QMCM_MAINTYPE_ENCODER 0x2000000u
#define QMCM_MAINTYPE_PLUGIN_MGR 0x120u
#define QMCM_SUBTYPE_PLUGIN_MGR 0x110u
#define QMCM_SUBTYPE_ANY 65535u

/* Global data the library reads. Blocks that carry a handle, a function or a
 * data pointer hold it pointer-sized (sizeof(void *) bytes) on every target. */
#define QMCM_GLOBAL_MEMORY_HANDLE 0x80000001u   /* MHandle components allocate from */
#define QMCM_GLOBAL_PLUGIN_REGISTRY 0x80000003u /* registry path with its terminator */
#define QMCM_GLOBAL_CODEC_FLAG 0x92000001u
#define QMCM_GLOBAL_CLEANUP_ARG 0x92000002u     /* argument block of the clean-up */
#define QMCM_GLOBAL_CLEANUP_FN 0x92000003u      /* QMCMCleanupFn, pointer-sized */
#define QMCM_GLOBAL_JPEGDEC_OPTION 0x92000005u
#define QMCM_GLOBAL_JPEGDEC_BUFSIZE 0x92000006u
#define QMCM_GLOBAL_JPEGDEC_STREAM 0x92000007u  /* JpgStreamFn of the JPEG decoder, pointer-sized */
#define QMCM_GLOBAL_CS_BITS 0x92000010u
#define QMCM_GLOBAL_CS_ENABLE 0x92000011u

/* The description of a component. */
typedef struct _tagComponentInfo {
  MDWord dwID;
  MDWord dwMainType;
  MDWord dwSubType;
  MDWord dwPriority;
} _tagComponentInfo;
typedef _tagComponentInfo QMCMComponentInfo;

/* Makes a component and stores its handle through ppObject; the manager
 * passes the result through unchanged. */
typedef MRESULT (*QMCMCreateFn)(hQMCM hMgr, MVoid **ppObject);

/* Called at destruction, when global data QMCM_GLOBAL_CLEANUP_FN and
 * QMCM_GLOBAL_CLEANUP_ARG both exist, with the address of the manager's copy
 * of the argument block. */
typedef MVoid (*QMCMCleanupFn)(MVoid *pArgBlock);

/* The entry point a plug-in library exports. */
typedef MRESULT (*QPLRegisterComponentsFn)(hQMCM hMgr);
#define QPL_REGISTER_COMPONENTS_NAME "QPL_RegisterComponents"

/* ------------------------------------------------------------------------
 * The manager
 * ---------------------------------------------------------------------- */
QM_API MRESULT QMCM_Create(MHandle hMemoryMgr, hQMCM *phMgr);
QM_API MRESULT QMCM_Destroy(hQMCM hMgr);
/* 5 when the identifier is registered already; 2 for a null constructor. */
QM_API MRESULT QMCM_RegisterEx(hQMCM hMgr, MDWord dwID, MDWord dwMainType, MDWord dwSubType,
                               MDWord dwPriority, QMCMCreateFn fnCreate);
/* 1 when no registered component and no plug-in provides the identifier. */
QM_API MRESULT QMCM_CreateComponent(hQMCM hMgr, MDWord dwID, MVoid **ppObject);
QM_API MRESULT QMCM_GetComponentInfo(hQMCM hMgr, MDWord dwID, _tagComponentInfo *pInfo);

/* Enumeration: the registered components in ascending identifier order, then
 * the plug-in registry's components that are not registered. Next ends with
 * 5 (no registry enumerated) or with the registry's 1. */
QM_API MRESULT QMCM_EnumComponentStart(hQMCM hMgr, MHandle *phEnum);
QM_API MRESULT QMCM_EnumComponentNext(hQMCM hMgr, MHandle hEnum, _tagComponentInfo *pInfo);
QM_API MRESULT QMCM_EnumComponentEnd(hQMCM hMgr, MHandle hEnum);

/* Global data: the manager keeps a copy of size bytes under the identifier,
 * replacing an earlier block of that identifier. */
QM_API MRESULT QMCM_SetGlobalData(hQMCM hMgr, MDWord dwID, const MVoid *pData, MLong lSize);
/* Copies the stored bytes into the buffer; 9 when they are more than size. */
QM_API MRESULT QMCM_GetGlobalData(hQMCM hMgr, MDWord dwID, MVoid *pBuffer, MLong lSize);
/* *ppData = the manager's copy when its size is exactly lSize; 9 (and *ppData
 * untouched) when the stored size differs. The copy stays valid until the
 * block is replaced or removed. */
QM_API MRESULT QMCM_GetGlobalDataPtr(hQMCM hMgr, MDWord dwID, MVoid **ppData, MLong lSize);
QM_API MRESULT QMCM_RemoveGlobalData(hQMCM hMgr, MDWord dwID);
/* Stores the plug-in registry path (global data 0x80000003). It is read when
 * the plug-in manager is first needed, and only when it fits in 256 bytes. */
QM_API MRESULT QMCM_SetDynComponentRegPath(hQMCM hMgr, const MChar *pszPath);

/* 1, 2, 0 and the text "1.2.0.01302007"; each output may be null. */
QM_API MRESULT QMCM_GetVersionInfo(MDWord *pdwMajor, MDWord *pdwMinor, MDWord *pdwBuild,
                                   MChar *pszVersion, MLong lSize);

/* ------------------------------------------------------------------------
 * The core beneath the functions above (same checks, same results).
 * ---------------------------------------------------------------------- */
QM_API MRESULT QMCM_CMgrCreate(MHandle hMemoryMgr, hQMCM *phMgr);
QM_API MRESULT QMCM_CMgrDestroy(hQMCM hMgr);
QM_API MRESULT QMCM_CMgrRegisterEx(hQMCM hMgr, MDWord dwID, MDWord dwMainType, MDWord dwSubType,
                                   MDWord dwPriority, QMCMCreateFn fnCreate);
/* 5 when the identifier is not registered. */
QM_API MRESULT QMCM_CMgrUnregister(hQMCM hMgr, MDWord dwID);
QM_API MRESULT QMCM_CMgrCreateComponent(hQMCM hMgr, MDWord dwID, MVoid **ppObject);
QM_API MRESULT QMCM_CMgrGetComponentInfo(hQMCM hMgr, MDWord dwID, _tagComponentInfo *pInfo);
QM_API MRESULT QMCM_CMgrEnumComponentStart(hQMCM hMgr, MHandle *phEnum);
QM_API MRESULT QMCM_CMgrEnumComponentNext(hQMCM hMgr, MHandle hEnum, _tagComponentInfo *pInfo);
QM_API MRESULT QMCM_CMgrEnumComponentEnd(hQMCM hMgr, MHandle hEnum);
QM_API MRESULT QMCM_CMgrSetGlobalData(hQMCM hMgr, MDWord dwID, const MVoid *pData, MLong lSize);
QM_API MRESULT QMCM_CMgrGetGlobalData(hQMCM hMgr, MDWord dwID, MVoid *pBuffer, MLong lSize);
QM_API MRESULT QMCM_CMgrGetGlobalDataPtr(hQMCM hMgr, MDWord dwID, MVoid **ppData, MLong lSize);
QM_API MRESULT QMCM_CMgrRemoveGlobalData(hQMCM hMgr, MDWord dwID);
QM_API MRESULT QMCM_CMgrSetDynCompRegPath(hQMCM hMgr, const MChar *pszPath);
/* Index of the registered identifier, or -1. */
QM_API MLong QMCM_CMgrLocateComponent(hQMCM hMgr, MDWord dwID);
/* Index of the first record whose identifier is not below dwID (the count when
 * there is none): the identifier's place, found or not; *pbFound (may be
 * null) tells whether it is registered. -1 for a null manager. */
QM_API MLong QMCM_CMgrLocateComponentIDPos(hQMCM hMgr, MDWord dwID, MBool *pbFound);
/* Index of the global data entry, or -1. */
QM_API MLong QMCM_CMgrLocateGlobalData(hQMCM hMgr, MDWord dwID);
/* Releases one entry (an index outside the array does nothing), or all. */
QM_API MRESULT QMCM_CMgrFreeOneGlobalData(hQMCM hMgr, MLong lIndex);
QM_API MRESULT QMCM_CMgrFreeAllGlobalData(hQMCM hMgr);

QM_EXTERN_C_END

#endif /* QMCM_H */
