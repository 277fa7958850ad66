/* Chroma zooms of the planar and semi-planar layouts, with and without the
 * skin test fused in. */
#include <stddef.h>

#include "face/prep/mask_skin.h"
#include "face/prep/zoom_planes.h"

namespace {

using qm_face::IsSkin;
using qm_face::kSkinBoundNormal;

/* Where one layout keeps its chroma: a U and a V row start, the distance
 * between two chroma samples of a row (1 for planes, 2 for pairs) and the
 * row multiplier of the step (2 for full-height 4:2:2 planes). */
struct ChromaSource {
  const MByte *u;
  const MByte *v;
  MLong pitch;
  MLong sampleStep;
  // Planes that keep a chroma row for each luma row need twice the row advance to cover the same
  // picture height.
  MLong rowStepFactor;
};

// Only ever clears a mask byte, so columns closed earlier stay closed. It reads the output
// samples, which must therefore be written first.
inline void TestColumn(const MByte *outU, const MByte *outV, MByte *mask, MLong i) {
  if (!IsSkin(outU[i], outV[i], kSkinBoundNormal)) mask[i] = 0;
}

// Nearest-sample zoom in Q11 chroma positions: t is twice the Q10 luma step, so one walk serves
// luma and chroma alike. With t = 4096 the positions 512, 4608 and 8704 pick chroma columns 0, 2
// and 4. Source bounds are not tested here; the caller has to choose a region that fits.
void ZoomChroma(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch, const ChromaSource &src,
                MLong chromaWidth, MLong chromaHeight, MByte *mask, MLong maskPitch) {
  if (chromaWidth < 1 || chromaHeight < 1) return;
  // For factor 2 and t = 2048, output rows 0, 1, 2 read source rows 0, 2, 4 while the columns
  // still advance by one.
  const MLong rowStep = t * src.rowStepFactor;
  const MLong k = src.sampleStep;
  // 512 is a quarter of a chroma sample in Q11, which is the same half luma pixel that the luma
  // zoom starts from in Q10.
  MLong rowPos = 512;
  for (MLong j = 0; j < chromaHeight; ++j, rowPos += rowStep) {
    // The cast comes before the multiplication so that the byte offset is computed at pointer
    // width.
    const ptrdiff_t rowOffset = (ptrdiff_t)(rowPos >> 11) * src.pitch;
    const MByte *rowU = src.u + rowOffset;
    const MByte *rowV = src.v + rowOffset;
    MByte *outU = dstU + (ptrdiff_t)j * dstChromaPitch;
    MByte *outV = dstV + (ptrdiff_t)j * dstChromaPitch;
    MByte *maskRow = mask != nullptr ? mask + (ptrdiff_t)j * maskPitch : nullptr;
    MLong pos = 512;
    MLong i = 0;
    // Leaves at most three columns to the tail loop: width 10 runs groups at 0 and 4, then columns
    // 8 and 9 singly.
    for (; i + 3 < chromaWidth; i += 4) {
      for (MLong n = 0; n < 4; ++n, pos += t) {
        const MLong c = (pos >> 11) * k;
        outU[i + n] = rowU[c];
        outV[i + n] = rowV[c];
      }
      // The first mask byte decides for the whole group: at 2 or more, none of its four columns is
      // tested, though their chroma has already been written.
      if (maskRow != nullptr && maskRow[i] < 2) {
        for (MLong n = 0; n < 4; ++n) TestColumn(outU, outV, maskRow, i + n);
      }
    }
    // Here pos carries on from the last group, and each column is tested on its own.
    for (; i < chromaWidth; ++i, pos += t) {
      const MLong c = (pos >> 11) * k;
      outU[i] = rowU[c];
      outV[i] = rowV[c];
      if (maskRow != nullptr) TestColumn(outU, outV, maskRow, i);
    }
  }
}

inline ChromaSource Planes(const MByte *srcU, const MByte *srcV, MLong pitch, MLong rowFactor) {
  ChromaSource s = {srcU, srcV, pitch, 1, rowFactor};
  return s;
}

// uOff and vOff are 0 or 1 and pick the byte within a pair. Sample 3 lies at bytes 6 and 7, hence
// the step of 2.
inline ChromaSource Pairs(const MByte *pairs, MLong pitch, MLong uOff, MLong vOff) {
  ChromaSource s = {pairs + uOff, pairs + vOff, pitch, 2, 1};
  return s;
}

}  // namespace

void ZoomYUV420UV(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch, const MByte *srcU,
                  const MByte *srcV, MLong chromaWidth, MLong chromaHeight,
                  MLong srcChromaPitch) {
  // A null mask turns the skin test off, so the mask pitch of 0 is never used.
  ZoomChroma(dstU, dstV, t, dstChromaPitch, Planes(srcU, srcV, srcChromaPitch, 1), chromaWidth,
             chromaHeight, nullptr, 0);
}

void ZoomUV_YV12(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch, const MByte *srcU,
                 const MByte *srcV, MLong chromaWidth, MLong chromaHeight,
                 MLong srcChromaPitch) {
  ZoomYUV420UV(dstU, dstV, t, dstChromaPitch, srcU, srcV, chromaWidth, chromaHeight,
               srcChromaPitch);
}

void ZoomUV_PYUV422(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch, const MByte *srcU,
                    const MByte *srcV, MLong chromaWidth, MLong chromaHeight,
                    MLong srcChromaPitch) {
  ZoomChroma(dstU, dstV, t, dstChromaPitch, Planes(srcU, srcV, srcChromaPitch, 2), chromaWidth,
             chromaHeight, nullptr, 0);
}

void ZoomLPYUV420UV(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch,
                    const MByte *srcPairs, MLong chromaWidth, MLong chromaHeight,
                    MLong srcPitch) {
  ZoomChroma(dstU, dstV, t, dstChromaPitch, Pairs(srcPairs, srcPitch, 1, 0), chromaWidth,
             chromaHeight, nullptr, 0);
}

void ZoomLPYIUV420UV(MByte *dstU, MByte *dstV, MLong t, MLong dstChromaPitch,
                     const MByte *srcPairs, MLong chromaWidth, MLong chromaHeight,
                     MLong srcPitch) {
  ZoomChroma(dstU, dstV, t, dstChromaPitch, Pairs(srcPairs, srcPitch, 0, 1), chromaWidth,
             chromaHeight, nullptr, 0);
}

// The mask needs its starting values before this call, one byte per output chroma sample. The
// argument order differs from the plain zoom: mask comes fourth and dstChromaPitch follows the
// source pitch.
void ZoomYUV420UV_WithSkin(MByte *dstU, MByte *dstV, MLong t, MByte *mask, const MByte *srcU,
                           const MByte *srcV, MLong chromaWidth, MLong chromaHeight,
                           MLong srcChromaPitch, MLong dstChromaPitch, MLong maskPitch) {
  ZoomChroma(dstU, dstV, t, dstChromaPitch, Planes(srcU, srcV, srcChromaPitch, 1), chromaWidth,
             chromaHeight, mask, maskPitch);
}

void ZoomLPYUV420UV_WithSkin(MByte *dstU, MByte *dstV, MLong t, MByte *mask,
                             const MByte *srcPairs, MLong chromaWidth, MLong chromaHeight,
                             MLong srcPitch, MLong dstChromaPitch, MLong maskPitch) {
  // Offsets 1 and 0: V is the first byte of each pair.
  ZoomChroma(dstU, dstV, t, dstChromaPitch, Pairs(srcPairs, srcPitch, 1, 0), chromaWidth,
             chromaHeight, mask, maskPitch);
}

void ZoomLPYIUV420UV_WithSkin(MByte *dstU, MByte *dstV, MLong t, MByte *mask,
                              const MByte *srcPairs, MLong chromaWidth, MLong chromaHeight,
                              MLong srcPitch, MLong dstChromaPitch, MLong maskPitch) {
  // Offsets 0 and 1: U is the first byte, the only difference from the LPYUV420 variant.
  ZoomChroma(dstU, dstV, t, dstChromaPitch, Pairs(srcPairs, srcPitch, 0, 1), chromaWidth,
             chromaHeight, mask, maskPitch);
}

