// Nearest-neighbour shrinking of one decoded PNG row by a column map.
#ifndef QM_CODECS_PNG_SHRINK_H
#define QM_CODECS_PNG_SHRINK_H

#include "qmcomdef.h"

namespace qm {
namespace png {

// Output pixel j takes source pixel columnMap[j]. Only non-zero values are
// written (sub-byte pixels are OR-ed in), so the passes of an interlaced
// image add up in a row the caller cleared once.
void ShrinkRow(const MByte *source, MByte *out, const MWord *columnMap, MLong outWidth,
               MLong pixelDepth);

}  // namespace png
}  // namespace qm

#endif  // QM_CODECS_PNG_SHRINK_H
