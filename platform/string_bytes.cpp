// Byte-string functions: thin forms of libc's string functions over MChar.
#include "qmstring.h"

#include <string.h>
#include <strings.h>

namespace {

// libc takes size_t counts; a negative count means "nothing" here rather
// than a huge unsigned value.
size_t CountOf(MLong count) { return count > 0 ? static_cast<size_t>(count) : 0; }

}  // namespace

MLong MSCsLen(const MChar *s) { return static_cast<MLong>(strlen(s)); }

MChar *MSCsCpy(MChar *dst, const MChar *src) { return strcpy(dst, src); }

MChar *MSCsNCpy(MChar *dst, const MChar *src, MLong count) {
  return strncpy(dst, src, CountOf(count));
}

MChar *MSCsCat(MChar *dst, const MChar *src) { return strcat(dst, src); }

MLong MSCsCmp(const MChar *a, const MChar *b) { return strcmp(a, b); }

MLong MSCsNCmp(const MChar *a, const MChar *b, MLong count) {
  return strncmp(a, b, CountOf(count));
}

MLong MSCsICmp(const MChar *a, const MChar *b) { return strcasecmp(a, b); }

MLong MSCsNICmp(const MChar *a, const MChar *b, MLong count) {
  return strncasecmp(a, b, CountOf(count));
}

MChar *MSCsChr(const MChar *s, MLong c) { return const_cast<MChar *>(strchr(s, c)); }

MChar *MSCsRChr(const MChar *s, MLong c) { return const_cast<MChar *>(strrchr(s, c)); }

MChar *MSCsStr(const MChar *s, const MChar *sub) { return const_cast<MChar *>(strstr(s, sub)); }
