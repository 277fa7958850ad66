// sniff_reader.h - the bounded stream readers of the file-type sniffer: every
// byte the sniffer looks at comes through these, each read checked, values
// assembled byte by byte in the stated byte order.
#ifndef QM_IMAGING_SNIFF_READER_H
#define QM_IMAGING_SNIFF_READER_H

#include "qmstream.h"

namespace qmsniff {

// Exactly n bytes, or QM_ERR_READ.
MRESULT ReadExact(HMSTREAM s, MByte *buf, MLong n);
// A big-endian 16-bit value from two single-byte reads: 0, or QM_ERR_READ
// (the status apart from the value: 0x1006 is also a valid length).
MRESULT ReadWord(HMSTREAM s, MDWord *value);
MRESULT ReadByte(HMSTREAM s, MByte *value);
// Seeks (QM_ERR_SEEK when the stream refuses).
MRESULT SeekTo(HMSTREAM s, MInt64 position);
MRESULT Skip(HMSTREAM s, MInt64 count);

// Values from a buffer already read.
inline MDWord GetWord(const MByte *p) { return static_cast<MDWord>(p[0] | (p[1] << 8)); }
inline MDWord GetDWord(const MByte *p) {
  return static_cast<MDWord>(p[0]) | (static_cast<MDWord>(p[1]) << 8) | (static_cast<MDWord>(p[2]) << 16) |
         (static_cast<MDWord>(p[3]) << 24);
}
inline MDWord GetWordBE(const MByte *p) { return static_cast<MDWord>((p[0] << 8) | p[1]); }
inline MDWord GetDWordBE(const MByte *p) {
  return (static_cast<MDWord>(p[0]) << 24) | (static_cast<MDWord>(p[1]) << 16) | (static_cast<MDWord>(p[2]) << 8) |
         static_cast<MDWord>(p[3]);
}
inline MDWord GetWordOrder(const MByte *p, bool bigEndian) { return bigEndian ? GetWordBE(p) : GetWord(p); }
inline MDWord GetDWordOrder(const MByte *p, bool bigEndian) { return bigEndian ? GetDWordBE(p) : GetDWord(p); }

// 1 with a little-endian 16-bit value, 0 on a short read.
MLong sGifGetWord(HMSTREAM s, MDWord *out);
// A WBMP multi-byte integer: 7 bits per byte, high bit = more follows, at
// most 3 bytes, kept in 16 bits; a failed read ends it. The bytes used.
MLong _GetDimension(HMSTREAM s, MWord *value);
// Bytes read (4 or 2 on success), the value little-endian.
MLong _ReadDWordFromBmpStream(HMSTREAM s, MDWord *value);
MLong _ReadWordFromBmpStream(HMSTREAM s, MWord *value);

}  // namespace qmsniff

#endif  // QM_IMAGING_SNIFF_READER_H
