// Byte-order helpers of the EXIF layer: file fields are read and written
// byte by byte, never through casts of the buffer.
#ifndef CODECS_EXIF_EXIF_BYTES_H
#define CODECS_EXIF_EXIF_BYTES_H

#include "qmcomdef.h"

namespace qmexif {

// Reads and writes 16-bit and 32-bit fields one byte at a time, so neither the host's byte order
// nor the alignment of the pointer matters; nothing here knows the buffer's end, so callers check
// first that the bytes are there.
inline MWord ReadU16(const MByte *p, bool bigEndian) {
  return bigEndian ? static_cast<MWord>((p[0] << 8) | p[1]) : static_cast<MWord>(p[0] | (p[1] << 8));
}

inline MDWord ReadU32(const MByte *p, bool bigEndian) {
  // Each high byte is widened before its shift, since 0x80 or more shifted by 24 would not fit a
  // signed int. The bytes 00 00 01 02 give 258 here and 0x02010000 in the other order.
  if (bigEndian)
    return (static_cast<MDWord>(p[0]) << 24) | (static_cast<MDWord>(p[1]) << 16) |
           (static_cast<MDWord>(p[2]) << 8) | p[3];
  return p[0] | (static_cast<MDWord>(p[1]) << 8) | (static_cast<MDWord>(p[2]) << 16) |
         (static_cast<MDWord>(p[3]) << 24);
}

inline MWord ReadU16BE(const MByte *p) { return ReadU16(p, true); }

// Only the low 16 bits are stored: 0x12345 becomes 45 23.
inline void PutU16LE(MByte *p, MDWord v) {
  p[0] = static_cast<MByte>(v);
  p[1] = static_cast<MByte>(v >> 8);
}

inline void PutU32LE(MByte *p, MDWord v) {
  p[0] = static_cast<MByte>(v);
  p[1] = static_cast<MByte>(v >> 8);
  p[2] = static_cast<MByte>(v >> 16);
  p[3] = static_cast<MByte>(v >> 24);
}

inline void PutU16BE(MByte *p, MDWord v) {
  p[0] = static_cast<MByte>(v >> 8);
  p[1] = static_cast<MByte>(v);
}

inline void PutU32BE(MByte *p, MDWord v) {
  p[0] = static_cast<MByte>(v >> 24);
  p[1] = static_cast<MByte>(v >> 16);
  p[2] = static_cast<MByte>(v >> 8);
  p[3] = static_cast<MByte>(v);
}

inline void PutU16(MByte *p, MDWord v, bool bigEndian) {
  if (bigEndian)
    PutU16BE(p, v);
  else
    PutU16LE(p, v);
}

inline void PutU32(MByte *p, MDWord v, bool bigEndian) {
  if (bigEndian)
    PutU32BE(p, v);
  else
    PutU32LE(p, v);
}

inline MDWord ReadU32BE(const MByte *p) { return ReadU32(p, true); }
inline MDWord ReadU32LE(const MByte *p) { return ReadU32(p, false); }
inline MWord ReadU16LE(const MByte *p) { return ReadU16(p, false); }

}  // namespace qmexif

#endif  // CODECS_EXIF_EXIF_BYTES_H
