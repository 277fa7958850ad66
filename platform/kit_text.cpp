// Unsigned-to-decimal text and the version text of components.
#include <string.h>

#include "qdkkit.h"

namespace {

// Decimal digits of value into digits[10]; returns their count.
MDWord Digits(MDWord value, MChar *digits) {
  MChar rev[10];
  MDWord n = 0;
  do {
    rev[n++] = static_cast<MChar>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (MDWord i = 0; i < n; ++i) digits[i] = rev[n - 1 - i];
  return n;
}

// Appends the number when the room left holds it, a separator or terminator
// and a terminator; false otherwise.
bool AppendNumber(MDWord value, MChar *buf, MDWord size, MDWord *used) {
  MChar digits[10];
  const MDWord n = Digits(value, digits);
  if (size - *used <= n + 1) return false;
  memcpy(buf + *used, digits, n);
  *used += n;
  buf[*used] = '\0';
  return true;
}

void AppendDot(MChar *buf, MDWord *used) {
  buf[(*used)++] = '.';
  buf[*used] = '\0';
}

} // namespace

extern "C" {

QM_API MDWord QDK_U2Str(MDWord value, MChar *pszBuf, MDWord size) {
  if (pszBuf == MNull || size == 0) return 0;
  MChar digits[10];
  MDWord n = Digits(value, digits);
  if (n >= size) n = size - 1;
  memcpy(pszBuf, digits, n);
  pszBuf[n] = '\0';
  return n;
}

QM_API MRESULT QDK_FormatVersionInfo(MDWord major, MDWord minor, MDWord build, const MChar *pszDate,
                                     MChar *pszBuf, MDWord size) {
  if (pszDate == MNull || pszBuf == MNull || size == 0) return QM_ERR_BAD_ARG;
  pszBuf[0] = '\0';
  MDWord used = 0;
  if (!AppendNumber(major, pszBuf, size, &used)) return QM_ERR_BUFFER_SMALL;
  AppendDot(pszBuf, &used);
  if (!AppendNumber(minor, pszBuf, size, &used)) return QM_ERR_BUFFER_SMALL;
  AppendDot(pszBuf, &used);
  if (!AppendNumber(build, pszBuf, size, &used)) return QM_ERR_BUFFER_SMALL;
  if (pszDate[0] == '\0') return QM_OK;
  AppendDot(pszBuf, &used);
  // The date is cut to what fits before the terminator.
  const size_t room = size - used - 1;
  const size_t len = strnlen(pszDate, room);
  memcpy(pszBuf + used, pszDate, len);
  pszBuf[used + len] = '\0';
  return QM_OK;
}

QM_API MRESULT QDKUTILS_GetVersionInfo(MDWord *pdwMajor, MDWord *pdwMinor, MDWord *pdwBuild,
                                       MChar *pszBuf, MDWord size) {
  if (pdwMajor != MNull) *pdwMajor = 1;
  if (pdwMinor != MNull) *pdwMinor = 2;
  if (pdwBuild != MNull) *pdwBuild = 0;
  if (pszBuf != MNull) QDK_FormatVersionInfo(1, 2, 0, "01302007", pszBuf, size);
  return QM_OK;
}

} // extern "C"
