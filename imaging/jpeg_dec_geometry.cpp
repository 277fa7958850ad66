// Region, scale, plane-size and edge arithmetic of the JPEG decoder component.
#include "imaging/jpeg_dec_geometry.h"

#include <stdint.h>
#include <string.h>

#include "qmdisplay.h"

namespace qmcomp {

namespace {

// Works out the regions, plane sizes and pitches of a scaled JPEG decode, and patches edge samples
// once the rows are there. The state is the caller's JpegGeometry: GeometryStart sets it to the
// whole image at scale 1, and SetCropRegion later replaces the scaled and effective regions and
// the output size. PlaneSizes and RepairEdges read the scaled region, so they must come after it
// is settled. Left and top are rounded down and right and bottom up, so rounding widens a region.
// CeilDiv serves this for non-negative values and a positive divisor.
MInt64 CeilDiv(MInt64 a, MInt64 b) { return (a + b - 1) / b; }

bool ChromaRepaired(MDWord f) { return f == PAF_YUV444PL || f == PAF_YUV420PL || f == PAF_YUV422HPL || f == PAF_YUV422VPL; }
bool HalvedChroma(MDWord f) { return f == PAF_YUV422HPL || f == PAF_YUV420PL || f == PAF_YUV422VPL; }

MVoid CopyColumn(MByte *plane, MLong pitch, MLong rows, MLong to, MLong from) {
  if (plane == MNull || to < 0 || from < 0) return;
  // The row offset is taken in 64 bits because y * pitch can pass 2^31 in a large plane.
  for (MLong y = 0; y < rows; ++y) plane[static_cast<MInt64>(y) * pitch + to] = plane[static_cast<MInt64>(y) * pitch + from];
}

// bytes must not exceed the pitch, or the two rows overlap, which memcpy does not allow. Row 0 has
// no row above it, so to starts at 1.
MVoid CopyRowBack(MByte *plane, MLong pitch, MLong to, MLong bytes) {
  if (plane == MNull || to < 1 || bytes < 1) return;
  memcpy(plane + static_cast<MInt64>(to) * pitch, plane + static_cast<MInt64>(to - 1) * pitch, static_cast<size_t>(bytes));
}

}  // namespace

MVoid SamplingFactors(MDWord format, MLong *h, MLong *v) {
  switch (format) {
    case PAF_YUV420PL: *h = 2; *v = 2; break;
    case PAF_YUV422VPL: *h = 1; *v = 2; break;
    case PAF_YUV422HPL: *h = 2; *v = 1; break;
    case PAF_YUV444PL:
    case PAF_GRAY8: *h = 1; *v = 1; break;
    case 42: *h = 4; *v = 1; break;
    case 43: *h = 1; *v = 4; break;
    // Callers must preset both factors, as RepairEdges does with 1 and 1.
    default: break;
  }
}

MVoid GeometryStart(JpegGeometry *g) {
  // An odd width makes outW one larger than the scaled region: 641 gives 642, while the regions
  // below keep 641. SetCropRegion takes outW from the region without this rounding.
  g->outW = static_cast<MLong>((static_cast<MInt64>(g->imageW) + 1) & ~static_cast<MInt64>(1));
  g->outH = static_cast<MLong>((static_cast<MInt64>(g->imageH) + 1) & ~static_cast<MInt64>(1));
  const MLong whole[4] = {0, 0, g->imageW, g->imageH};
  memcpy(g->requested, whole, sizeof(whole));
  memcpy(g->effective, whole, sizeof(whole));
  memcpy(g->scaled, whole, sizeof(whole));
  g->scale = 1;
  g->whole = 1;
}

MVoid PlaneSizes(JpegGeometry *g) {
  const MInt64 w = static_cast<MInt64>(g->scaled[2]) - g->scaled[0];
  const MInt64 h = static_cast<MInt64>(g->scaled[3]) - g->scaled[1];
  MInt64 size[3] = {0, 0, 0}, pitch[3] = {0, 0, 0};
  // Both branches round the first pitch up to 4 bytes: 5 pixels of 3 bytes need 15 and get 16.
  if (g->rgb != 0) {
    // What the B,G,R path writes: h rows of 3-byte pixels at pitch 0.
    pitch[0] = ((w * 24 + 31) / 32) * 4;
    size[0] = pitch[0] * h;
  } else if (g->mcuW > 0 && g->mcuH > 0 && g->hf > 0 && g->vf > 0) {
    // Planes hold whole MCUs. A 100 x 50 region with 16 x 16 MCUs, 8 bits and factors 2 and 2 has
    // 7 columns and 4 rows: pitch 112 and 64 rows give 7168 bytes, and each chroma plane has pitch
    // 56 and 32 rows, 1792 bytes.
    const MInt64 mcuRows = CeilDiv(h, g->mcuH), mcuCols = CeilDiv(w, g->mcuW);
    pitch[0] = ((mcuCols * g->bits * g->mcuW + 31) / 32) * 4;
    size[0] = g->mcuH * mcuRows * pitch[0];
    pitch[1] = pitch[2] = CeilDiv(pitch[0], g->hf);
    size[1] = size[2] = CeilDiv(g->mcuH * mcuRows, g->vf) * pitch[1];
  }
  // The caller adds up the three sizes for one block: refuse what a 32-bit
  // size cannot hold rather than report a wrapped one.
  g->sizesFit = size[0] + size[1] + size[2] <= INT32_MAX && pitch[0] <= INT32_MAX;
  // If the sum does not fit, all three sizes become 0, but a pitch that fits is still reported.
  for (int i = 0; i < 3; ++i) {
    g->planeSize[i] = g->sizesFit ? static_cast<MLong>(size[i]) : 0;
    g->pitch[i] = pitch[i] <= INT32_MAX ? static_cast<MLong>(pitch[i]) : 0;
  }
}

MVoid ScaledRequest(const JpegGeometry &g, MLong out[4]) {
  const MLong s = g.scale;
  out[0] = g.requested[0] / s;
  out[1] = g.requested[1] / s;
  // At scale 4 a request from 5 to 13 becomes 1 to 4, which keeps the output pixels it covers only
  // in part.
  out[2] = static_cast<MLong>(CeilDiv(g.requested[2], s));
  out[3] = static_cast<MLong>(CeilDiv(g.requested[3], s));
}

MVoid SetCropRegion(JpegGeometry *g, MLong region[4]) {
  const MInt64 s = g->scale, W = g->imageW, H = g->imageH, mw = g->mcuW, mh = g->mcuH;
  // Without an MCU size there is nothing to align to, so region and g stay as they were.
  if (mw < 1 || mh < 1) return;
  auto clamp = [](MInt64 v, MInt64 hi) { return v < hi ? v : hi; };
  // Multiplying by s brings the region to image pixels, where MCUs are counted. With W = 100,
  // 16-pixel MCUs and s = 2, 10 to 30 becomes 20 to 60, widens to 16 to 64 and is stored as 8 to
  // 32.
  const MInt64 x0 = clamp(region[0] * s, W), y0 = clamp(region[1] * s, H);
  const MInt64 x1 = clamp(region[2] * s, W), y1 = clamp(region[3] * s, H);
  const MInt64 c0 = x0 / mw, r0 = y0 / mh, c1 = CeilDiv(x1, mw), r1 = CeilDiv(y1, mh);
  const MInt64 X0 = clamp(mw * c0, W), Y0 = clamp(mh * r0, H);
  MInt64 X1 = clamp(mw * c1, W), Y1 = clamp(mh * r1, H);
  // An inverted region collapses to an empty one at its left or top edge.
  if (X1 < X0) X1 = X0;
  if (Y1 < Y0) Y1 = Y0;
  // The rounded-up edge can lie past the image: 100 pixels at scale 8 give 13, and 13 * 8 is 104.
  // RepairEdges recognises a partial last column or row by this.
  const MLong scaled[4] = {static_cast<MLong>(X0 / s), static_cast<MLong>(Y0 / s), static_cast<MLong>(CeilDiv(X1, s)),
                           static_cast<MLong>(CeilDiv(Y1, s))};
  memcpy(region, scaled, sizeof(scaled));
  memcpy(g->scaled, scaled, sizeof(scaled));
  const bool empty = g->requested[2] == g->requested[0] || g->requested[3] == g->requested[1];
  for (int i = 0; i < 4; ++i) g->effective[i] = empty ? scaled[i] : static_cast<MLong>(scaled[i] * s);
  g->outW = scaled[2] - scaled[0];
  g->outH = scaled[3] - scaled[1];
  if (!(X0 == 0 && Y0 == 0 && X1 == W && Y1 == H)) g->whole = 0;
}

// Rounds as ScaledRequest does but for a trial scale, so g.scale need not be changed to test one.
bool ScaleGives(const JpegGeometry &g, MLong s, MLong w, MLong h) {
  return CeilDiv(g.requested[2], s) - g.requested[0] / s == w && CeilDiv(g.requested[3], s) - g.requested[1] / s == h;
}

MVoid RepairEdges(const JpegGeometry &g, MDWord format, MByte *const planes[3], const MLong pitches[3], MLong lines) {
  MLong hf = 1, vf = 1;
  SamplingFactors(format, &hf, &vf);
  // Columns are repaired over the decoded lines, the bottom row by the region's height. The right
  // edge goes first, so that the row copied down carries the repaired corner.
  const MLong w = g.scaled[2] - g.scaled[0], h = g.scaled[3] - g.scaled[1], n = lines;
  const MInt64 s = g.scale;
  const bool chroma = planes[1] != MNull && planes[2] != MNull;

  // Right edge.
  if (static_cast<MInt64>(g.scaled[2]) * s > g.imageW && w > 1) {
    CopyColumn(planes[0], pitches[0], n, w - 1, w - 2);
    // The chroma sample needs a left neighbour: at w = 2 with halved chroma
    // the last sample is the first one.
    const MLong ci = (w - 1) / hf;
    if (ChromaRepaired(format) && chroma && ci >= 1)
      for (int p = 1; p < 3; ++p) CopyColumn(planes[p], pitches[p], n / vf, ci, ci - 1);
  } else if (w % 2 == 1 && w >= 2 && HalvedChroma(format) && chroma) {
    for (int p = 1; p < 3; ++p) CopyColumn(planes[p], pitches[p], n / vf, w / hf, w / hf - 1);
  } else if (w % 4 != 0 && w > 4 && format == 42 && chroma) {
    // With w = 10 the chroma has columns 0 to 2, and the partly covered column 2 is taken from
    // column 1.
    for (int p = 1; p < 3; ++p) CopyColumn(planes[p], pitches[p], n / vf, w / 4, w / 4 - 1);
  }

  // Bottom edge.
  const MLong c = static_cast<MLong>(CeilDiv(h, vf));
  const MLong chromaBytes = static_cast<MLong>(CeilDiv(w, hf));
  if (static_cast<MInt64>(g.scaled[3]) * s > g.imageH && h > 1) {
    CopyRowBack(planes[0], pitches[0], h - 1, w);
    if (ChromaRepaired(format) && chroma && c >= 2)
      for (int p = 1; p < 3; ++p) CopyRowBack(planes[p], pitches[p], c - 1, chromaBytes);
  } else if (h % 2 == 1 && vf == 2 && HalvedChroma(format) && chroma && c >= 2) {
    // Only vertically halved chroma lacks a last row at an odd height; the
    // last chroma row of 4:2:2 (horizontal) is decoded and stays.
    for (int p = 1; p < 3; ++p) CopyRowBack(planes[p], pitches[p], c - 1, chromaBytes);
  }
}

}  // namespace qmcomp
