// UTF-16 string functions and the one-unit-per-byte widening and narrowing.
#include "qmstring.h"

MLong MWCsLen(const MWord *s) {
  if (!s) return 0;
  MLong n = 0;
  while (s[n]) ++n;
  return n;
}

MWord *MWCsCpy(MWord *dst, const MWord *src) {
  if (!dst || !src) return MNull;
  if (dst == src) return dst;
  MWord *d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

MWord *MWCsCat(MWord *dst, const MWord *src) {
  if (!dst || !src) return MNull;
  // Starts on dst's old terminator, which the first copied unit replaces; dst needs room for both
  // lengths plus one.
  MWord *d = dst + MWCsLen(dst);
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

MWord *MWCsStr(const MWord *s, const MWord *sub) {
  MLong n = MWCsLen(s);
  MLong m = MWCsLen(sub);
  // With n = 5 and m = 2 the last start tried is 3. An empty sub matches at once and gives s
  // itself.
  for (MLong start = 0; start + m <= n; ++start) {
    MLong i = 0;
    while (sub[i] && s[start + i] == sub[i]) ++i;
    if (!sub[i]) return const_cast<MWord *>(s + start);
  }
  return MNull;
}

MLong MCharToWChar(const MChar *src, MWord *dst, MLong count) {
  if (count <= 0) return 1;
  MLong i = 0;
  for (; i < count - 1; ++i) {
    // Without the cast a signed byte 0xE9 would widen to 0xFFE9 instead of 0x00E9.
    MByte b = static_cast<MByte>(src[i]);
    if (!b) break;
    dst[i] = b;
  }
  dst[i] = 0;
  // Counts the terminator: "abc" with count 3 stores two letters and returns 3.
  return i + 1;
}

MLong MWCharToChar(const MWord *src, MChar *dst, MLong count) {
  if (count <= 0) return 1;
  MLong i = 0;
  for (; i < count - 1; ++i) {
    MByte b = static_cast<MByte>(src[i] & 0xFF);
    if (!b) break;
    dst[i] = static_cast<MChar>(b);
  }
  dst[i] = 0;
  return i + 1;
}
