// The zoomed decode's band blocks: three planes of a band of decoded rows in
// a native PixelArrayFormat, one heap buffer, and the decode scale choice.
#include <string.h>

#include "imaging/codec_zoom.h"
#include "qmmem.h"

namespace {

// Sets up memory for decoding a large picture in bands. A format id is first turned into chroma
// shifts and a plane count, from which the allocator derives pitches and carves one heap buffer
// into up to three planes. Releasing frees the first plane's pointer only, since the other two
// point into the same buffer. A separate helper picks the coarsest decode reduction that still
// covers the wanted output size.
MLong CeilDiv(MLong v, MLong s) { return static_cast<MLong>((static_cast<MInt64>(v) + s - 1) / s); }

}  // namespace

bool ZoomBlockLayoutOf(MDWord format, ZoomBlockLayout *out) {
  ZoomBlockLayout l = {0, 0, 1, 1};
  switch (format) {
    case 1: case 2: l.bytes0 = 3; l.planes = 1; break;
    case 15: case 29: l.hShift = 1; l.vShift = 1; l.planes = 3; break;
    case 19: l.vShift = 1; l.planes = 3; break;
    case 20: l.hShift = 1; l.planes = 3; break;
    case 21: l.planes = 3; break;
    case 42: l.hShift = 2; l.planes = 3; break;
    case 43: l.vShift = 2; l.planes = 3; break;
    default: return false;
  }
  *out = l;
  return true;
}

MRESULT AllocBlockBuffer(MSIZE *size, MVoid *unused, MLong *rows, MByte *planes[3], MLong pitches[3], MDWord format) {
  (void)unused;
  ZoomBlockLayout l;
  if (size == MNull || planes == MNull || pitches == MNull) return QM_ERR_BAD_ARG;
  if (!ZoomBlockLayoutOf(format, &l)) return QM_ERR_UNSUPPORTED;
  if (size->cx < 1 || size->cy < 1) return QM_ERR_BAD_ARG;
  // For the planar formats a width of 100 gives a luma pitch of 112, and a horizontal shift of 1
  // makes the chroma pitch 56.
  const MInt64 w = size->cx, h = size->cy, a16 = (w + 15) & ~static_cast<MInt64>(15);
  MInt64 pitch0 = l.planes == 1 ? ((w * 24 + 31) / 32) * 4 : a16;
  MInt64 pitchC = l.planes == 1 ? 0 : a16 >> l.hShift;
  // Chroma rows rounded up, so that an odd band keeps its last chroma row.
  const MInt64 chromaRows = l.planes == 1 ? 0 : CeilDiv(size->cy, 1 << l.vShift);
  const MInt64 bytes = pitch0 * h + 2 * pitchC * chromaRows;
  if (bytes > 0x7FFFFFFF) return QM_ERR_UNSUPPORTED;
  pitches[0] = static_cast<MLong>(pitch0);
  pitches[1] = pitches[2] = static_cast<MLong>(pitchC);
  if (rows != MNull) *rows = size->cy;
  // Pitches and row count are already filled in here, so a caller that brings its own planes still
  // gets the geometry, and nothing is allocated.
  if (planes[0] != MNull) return QM_OK;
  MByte *p = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(bytes)));
  if (p == MNull) return QM_ERR_NO_MEMORY;
  memset(p, 0xFF, static_cast<size_t>(bytes));
  planes[0] = p;
  planes[1] = l.planes == 1 ? MNull : p + pitch0 * h;
  planes[2] = l.planes == 1 ? MNull : planes[1] + pitchC * chromaRows;
  return QM_OK;
}

MVoid FreeBlockBuffer(MByte *planes[3]) {
  if (planes == MNull) return;
  MMemFree(MNull, planes[0]);
  planes[0] = planes[1] = planes[2] = MNull;
}

MVoid GetDecodeScaleSize(MSIZE image, MSIZE source, MSIZE output, MSIZE *decoded, MLong *shift) {
  *decoded = source;
  *shift = 0;
  if (image.cx < 16 || image.cy < 16 || source.cx < 1 || source.cy < 1) return;
  const double rx = static_cast<double>(output.cx) / source.cx, ry = static_cast<double>(output.cy) / source.cy;
  // The larger ratio decides, so that neither axis is decoded smaller than its output.
  const double r = rx > ry ? rx : ry;
  struct Step { double ratio; MLong shift; } steps[] = {{0.125, 3}, {0.25, 2}, {0.5, 1}};
  // Exact matches go first: the strict test below would send a ratio of 0.25 on to the 1/2 step.
  for (const Step &st : steps)
    if (r == st.ratio) {
      *shift = st.shift;
      *decoded = output;
      return;
    }
  // Steps run from smallest to largest, so the first one above r wins: 4000x3000 to 700x500 gives
  // r = 0.175, hence shift 2 and 1000x750. Above 0.5 nothing matches and the full source size
  // stays.
  for (const Step &st : steps)
    if (r < st.ratio) {
      const MLong s = 1 << st.shift;
      *shift = st.shift;
      decoded->cx = st.shift == 1 ? (source.cx + 1) / 2 : CeilDiv(source.cx, s);
      decoded->cy = st.shift == 1 ? (source.cy + 1) / 2 : CeilDiv(source.cy, s);
      return;
    }
}
