// walk45.h - the 45-degree walk of the rotated search and its row spans.
//
// The frame is sampled along a grid turned by 45 degrees about its centre,
// so that a face tilted by 45 degrees stands upright in the detection image.
// Positions are Q15 input pixels; the sample of a position is the pixel that
// contains it. Direction 1 (the A tables) turns the grid clockwise as seen on
// the frame, direction 0 (the B tables) counter-clockwise.
#ifndef QM_FACE_PREP_WALK45_H
#define QM_FACE_PREP_WALK45_H

#include "qmcomdef.h"

namespace qm_face {

// Start and steps of the walk of one direction, in Q15 input pixels.
struct Walk45 {
  int64_t x0, y0;             // position of detection row 0, column 0
  MLong colDx, colDy;         // step from one column to the next
  MLong rowDx, rowDy;         // step from one row to the next
};

// Distance between neighbouring samples along each frame axis: zoom x cos 45
// degrees, (zoomQ10 x 23170) >> 10.
MLong Walk45Step(MLong zoomQ10);

// The walk of `direction` (non-zero: direction 1) for a width x height frame
// and a detW x detH detection image at Q10 zoom `zoomQ10`. Detection pixel
// (detW / 2, detH / 2) lands on the frame centre ((W >> 1), (H >> 1)).
Walk45 MakeWalk45(MLong width, MLong height, MLong detW, MLong detH, MLong zoomQ10,
                  MLong direction);

}  // namespace qm_face

// Fills one A table (direction 1) and one B table (direction 0) of detH
// entries, each two bytes: the first and the last detection column of the row
// whose walk position lies inside the frame. Rows without such a column are
// not written, and a row with a single one keeps its second byte; so callers
// clear the tables first. Returns at once when detH < 1. detW must not exceed
// 256, since columns are stored as bytes.
void CreateScaleTables(MByte *tableA, MByte *tableB, MLong width, MLong height, MLong detW,
                       MLong detH, MLong zoomQ10);

namespace qm_face {

// Clears both tables and builds them, as initialisation does for each level.
// Nothing happens for a null table, detH < 1 or detW > 256.
void BuildSpanTables(MByte *tableA, MByte *tableB, MLong width, MLong height, MLong detW,
                     MLong detH, MLong zoomQ10);

}  // namespace qm_face

#endif
