// sniff_reader.cpp - the sniffer's stream readers.
#include "imaging/sniff_reader.h"

#include <climits>

namespace qmsniff {

// Turns raw stream calls into checked reads and seeks, with most multi-byte readers built on the
// exact read, where a short read counts as failure.
MRESULT ReadExact(HMSTREAM s, MByte *buf, MLong n) {
  return MStreamRead(s, buf, n) == n ? QM_OK : QM_ERR_READ;
}

MRESULT ReadByte(HMSTREAM s, MByte *value) { return ReadExact(s, value, 1); }

MRESULT ReadWord(HMSTREAM s, MDWord *value) {
  MByte hi = 0;
  MByte lo = 0;
  if (ReadByte(s, &hi) != QM_OK || ReadByte(s, &lo) != QM_OK) return QM_ERR_READ;
  *value = static_cast<MDWord>((hi << 8) | lo);
  return QM_OK;
}

// The 64-bit position is range-checked before it is narrowed, so a large offset cannot wrap into a
// valid one.
MRESULT SeekTo(HMSTREAM s, MInt64 position) {
  if (position < 0 || position > INT32_MAX) return QM_ERR_SEEK;
  return MStreamSeek(s, STREAM_BEGIN, static_cast<MLong>(position)) == 0 ? QM_OK : QM_ERR_SEEK;
}

// The sum is formed in 64 bits: 2147483000 plus 1000 is refused by SeekTo.
MRESULT Skip(HMSTREAM s, MInt64 count) {
  const MLong here = MStreamTell(s);
  if (here < 0) return QM_ERR_SEEK;
  return SeekTo(s, here + count);
}

MLong sGifGetWord(HMSTREAM s, MDWord *out) {
  MByte b[2];
  if (ReadExact(s, b, 2) != QM_OK) return 0;
  *out = GetWord(b);
  return 1;
}

// The bytes 0x81 0x00 give (1 << 7) | 0 = 128 with 2 bytes used. If the first read fails, both
// value and result are 0.
MLong _GetDimension(HMSTREAM s, MWord *value) {
  MDWord v = 0;
  MLong used = 0;
  while (used < 3) {
    MByte b = 0;
    if (ReadByte(s, &b) != QM_OK) break;
    ++used;
    v = ((v << 7) | (b & 0x7Fu)) & 0xFFFFu;
    if ((b & 0x80u) == 0) break;
  }
  *value = static_cast<MWord>(v);
  return used;
}

// On a short read value keeps its old content.
MLong _ReadDWordFromBmpStream(HMSTREAM s, MDWord *value) {
  MByte b[4];
  const MLong n = MStreamRead(s, b, 4);
  if (n == 4) *value = GetDWord(b);
  return n < 0 ? 0 : n;
}

MLong _ReadWordFromBmpStream(HMSTREAM s, MWord *value) {
  MByte b[2];
  const MLong n = MStreamRead(s, b, 2);
  if (n == 2) *value = static_cast<MWord>(GetWord(b));
  return n < 0 ? 0 : n;
}

}  // namespace qmsniff
