// Byte-block primitives over libc. A length of 0 touches nothing, so null
// pointers are accepted with it (libc's forms leave that undefined).
#include <string.h>

#include "qmmem.h"

extern "C" {

QM_API MVoid *MMemSet(MVoid *dst, MByte value, MDWord len) {
  return len == 0 ? dst : memset(dst, value, len);
}

QM_API MVoid *MMemCpy(MVoid *dst, const MVoid *src, MDWord len) {
  return len == 0 ? dst : memcpy(dst, src, len);
}

QM_API MVoid *MMemMove(MVoid *dst, const MVoid *src, MDWord len) {
  return len == 0 ? dst : memmove(dst, src, len);
}

QM_API MLong MMemCmp(const MVoid *a, const MVoid *b, MDWord len) {
  return len == 0 ? 0 : memcmp(a, b, len);
}

} // extern "C"
