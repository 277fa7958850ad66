// Recognition of the trailing blocks' ends.
#include "codecs/exif/trailing_blocks.h"

#include "codecs/exif/exif_bytes.h"

namespace qmexif {

// Finds a trailing block by reading a fixed-size trailer at the stream's end and checking its
// mark, tag and length.
bool ReadTail(HMSTREAM stream, MLong size, MByte *out, MLong n) {
  if (n > size) return false;
  return MStreamSeek(stream, STREAM_BEGIN, size - n) == 0 && MStreamRead(stream, out, n) == n;
}

bool EndsInExtBlock(HMSTREAM stream, MLong size, MDWord *total) {
  MByte t[ME_EXT_TRAILER];
  if (!ReadTail(stream, size, t, ME_EXT_TRAILER)) return false;
  if (t[10] != 0xFF || t[11] != 0xEA || t[4] != 'Q' || t[5] != 'M') return false;
  MDWord l = ReadU32BE(t + 6);
  // Compared in 64 bits because a length above 0x7FFFFFFF would turn negative as an MLong and pass
  // the upper bound.
  if (l < 10 || static_cast<MInt64>(l) > static_cast<MInt64>(size) - 2) return false;
  *total = l;
  return true;
}

}  // namespace qmexif
