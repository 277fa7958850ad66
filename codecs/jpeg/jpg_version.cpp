// The JPEG codec's version: 3.5.0 of "12022008".
#include "codecs/jpeg/jpg_frame.h"

namespace {
// Reports the codec's version through optional outputs; the date takes 9 bytes, terminator
// included.
const MChar kDate[9] = "12022008";
}

extern "C" QM_API MRESULT qjlJpgGetVersionInfo(MDWord *major, MDWord *minor, MDWord *build,
                                               MChar *date, MDWord dateSize) {
  if (major != MNull) *major = 3;
  if (minor != MNull) *minor = 5;
  if (build != MNull) *build = 0;
  if (date == MNull) return QJL_JPG_OK;
  // Checked after the numbers are stored, so a short date buffer still yields the version.
  if (dateSize < sizeof kDate) return QJL_JPG_ERR_ARG;
  JpgMemSet(date, 0, sizeof kDate);
  JpgMemCopy(date, kDate, sizeof kDate);
  return QJL_JPG_OK;
}
