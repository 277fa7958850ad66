// File extensions and path splitting. Both '/' and '\' separate components.
#include <string.h>

#include "qdkkit.h"
#include "qmmem.h"

namespace {

constexpr size_t kPathBufferBytes = 256;

bool IsSeparator(MChar c) { return c == '/' || c == '\\'; }

} // namespace

extern "C" {

// Scans back from the end, so the last dot of the last component wins: "/x/a.tar.gz" gives ".gz",
// while "a.b/c" meets the separator first and gives null. The result includes the dot and points
// into the caller's string.
QM_API const MChar *QDK_GetFileExt(const MChar *pszPath) {
  if (pszPath == MNull) return MNull;
  for (size_t i = strlen(pszPath); i > 0; --i) {
    const MChar c = pszPath[i - 1];
    if (IsSeparator(c)) return MNull;
    if (c == '.') return pszPath + i - 1;
  }
  return MNull;
}

QM_API MRESULT QDK_SplitFullPath(MHandle hMemoryMgr, const MChar *pszPath, MChar *pszDir,
                                 MChar *pszName, MChar *pszExt) {
  // Outputs are cleared before the path is checked, so a failed call leaves them empty; the path
  // must therefore not share a buffer with an output.
  if (pszDir != MNull) pszDir[0] = '\0';
  if (pszName != MNull) pszName[0] = '\0';
  if (pszExt != MNull) pszExt[0] = '\0';
  if (pszPath == MNull || pszPath[0] == '\0') return QM_ERR_BAD_ARG;
  // The outputs are 256-byte buffers: a longer path is refused, not cut.
  const size_t len = strnlen(pszPath, kPathBufferBytes);
  if (len >= kPathBufferBytes) return QM_ERR_BAD_ARG;

  MChar *work = static_cast<MChar *>(MMemAlloc(hMemoryMgr, kPathBufferBytes));
  if (work == MNull) return QM_ERR_NO_MEMORY;
  memcpy(work, pszPath, len + 1);

  bool haveExt = false;
  bool haveSeparator = false;
  // For "/a/b.txt" the dot yields ".txt" and cuts the copy to "/a/b"; the separator then yields
  // name "b" and directory "/a/".
  for (size_t i = len; i > 0; --i) {
    MChar *c = work + i - 1;
    if (IsSeparator(*c)) {
      // The name must be copied before the next line cuts it off.
      if (pszName != MNull && c[1] != '\0') strcpy(pszName, c + 1);
      c[1] = '\0';
      if (pszDir != MNull) strcpy(pszDir, work);
      haveSeparator = true;
      break;
    }
    // Only the last dot splits: "a.tar.gz" leaves the name "a.tar".
    if (*c == '.' && !haveExt) {
      if (pszExt != MNull) strcpy(pszExt, c);
      *c = '\0';
      haveExt = true;
    }
  }
  if (!haveSeparator && pszName != MNull) strcpy(pszName, work);
  MMemFree(hMemoryMgr, work);
  return QM_OK;
}

} // extern "C"
