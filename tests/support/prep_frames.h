// prep_frames.h - camera frames for the search-stage tests, and an
// independent reading of every preview layout: the Y, U and V (or R, G, B)
// of a pixel straight from the byte addressing of the layout table.
#ifndef QM_TESTS_SUPPORT_PREP_FRAMES_H
#define QM_TESTS_SUPPORT_PREP_FRAMES_H

#include <stdint.h>

#include <vector>

#include "qmcomdef.h"

namespace qmtest {

// The eleven layouts of preview frames.
extern const MLong kPreviewFormats[11];
const char *PrepFormatName(MLong format);
bool PrepFormatIsRgb(MLong format);
bool PrepFormatIsPlanar(MLong format);  // 5, 10, 11: chroma after the luma plane

// Bytes of one pixel row and of the whole frame at `pitch`.
int64_t PrepRowBytes(MLong format, MLong width);
int64_t PrepFrameBytes(MLong format, MLong width, MLong height, MLong pitch);

// Fills `bytes` (PrepFrameBytes long) with pseudo-random bytes from `seed`.
void FillRandom(std::vector<MByte> *bytes, uint32_t seed);

// Rewrites the bytes that carry the luma of every pixel so that its luma is
// picture[y * width + x]. RGB layouts get R = G = B (for the 16-bit layouts
// the picture must hold multiples of 8, which the fields keep exactly).
void WriteLumaPicture(MLong format, MByte *frame, MLong width, MLong height, MLong pitch,
                      const MByte *picture);

// Colour of pixel (x, y) read from the frame's bytes.
struct PixelColour {
  MLong y;        // luma (RGB: the integer luma formula)
  MLong u, v;     // chroma of the layout (YUV) or the full-matrix form (RGB)
  MLong du, dv;   // RGB only: the colour-difference form
  MLong r, g, b;  // RGB only
};
PixelColour ReadPixel(MLong format, const MByte *frame, MLong width, MLong height, MLong pitch,
                      MLong x, MLong y);

}  // namespace qmtest

#endif
