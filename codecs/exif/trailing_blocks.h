// The two blocks a JPEG file may carry after its EOI marker, both found
// from the file's end: the extended block ending FF EA and the "QRKM"
// maker-data block with its 20-byte trailer. A trailer is trusted only when
// it checks out, so a file that merely ends in similar bytes is never taken
// for one (and no writer overwrites JPEG data because of it).
#ifndef CODECS_EXIF_TRAILING_BLOCKS_H
#define CODECS_EXIF_TRAILING_BLOCKS_H

#include "qmcomdef.h"
#include "qmstream.h"

// Bytes of the extended block's trailer and of the QRKM header and trailer.
#define ME_EXT_TRAILER 12
#define ME_QRKM_HEADER 16
#define ME_QRKM_TRAILER 20

namespace qmexif {

// Reads the last n bytes (n at most the size) of a stream of the size.
bool ReadTail(HMSTREAM stream, MLong size, MByte *out, MLong n);

// True when the stream of the size ends in an extended block: FF EA, the
// tag "QM" and a total L with 10 <= L <= size - 2 (the block is the last
// L + 2 bytes); *total gets L.
bool EndsInExtBlock(HMSTREAM stream, MLong size, MDWord *total);

}  // namespace qmexif

#endif  // CODECS_EXIF_TRAILING_BLOCKS_H
