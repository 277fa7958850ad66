// INI requests: name trimming, validation, value formatting and storing.
#include <stdio.h>
#include <string.h>

#include "platform/ini_internal.h"
#include "qmstring.h"

namespace qm {
namespace ini {

bool TrimmedName(const MChar *name, const MChar *fallback, MChar *out) {
  if (!name) name = fallback;
  if (!name) return false;
  while (*name == ' ' || *name == '\t') ++name;
  size_t n = strlen(name);
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t')) --n;
  if (n >= static_cast<size_t>(kWindow)) return false;
  memcpy(out, name, n);
  out[n] = 0;
  return true;
}

bool RequestUsable(const MIniParam *param) {
  return param && param->pszKey && param->pValue && param->dwSize != 0 &&
         (param->dwType == MINI_TYPE_INT || param->dwType == MINI_TYPE_STRING);
}

namespace {

size_t IntBytes(const MIniParam *param) { return param->dwSize < 4 ? param->dwSize : 4; }

}  // namespace

bool FormatValue(const MIniParam *param, MChar *out) {
  if (param->dwType == MINI_TYPE_INT) {
    // Only the first min(size, 4) bytes of the integer are the caller's.
    MLong v = 0;
    memcpy(&v, param->pValue, IntBytes(param));
    snprintf(out, static_cast<size_t>(kWindow), "%ld", static_cast<long>(v));
    return true;
  }
  const MChar *s = static_cast<const MChar *>(param->pValue);
  const size_t n = strnlen(s, static_cast<size_t>(kWindow));
  if (n >= static_cast<size_t>(kWindow)) return false;
  memcpy(out, s, n);
  out[n] = 0;
  return true;
}

bool StoreValue(MIniParam *param, const MChar *value, MLong valueLen, bool *tooSmall) {
  *tooSmall = false;
  // A value ends at a zero byte, as the context's copy of it does.
  valueLen = static_cast<MLong>(strnlen(value, static_cast<size_t>(valueLen)));
  if (param->dwType == MINI_TYPE_INT) {
    MChar text[kWindow];
    const MLong n = valueLen < kWindow ? valueLen : kWindow - 1;
    memcpy(text, value, static_cast<size_t>(n));
    text[n] = 0;
    const MLong v = MStoi(text);
    memcpy(param->pValue, &v, IntBytes(param));
    return true;
  }
  if (static_cast<MDWord>(valueLen) >= param->dwSize) {
    *tooSmall = true;
    return false;
  }
  memcpy(param->pValue, value, static_cast<size_t>(valueLen));
  static_cast<MChar *>(param->pValue)[valueLen] = 0;
  param->dwSize = static_cast<MDWord>(valueLen);
  return true;
}

bool EntryReadsBack(const MChar *category, const MChar *key, const MChar *value) {
  if (strpbrk(category, "\r\n") || strpbrk(key, "\r\n") || strpbrk(value, "\r\n")) return false;
  return key[0] != '\0' && !strchr(key, '=') && !strchr("#;*[", key[0]);
}

bool NameMatches(const MChar *lineName, MLong lineLen, const MChar *wanted) {
  // A name ends at a zero byte, as the context's copy of it does.
  lineLen = static_cast<MLong>(strnlen(lineName, static_cast<size_t>(lineLen)));
  return static_cast<MLong>(strlen(wanted)) == lineLen && MSCsNICmp(lineName, wanted, lineLen) == 0;
}

}  // namespace ini
}  // namespace qm
