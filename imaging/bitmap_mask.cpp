// The two-key mask of a 24-bit picture: 0 at one key colour, 255 at the
// other, graded along the channel in which the keys differ.
#include "imaging/bitmap_transform.h"
#include "imaging/result_filter.h"

namespace {

const MDWord g_dwGetMaskBufReturn[] = {QM_ERR_BAD_ARG, QM_ERR_UNSUPPORTED};

// Byte i of a pixel (B, G, R) against the colour word (red in bits 0-7).
MLong ColourByte(MDWord colour, int i) { return static_cast<MLong>((colour >> (16 - 8 * i)) & 0xFF); }

}  // namespace

MRESULT MdGetMaskBuffer(const MBITMAP *picture, MDWord colourA, MDWord colourB, MBITMAP *mask) {
  if (picture == MNull || mask == MNull || picture->pPlane[0] == MNull || mask->pPlane[0] == MNull)
    return QM_ERR_BAD_ARG;
  if (picture->dwPixelArrayFormat != 0x16000777u || mask->dwPixelArrayFormat != 0x64000000u)
    return QM_ERR_UNSUPPORTED;
  if (picture->lWidth != mask->lWidth || picture->lHeight != mask->lHeight) return QM_ERR_BAD_ARG;
  int key = 0;
  while (key < 3 && ColourByte(colourA, key) == ColourByte(colourB, key)) ++key;
  if (key == 3) return QM_ERR_BAD_ARG;

  // The mask value of every key-channel level, so no pixel divides.
  const MLong a = ColourByte(colourA, key), b = ColourByte(colourB, key);
  MByte level[256];
  for (MLong p = 0; p < 256; ++p) {
    const MLong t = (p - b) * 255 / (a - b);
    level[p] = static_cast<MByte>(t < 0 ? 255 : t > 255 ? 0 : 255 - t);
  }
  const MByte a0 = static_cast<MByte>(ColourByte(colourA, 0)), a1 = static_cast<MByte>(ColourByte(colourA, 1)),
              a2 = static_cast<MByte>(ColourByte(colourA, 2));
  const MByte b0 = static_cast<MByte>(ColourByte(colourB, 0)), b1 = static_cast<MByte>(ColourByte(colourB, 1)),
              b2 = static_cast<MByte>(ColourByte(colourB, 2));
  for (MLong y = 0; y < picture->lHeight; ++y) {
    const MByte *p = picture->pPlane[0] + static_cast<intptr_t>(picture->lPitch[0]) * y;
    MByte *m = mask->pPlane[0] + static_cast<intptr_t>(mask->lPitch[0]) * y;
    for (MLong x = 0; x < picture->lWidth; ++x, p += 3) {
      if (p[0] == b0 && p[1] == b1 && p[2] == b2)
        m[x] = 255;
      else if (p[0] == a0 && p[1] == a1 && p[2] == a2)
        m[x] = 0;
      else
        m[x] = level[p[key]];
    }
  }
  return FilterResult(QM_OK, g_dwGetMaskBufReturn);
}
