// Row shrinking of the PNG decoder (see png_shrink.h).
#include "codecs/png/png_shrink.h"

namespace qm {
namespace png {

namespace {

template <int Bytes>
void ShrinkBytes(const MByte *source, MByte *out, const MWord *columnMap, MLong outWidth) {
  for (MLong j = 0; j < outWidth; ++j) {
    const MByte *s = source + (MLong)columnMap[j] * Bytes;
    MByte *o = out + j * Bytes;
    for (int k = 0; k < Bytes; ++k)
      if (s[k] != 0) o[k] = s[k];
  }
}

void ShrinkBits(const MByte *source, MByte *out, const MWord *columnMap, MLong outWidth,
                MLong depth) {
  const MLong mask = (1 << depth) - 1;
  for (MLong j = 0; j < outWidth; ++j) {
    MLong sbit = (MLong)columnMap[j] * depth, dbit = j * depth;
    MLong v = (source[sbit >> 3] >> (8 - depth - (sbit & 7))) & mask;
    out[dbit >> 3] = (MByte)(out[dbit >> 3] | (v << (8 - depth - (dbit & 7))));
  }
}

// Grey with alpha: the two bytes go together, and only a non-zero pair is
// written (a zero pair is what a cleared row already holds).
void ShrinkPairs(const MByte *source, MByte *out, const MWord *columnMap, MLong outWidth) {
  for (MLong j = 0; j < outWidth; ++j) {
    const MByte *s = source + (MLong)columnMap[j] * 2;
    if (s[0] != 0 || s[1] != 0) {
      out[2 * j] = s[0];
      out[2 * j + 1] = s[1];
    }
  }
}

}  // namespace

void ShrinkRow(const MByte *source, MByte *out, const MWord *columnMap, MLong outWidth,
               MLong pixelDepth) {
  switch (pixelDepth) {
    case 32: ShrinkBytes<4>(source, out, columnMap, outWidth); break;
    case 24: ShrinkBytes<3>(source, out, columnMap, outWidth); break;
    case 16: ShrinkPairs(source, out, columnMap, outWidth); break;
    case 8: ShrinkBytes<1>(source, out, columnMap, outWidth); break;
    case 4:
    case 2:
    case 1: ShrinkBits(source, out, columnMap, outWidth, pixelDepth); break;
    default: break;
  }
}

}  // namespace png
}  // namespace qm
