// Decimal and based integer parsing with 32-bit results on every target.
//
// libc's atol and strtoul work on `long`, which is 32 bits on the ARM target
// and 64 bits on the host; a plain cast of the host's result would wrap where
// the target saturates. The parser below follows strtol/strtoul's grammar and
// saturates at the 32-bit limits, so both targets agree.
#include "qmstring.h"

#include <stdint.h>

namespace {

bool IsSpace(MChar c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(MChar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

struct Parsed {
  bool negative;
  uint64_t magnitude;  // saturated just above 0xFFFFFFFF
  const MChar *end;    // first byte not consumed (the string when no digits)
};

// strtol's grammar: blanks, an optional sign, an optional 0x prefix for base
// 16 (and base 0, which also takes a leading 0 as octal), then digits.
Parsed ParseInteger(const MChar *s, MLong base) {
  Parsed r = {false, 0, s};
  if (base < 0 || base == 1 || base > 36) return r;
  const MChar *p = s;
  while (IsSpace(*p)) ++p;
  if (*p == '+' || *p == '-') {
    r.negative = (*p == '-');
    ++p;
  }
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = (p[0] == '0') ? 8 : 10;
  }
  const uint64_t kCap = 0x100000000ull;
  const MChar *digits = p;
  while (DigitValue(*p) < base) {
    r.magnitude = r.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p));
    if (r.magnitude > kCap) r.magnitude = kCap;
    ++p;
  }
  if (p == digits) {
    r.negative = false;
    return r;
  }
  r.end = p;
  return r;
}

MLong ToSigned32(const Parsed &r) {
  if (r.negative) {
    if (r.magnitude >= 0x80000000ull) return INT32_MIN;
    return -static_cast<MLong>(r.magnitude);
  }
  if (r.magnitude > 0x7FFFFFFFull) return INT32_MAX;
  return static_cast<MLong>(r.magnitude);
}

}  // namespace

MLong MStoi(const MChar *s) { return ToSigned32(ParseInteger(s, 10)); }

MLong MStol(const MChar *s) { return ToSigned32(ParseInteger(s, 10)); }

MDWord MSCsToUL(const MChar *s, MChar **end, MLong base) {
  Parsed r = ParseInteger(s, base);
  if (end) *end = const_cast<MChar *>(r.end);
  if (r.magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  uint32_t v = static_cast<uint32_t>(r.magnitude);
  return r.negative ? 0u - v : v;
}
