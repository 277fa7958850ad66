// The component manager's version query.
#include "qdkkit.h"
#include "qmcm.h"

extern "C" {

// Null outputs are skipped, so a caller may ask for any subset.
QM_API MRESULT QMCM_GetVersionInfo(MDWord *pdwMajor, MDWord *pdwMinor, MDWord *pdwBuild,
                                   MChar *pszVersion, MLong lSize) {
  if (pdwMajor != MNull) *pdwMajor = 1;
  if (pdwMinor != MNull) *pdwMinor = 2;
  if (pdwBuild != MNull) *pdwBuild = 0;
  // A negative size would turn into a huge unsigned one in the cast.
  if (pszVersion != MNull && lSize > 0)
    QDK_FormatVersionInfo(1, 2, 0, "01302007", pszVersion, static_cast<MDWord>(lSize));
  return QM_OK;
}

}  // extern "C"
