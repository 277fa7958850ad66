// Region and band copies of the bitmap source.
#include "imaging/bitmap_region_copy.h"

#include <string.h>

#include "qmcomdef.h"

namespace qmcomp {

namespace {

// Copies a rectangle of pixels out of one bitmap, or out of a stack of bands, one row at a time.
// CopyRegion works out the band, row and byte offset for each destination row, first for plane 0
// and then for the chroma planes, and CopyRow does the bounded memcpy. Rows are found by division,
// so in band mode the stack must first pass BandsFormPicture.
MInt64 RowBytes(MInt64 bits, MInt64 width) { return ((bits * width + 31) / 32) * 4; }

// One row of `bytes` from (row, offset) of a source plane, cut to what the
// source row holds after the offset and to the destination's pitch.
MVoid CopyRow(const MBITMAP &src, int plane, MLong row, MInt64 offset, MInt64 bytes, MByte *dst, MLong dstPitch) {
  const MInt64 srcPitch = src.lPitch[plane];
  if (src.pPlane[plane] == MNull || dst == MNull || offset >= srcPitch) return;
  MInt64 n = bytes;
  // The padded count can overrun the source row: 2 pixels of 8 bits count as 4 bytes, but at
  // offset 2 of a 4-byte row only 2 remain.
  if (n > srcPitch - offset) n = srcPitch - offset;
  if (dstPitch > 0 && n > dstPitch) n = dstPitch;
  if (n <= 0) return;
  memcpy(dst, src.pPlane[plane] + static_cast<MInt64>(row) * srcPitch + offset, static_cast<size_t>(n));
}

}  // namespace

MVoid CopyRegion(const MBITMAP *bands, MLong bandCount, bool bandMode, MLong pictureHeight, const MLong region[4],
                 const RegionLayout &layout, MByte *const planes[3], const MLong pitches[3]) {
  const MLong left = region[0], top = region[1];
  const MInt64 w = static_cast<MInt64>(region[2]) - left;
  const MLong rows = region[3] - top;
  if (w <= 0 || rows <= 0 || bandCount < 1) return;
  const MInt64 bytesPerPixel = layout.bits / 8;
  const MInt64 rowBytes = RowBytes(layout.bits, w);
  // With 480 rows in 4 bands each holds 120, so image row 250 is row 10 of band 2.
  const MLong perBand = bandMode ? pictureHeight / bandCount : pictureHeight;
  if (perBand < 1) return;
  // Which band holds an image row, and the row inside it.
  auto locate = [&](MLong imageRow, MLong *within) {
    MLong band = bandMode ? imageRow / perBand : 0;
    if (band >= bandCount) band = bandCount - 1;
    *within = imageRow - band * perBand;
    return band;
  };

  for (MLong r = 0; r < rows; ++r) {
    MLong within = 0;
    const MLong band = locate(top + r, &within);
    CopyRow(bands[band], 0, within, left * bytesPerPixel, rowBytes,
            planes[0] + static_cast<MInt64>(r) * pitches[0], pitches[0]);
  }
  if (layout.planes != 3) return;

  const MLong h = static_cast<MLong>(layout.hFactor), v = static_cast<MLong>(layout.vFactor);
  // For 10 pixels of 8 bits and h = 2, bands move 12 / 2 = 6 bytes, while one bitmap pads its 5
  // samples to 8.
  const MInt64 chromaBytes = bandMode ? rowBytes / h : RowBytes(layout.bits, w / h);
  const MInt64 chromaOffset = (left / h) * bytesPerPixel;
  // Rounds down: 7 rows with v = 2 give 3 chroma rows.
  for (MLong c = 0; c < rows / v; ++c) {
    MLong within = 0, band = 0, chromaRow = 0;
    if (bandMode) {
      band = locate(top + c * v, &within);
      chromaRow = within / v;
    } else {
      chromaRow = top / v + c;
    }
    for (int p = 1; p < 3; ++p)
      CopyRow(bands[band], p, chromaRow, chromaOffset, chromaBytes,
              planes[p] + static_cast<MInt64>(c) * pitches[p], pitches[p]);
  }
}

bool BandsFormPicture(const MBITMAP *bands, MLong bandCount, MLong width, MLong height, MDWord format) {
  if (bands == MNull || bandCount < 1) return false;
  const MLong bandHeight = bands[0].lHeight;
  // The total is formed in 64 bits, so a large band count cannot wrap into a match.
  if (bandHeight < 1 || static_cast<MInt64>(bandHeight) * bandCount != height) return false;
  for (MLong i = 0; i < bandCount; ++i) {
    const MBITMAP &b = bands[i];
    if (b.lWidth != width || b.lHeight != bandHeight || b.dwPixelArrayFormat != format) return false;
  }
  return true;
}

}  // namespace qmcomp
