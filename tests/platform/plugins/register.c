/* Plug-in fixture: registers two components and counts its registrations. */
#include "qmcm.h"

#define FIXTURE_API __attribute__((visibility("default")))

static int g_registrations;
static int g_object;

static MRESULT CreateObject(hQMCM manager, MVoid **object) {
  (void)manager;
  *object = &g_object;
  return 0;
}

FIXTURE_API MRESULT QPL_RegisterComponents(hQMCM manager) {
  MRESULT rc;
  ++g_registrations;
  rc = QMCM_RegisterEx(manager, 0x81005001u, QMCM_MAINTYPE_DECODER, 2, 7, CreateObject);
  if (rc != 0) return rc;
  return QMCM_RegisterEx(manager, 0x81005002u, QMCM_MAINTYPE_ENCODER, 4, 9, CreateObject);
}

/* Calls of the entry point since the library was loaded. */
FIXTURE_API int qm_fixture_registrations(void) { return g_registrations; }
