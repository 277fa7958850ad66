/* Plug-in fixture: an entry point that registers nothing and says so. */
#include "qmcm.h"

#define FIXTURE_API __attribute__((visibility("default")))

FIXTURE_API MRESULT QPL_RegisterComponents(hQMCM manager) {
  (void)manager;
  return 0;
}
