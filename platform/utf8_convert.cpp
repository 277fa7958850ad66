// UTF-16 <-> UTF-8, one UTF-16 unit per sequence of one to three bytes.
//
// Surrogates are not paired: a lone or paired surrogate unit is written as
// its own three-byte form (ED A0 80 .. ED BF BF) and read back the same way.
// The decoder rejects what a strict reader must: a byte that cannot begin a
// sequence, a continuation byte without the 10xxxxxx pattern (which also
// stops at a terminator inside a sequence) and overlong forms, which would
// otherwise let a disguised '/' or '.' through a host's name filter.
#include "qmstring.h"

#include <stdint.h>

namespace {

const int64_t kCountingLimit = 0x7FFFFFFF;

int EncodedLength(MWord u) { return u <= 0x7F ? 1 : (u <= 0x7FF ? 2 : 3); }

}  // namespace

MLong MUnicodeToUTF8(const MWord *src, MChar *dst, MLong capacity) {
  const int64_t limit = dst ? capacity : kCountingLimit;
  int64_t total = 0;
  for (; *src; ++src) {
    const MWord u = *src;
    const int n = EncodedLength(u);
    if (total + n >= limit) return 0;
    if (dst) {
      MByte *d = reinterpret_cast<MByte *>(dst) + total;
      if (n == 1) {
        d[0] = static_cast<MByte>(u);
      } else if (n == 2) {
        d[0] = static_cast<MByte>(0xC0 | (u >> 6));
        d[1] = static_cast<MByte>(0x80 | (u & 0x3F));
      } else {
        d[0] = static_cast<MByte>(0xE0 | (u >> 12));
        d[1] = static_cast<MByte>(0x80 | ((u >> 6) & 0x3F));
        d[2] = static_cast<MByte>(0x80 | (u & 0x3F));
      }
    }
    total += n;
  }
  if (dst) {
    if (total >= limit) return 0;  // no room even for the terminator
    dst[total] = 0;
  }
  return static_cast<MLong>(total);
}

MLong MUTF8ToUnicode(const MChar *src, MWord *dst, MLong capacity) {
  const int64_t limit = dst ? capacity : kCountingLimit;
  const MByte *p = reinterpret_cast<const MByte *>(src);
  int64_t count = 0;
  while (*p) {
    if (count + 1 >= limit) return 0;
    const MByte b = *p;
    uint32_t value;
    int len;
    if (b < 0x80) {
      value = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      if (b < 0xC2) return -1;  // C0 and C1 only begin overlong forms
      value = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      value = b & 0x0F;
      len = 3;
    } else {
      return -1;
    }
    for (int i = 1; i < len; ++i) {
      const MByte c = p[i];
      if ((c & 0xC0) != 0x80) return -1;
      value = (value << 6) | (c & 0x3F);
    }
    if (len == 3 && value < 0x800) return -1;  // overlong three-byte form
    if (dst) dst[count] = static_cast<MWord>(value);
    ++count;
    p += len;
  }
  if (dst) {
    if (count >= limit) return 0;
    dst[count] = 0;
  }
  return static_cast<MLong>(count);
}
