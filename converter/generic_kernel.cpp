// The generic kernel: every accepted pair of format classes, nearest or
// bilinear, any steps, mirrors and swapped axes, one pixel at a time with all
// format knowledge read from the context. The fast families reproduce it.
//
// Destination samples are addressed from their destination coordinates, so
// that subsampled chroma of a mirrored axis groups the same pixels whatever
// the rectangle. A chroma sample shared by several pixels always carries the
// value of the group's last pixel in the destination area (in traversal
// order), so that any split of the area into rectangles or bands writes the
// same bytes as one call over the whole area.
//
// Everything the pixel loop reads is copied into one local record first:
// byte stores may alias any memory, and locals keep the loop in registers.
#include "converter/byte_rows.h"
#include "converter/pp_types.h"
#include "qmmem.h"

#define QM_ALWAYS_INLINE inline __attribute__((always_inline))

namespace {

// Division of a non-negative coordinate by a plane divisor; a shift for powers of two.
struct Divider {
  MLong div;
  int shift;  // -1: not a power of two
  void Set(MLong d) {
    div = d > 0 ? d : 1;
    shift = -1;
    for (int s = 0; s < 31; ++s)
      if ((1 << s) == div) shift = s;
  }
  QM_ALWAYS_INLINE MLong operator()(MLong v) const { return shift >= 0 ? v >> shift : v / div; }
};

// One axis of the source-aligned destination rectangle.
struct DstAxis {
  bool mirrored;
  MLong lo, hi;  // the destination area along this axis
  QM_ALWAYS_INLINE MLong Dest(MLong c) const { return base + sign * c; }
  MLong base, sign;  // Dest(c) = base + sign x c
  void Finish() {
    base = mirrored ? lo + hi - 1 : 0;
    sign = mirrored ? -1 : 1;
  }
  // The traversal's last coordinate of the destination area in c's group of `d`.
  QM_ALWAYS_INLINE MLong GroupLast(MLong c, const Divider &d) const {
    MLong first = d(Dest(c)) * d.div;
    if (!mirrored) {
      MLong last = first + d.div - 1;
      return last < hi - 1 ? last : hi - 1;
    }
    return lo + hi - 1 - (first > lo ? first : lo);
  }
};

enum SrcKind { kSrcRGB, kSrcPalette, kSrcYUV, kSrcGrey };

struct Setup {
  MRECT rect;
  // Source.
  const MByte *srcPlane[3];
  MLong srcPitch[3], srcStep[3];
  Divider srcDivX[3], srcDivY[3];
  int srcPlanes;
  bool interp[3];
  bool bilinear;
  bool swapSrcLuma;
  MRECT clip;
  MLong validLeft, validRight;
  MLong orgSrcX, orgSrcY, orgDstX, orgDstY;
  MLong stepX, stepY;
  MLong srcMaskPos[3], srcMaskSize[3];
  MLong paletteBits;
  const MByte *palette;
  bool spareFromSrc;
  // Destination.
  MByte *dstPlane[3];
  MLong colAdv[3], rowAdv[3];
  Divider dstDivC[3], dstDivR[3];
  DstAxis colAxis, rowAxis;
  bool xorCol, xorRow;
  bool chroma, chromaGroups;
  int dstPlanes;
  MLong dstBytes;
  MLong dstMaskPos[3], dstMaskSize[3];
  bool sixteenFromYUV, copySpare;
  // Colour.
  MDWord kind;
  const MDWord *P;   // RGB to YUV
  const MDWord *tY, *tCb, *tCr;  // YUV to RGB
  const MByte *clamp;
  bool clip8;
  bool dither;
};

struct SrcRow {
  const MByte *row0[3];
  const MByte *row1[3];
  MLong fy;
};

struct SrcCol {
  MLong x0, x1, fx;
};

struct Pixel {
  MLong c[3];
  MLong spare;
};

QM_ALWAYS_INLINE MLong Lerp(MLong a, MLong b, MLong c, MLong d, MLong fx, MLong fy) {
  MLong top = (a << 16) + (b - a) * fx;
  MLong bottom = ((c << 16) + (d - c) * fx) >> 16;
  MLong t = top >> 16;
  return (((t << 16) + (bottom - t) * fy) >> 16) & 255;
}

QM_ALWAYS_INLINE MDWord LoadLE(const MByte *p, MLong bytes) {
  switch (bytes) {
    case 2: return (MDWord)p[0] | (MDWord)p[1] << 8;
    case 3: return (MDWord)p[0] | (MDWord)p[1] << 8 | (MDWord)p[2] << 16;
    case 4: return LoadRow32(p);
    default: return p[0];
  }
}

Setup Prepare(const MRECT *rect, const MLong dstPitches[3], const MLong srcPitches[3], MByte *dstPlanes[3],
              MByte *srcPlanes[3], const MPPContext &c) {
  Setup s;
  s.rect = *rect;
  const MDWord srcClass = c.SrcConv.dwClass, dstClass = c.DstConv.dwClass;
  s.palette = srcClass == kClassRGB ? c.SrcDesc.pPalette : MNull;
  SrcKind kind = srcClass == kClassRGB ? (s.palette ? kSrcPalette : kSrcRGB)
                                        : srcClass == kClassGrey ? kSrcGrey : kSrcYUV;
  s.srcPlanes = kind == kSrcYUV ? 3 : 1;
  for (int p = 0; p < 3; ++p) {
    s.srcPlane[p] = srcPlanes[p];
    s.srcPitch[p] = srcPitches[p];
    s.srcStep[p] = c.SrcConv.lStep[p];
    s.srcDivX[p].Set(c.lSrcDivX[p]);
    s.srcDivY[p].Set(c.lSrcDivY[p]);
    s.srcMaskPos[p] = c.lSrcMaskPos[p];
    s.srcMaskSize[p] = c.lSrcMaskSize[p];
    s.dstMaskPos[p] = c.lDstMaskPos[p];
    s.dstMaskSize[p] = c.lDstMaskSize[p];
  }
  s.interp[0] = c.bBilinear != 0;
  s.interp[1] = c.bBilinearC1 != 0;
  s.interp[2] = c.bBilinearC2 != 0;
  s.bilinear = c.bBilinear != 0;
  s.swapSrcLuma = MSwapY0Y1(srcClass);
  s.clip = c.rcClip;
  s.validLeft = c.rcDstValid.left;
  s.validRight = c.rcDstValid.right;
  s.orgSrcX = c.lOrgSrcX, s.orgSrcY = c.lOrgSrcY, s.orgDstX = c.lOrgDstX, s.orgDstY = c.lOrgDstY;
  s.stepX = c.lStepX, s.stepY = c.lStepY;
  s.paletteBits = (MLong)c.SrcDesc.dwColorSpace;
  s.spareFromSrc = kind == kSrcRGB && !s.bilinear && s.srcStep[0] == 4 && c.lSrcMaskPos[0] == 16;

  s.colAxis = {c.bSwapXY ? c.bMirrorV != 0 : c.bMirrorH != 0, c.rcAlignedFrame.left, c.rcAlignedFrame.right};
  s.rowAxis = {c.bSwapXY ? c.bMirrorH != 0 : c.bMirrorV != 0, c.rcAlignedFrame.top, c.rcAlignedFrame.bottom};
  s.colAxis.Finish();
  s.rowAxis.Finish();
  const bool dstRGB = dstClass == kClassRGB;
  s.dstPlanes = dstRGB || dstClass == kClassGrey ? 1 : 3;
  for (int p = 0; p < 3; ++p) {
    s.dstPlane[p] = dstPlanes[p];
    MLong colAdv = c.bSwapXY ? dstPitches[p] : c.DstConv.lStep[p];
    MLong rowAdv = c.bSwapXY ? c.DstConv.lStep[p] : dstPitches[p];
    // Advances of one destination index in the positive destination direction.
    s.colAdv[p] = s.colAxis.mirrored ? -colAdv : colAdv;
    s.rowAdv[p] = s.rowAxis.mirrored ? -rowAdv : rowAdv;
    s.dstDivC[p].Set(c.lDstDivX[p]);
    s.dstDivR[p].Set(c.lDstDivY[p]);
  }
  // Packed layouts with the luma pair exchanged: destination x is taken exclusive-or 1.
  const bool swapDstLuma = MSwapY0Y1(dstClass);
  s.xorCol = swapDstLuma && !c.bSwapXY;
  s.xorRow = swapDstLuma && c.bSwapXY;
  s.chroma = !dstRGB && dstClass != kClassGrey && dstPlanes[1] != MNull && dstPlanes[2] != MNull;
  s.chromaGroups = s.chroma && (s.dstDivC[1].div > 1 || s.dstDivR[1].div > 1);
  s.dstBytes = c.DstConv.lBitsPerPixel / 8;
  s.sixteenFromYUV = c.dwConvKind == 1 && c.DstConv.lBitsPerPixel == 16;
  s.copySpare = dstRGB && s.spareFromSrc && c.DstConv.lBitsPerPixel == 32 && c.lDstMaskPos[0] == 16;

  s.kind = c.dwConvKind;
  s.P = c.pTable;
  s.tY = c.pTable ? c.pTable + c.lYIndex : MNull;
  s.tCb = c.pTable ? c.pTable + c.lCbIndex : MNull;
  s.tCr = c.pTable ? c.pTable + c.lCrIndex : MNull;
  s.clamp = (const MByte *)c.pTable;
  s.clip8 = c.bClip8 != 0;
  s.dither = c.lDither != 0 && c.dwConvKind == 1;
  (void)kind;
  return s;
}

QM_ALWAYS_INLINE SrcRow RowAt(const Setup &s, MLong r) {
  int64_t sy = ((int64_t)s.orgSrcY * 65536) + (int64_t)(r - s.orgDstY) * s.stepY;
  if (s.bilinear) sy += (s.stepY - (s.stepY >> 1)) - 32768;
  MLong y0, fy;
  if (sy < (int64_t)s.clip.top * 65536) {
    y0 = s.clip.top;
    fy = 0;
  } else {
    y0 = sy >= ((int64_t)s.clip.bottom << 16) ? s.clip.bottom - 1 : (MLong)(sy >> 16);
    fy = (MLong)(sy & 0xffff);
  }
  SrcRow row;
  row.fy = fy;
  for (int p = 0; p < s.srcPlanes; ++p) {
    MLong m0 = s.srcDivY[p](y0), m1 = s.srcDivY[p](y0 + 1), mmax = s.srcDivY[p](s.clip.bottom - 1);
    bool last = m0 >= mmax;
    if (last) m0 = mmax;
    row.row0[p] = s.srcPlane[p] + (intptr_t)m0 * s.srcPitch[p];
    row.row1[p] = (!last && m1 != m0) ? row.row0[p] + s.srcPitch[p] : row.row0[p];
  }
  return row;
}

// Source columns of destination column cx, whose 16.16 position is sx.
QM_ALWAYS_INLINE SrcCol ColAt(const Setup &s, MLong cx, int64_t sx) {
  SrcCol col;
  if (cx < s.validLeft) {
    col.x0 = col.x1 = s.clip.left;
    col.fx = 0;
  } else if (cx < s.validRight - 1) {
    MLong x0 = (MLong)(sx >> 16);
    // Kept inside the clip rectangle; the second column never passes its right edge.
    if (x0 < s.clip.left) x0 = s.clip.left;
    if (x0 > s.clip.right - 1) x0 = s.clip.right - 1;
    col.x0 = x0;
    col.x1 = x0 + 1 < s.clip.right ? x0 + 1 : s.clip.right - 1;
    col.fx = (MLong)(sx & 0xffff);
  } else {
    col.x0 = col.x1 = s.clip.right - 1;
    col.fx = 0;
  }
  return col;
}

QM_ALWAYS_INLINE int64_t PositionX(const Setup &s, MLong cx) {
  int64_t sx = ((int64_t)s.orgSrcX * 65536) + (int64_t)(cx - s.orgDstX) * s.stepX;
  if (s.bilinear) sx += (s.stepX - (s.stepX >> 1)) - 32768;
  return sx;
}

QM_ALWAYS_INLINE const MByte *PaletteEntry(const Setup &s, const MByte *row, MLong x) {
  const MLong bits = s.paletteBits, q = 8 / bits, mask = (1 << bits) - 1;
  MLong index = (row[x / q] >> ((q - 1 - x % q) * bits)) & mask;
  return s.palette + 4 * index;
}

// Each channel scaled up to 8 bits with zero low bits.
QM_ALWAYS_INLINE void Channels(const Setup &s, MDWord v, MLong out[3]) {
  const MLong r = (MLong)(((v >> s.srcMaskPos[0]) << (32 - s.srcMaskSize[0])) >> 24);
  const MLong g = (MLong)(((v >> s.srcMaskPos[1]) << (32 - s.srcMaskSize[1])) >> 24);
  const MLong b = (MLong)(((v >> s.srcMaskPos[2]) << (32 - s.srcMaskSize[2])) >> 24);
  out[0] = r, out[1] = g, out[2] = b;
}

template <int kSrc>
QM_ALWAYS_INLINE Pixel Read(const Setup &s, const SrcCol &col, const SrcRow &row) {
  Pixel px;
  px.spare = 0;
  if (kSrc == kSrcPalette) {
    const MByte *a = PaletteEntry(s, row.row0[0], col.x0);
    if (!s.bilinear) {
      px.c[0] = a[2], px.c[1] = a[1], px.c[2] = a[0];
      return px;
    }
    const MByte *b = PaletteEntry(s, row.row0[0], col.x1), *c = PaletteEntry(s, row.row1[0], col.x0),
                *d = PaletteEntry(s, row.row1[0], col.x1);
    for (int k = 0; k < 3; ++k) {
      int i = 2 - k;
      px.c[k] = s.interp[k] ? Lerp(a[i], b[i], c[i], d[i], col.fx, row.fy) : a[i];
    }
    return px;
  }
  if (kSrc == kSrcRGB) {
    const MLong bytes = s.srcStep[0];
    const MDWord v = LoadLE(row.row0[0] + (intptr_t)col.x0 * bytes, bytes);
    Channels(s, v, px.c);
    if (!s.bilinear) {
      if (s.spareFromSrc) px.spare = (MLong)(v >> 24);
      return px;
    }
    MLong b[3], c[3], d[3];
    Channels(s, LoadLE(row.row0[0] + (intptr_t)col.x1 * bytes, bytes), b);
    Channels(s, LoadLE(row.row1[0] + (intptr_t)col.x0 * bytes, bytes), c);
    Channels(s, LoadLE(row.row1[0] + (intptr_t)col.x1 * bytes, bytes), d);
    for (int k = 0; k < 3; ++k)
      if (s.interp[k]) px.c[k] = Lerp(px.c[k], b[k], c[k], d[k], col.fx, row.fy);
    return px;
  }
  // YUV, grey and semi-planar: luma interpolated, chroma from the nearest sample.
  const MLong lx0 = s.swapSrcLuma ? col.x0 ^ 1 : col.x0;
  const MLong s0 = s.srcStep[0];
  const MByte *r0 = row.row0[0];
  MLong a = r0[(intptr_t)s.srcDivX[0](lx0) * s0];
  if (s.bilinear) {
    const MLong lx1 = s.swapSrcLuma ? col.x1 ^ 1 : col.x1;
    const MByte *r1 = row.row1[0];
    MLong b = r0[(intptr_t)s.srcDivX[0](lx1) * s0], c = r1[(intptr_t)s.srcDivX[0](lx0) * s0],
          d = r1[(intptr_t)s.srcDivX[0](lx1) * s0];
    a = Lerp(a, b, c, d, col.fx, row.fy);
  }
  px.c[0] = a;
  if (kSrc == kSrcGrey) {
    px.c[1] = px.c[2] = 128;
  } else {
    for (int p = 1; p < 3; ++p) px.c[p] = row.row0[p][(intptr_t)s.srcDivX[p](col.x0) * s.srcStep[p]];
  }
  return px;
}

QM_ALWAYS_INLINE MLong RGBToY(const Setup &s, const Pixel &px) {
  const MDWord *P = s.P;
  return (MLong)(P[px.c[0]] + P[256 + px.c[1]] + P[512 + px.c[2]]) >> 16;
}

QM_ALWAYS_INLINE void RGBToUV(const Setup &s, const Pixel &px, MLong yuv[3]) {
  const MDWord *P = s.P;
  const MLong r = px.c[0], g = px.c[1], b = px.c[2];
  yuv[1] = ((MLong)(P[768 + r] + P[1024 + g] + P[1280 + b]) >> 16) & 255;
  yuv[2] = ((MLong)(P[1280 + r] + P[1536 + g] + P[1792 + b]) >> 16) & 255;
}

QM_ALWAYS_INLINE void YUVToRGB(const Setup &s, const Pixel &px, MLong rgb[3], MLong err[3]) {
  const MDWord y = s.tY[px.c[0]], cb = s.tCb[px.c[1]], cr = s.tCr[px.c[2]];
  const MLong index[3] = {(MLong)(y + cr) >> 20, (MLong)(y + ((cb + cr) << 16)) >> 20, (MLong)(y + cb) >> 20};
  for (int k = 0; k < 3; ++k) {
    const MLong i = index[k] + err[k];
    if (s.dither) err[k] = i & ((1 << (8 - s.dstMaskSize[k])) - 1);
    if (s.clip8) {
      rgb[k] = s.clamp[i < 0 ? 0 : i > 1279 ? 1279 : i];
      continue;
    }
    // 16-bit clamps: 5-bit channels read the first part, others the 6-bit part;
    // each index stays inside its part, and narrower channels are cut to their width.
    const bool five = s.dstMaskSize[k] == 5;
    const MLong sh = i >> (five ? 3 : 2), lo = five ? 0 : 160, hi = five ? 159 : 479, width = five ? 5 : 6;
    MLong v = s.clamp[sh < lo ? lo : sh > hi ? hi : sh];
    if (s.dstMaskSize[k] < width) v >>= width - s.dstMaskSize[k];
    rgb[k] = v;
  }
}

// What a destination column needs, the same on every row: its source
// columns, its byte offsets in each destination plane (from the rectangle's
// first pixel), and for a chroma writer the column whose value it writes.
struct ColInfo {
  SrcCol src;
  intptr_t off[3];
  MLong chromaC;  // -1: not the chroma writer of its group
};

struct Bases {
  MLong col[3], row[3];
};

QM_ALWAYS_INLINE ColInfo MakeColInfo(const Setup &s, const Bases &b, MLong col, int64_t sx, bool dstYUV) {
  ColInfo ci;
  ci.src = ColAt(s, col, sx);
  MLong d = s.colAxis.Dest(col);
  ci.off[0] = (intptr_t)((s.xorCol ? d ^ 1 : d) - b.col[0]) * s.colAdv[0];
  ci.off[1] = ci.off[2] = 0;
  ci.chromaC = -1;
  if (dstYUV && s.chroma) {
    for (int p = 1; p < 3; ++p) ci.off[p] = (intptr_t)(s.dstDivC[p](d) - b.col[p]) * s.colAdv[p];
    ci.chromaC = col;
    if (s.chromaGroups) {
      // Chroma is written by the group's last column inside the rectangle,
      // with the value of its last column in the destination area.
      MLong last = s.colAxis.GroupLast(col, s.dstDivC[1]);
      ci.chromaC = col == (last < s.rect.right - 1 ? last : s.rect.right - 1) ? last : -1;
    }
  }
  return ci;
}

// kTable: the column records were made once for the call, else per pixel.
template <int kSrc, bool kDstRGB, bool kTable>
void RunRows(const Setup &in, const ColInfo *table) {
  const Setup s = in;  // a local copy: byte stores below cannot alias it
  MLong err[3] = {0, 0, 0};
  if (s.dither)
    for (int k = 0; k < 3; ++k) err[k] = ((1 << (8 - s.dstMaskSize[k])) - 1) >> 1;
  Bases b;
  for (int p = 0; p < s.dstPlanes; ++p) {
    b.col[p] = s.dstDivC[p](s.colAxis.Dest(s.rect.left));
    b.row[p] = s.dstDivR[p](s.rowAxis.Dest(s.rect.top));
  }
  const int64_t sx0 = PositionX(s, s.rect.left);
  for (MLong r = s.rect.top; r < s.rect.bottom; ++r) {
    const SrcRow row = RowAt(s, r);
    MByte *line[3];
    for (int p = 0; p < s.dstPlanes; ++p) {
      MLong d = s.rowAxis.Dest(r);
      if (p == 0 && s.xorRow) d ^= 1;
      line[p] = s.dstPlane[p] + (intptr_t)(s.dstDivR[p](d) - b.row[p]) * s.rowAdv[p];
    }
    // Chroma is written by the group's last row inside the rectangle, with the
    // value of its last row in the destination area.
    bool chromaRow = !kDstRGB && s.chroma;
    MLong chromaR = r;
    if (!kDstRGB && s.chromaGroups) {
      chromaR = s.rowAxis.GroupLast(r, s.dstDivR[1]);
      chromaRow = r == (chromaR < s.rect.bottom - 1 ? chromaR : s.rect.bottom - 1);
    }
    const SrcRow chromaSrcRow = chromaRow && chromaR != r ? RowAt(s, chromaR) : row;
    int64_t sx = sx0;
    for (MLong col = s.rect.left; col < s.rect.right; ++col, sx += s.stepX) {
      const ColInfo ci = kTable ? table[col - s.rect.left] : MakeColInfo(s, b, col, sx, !kDstRGB);
      const Pixel px = Read<kSrc>(s, ci.src, row);
      MByte *const out0 = line[0] + ci.off[0];
      if (kDstRGB) {
        MLong v[3];
        if (s.kind == 1)
          YUVToRGB(s, px, v, err);
        else
          v[0] = px.c[0], v[1] = px.c[1], v[2] = px.c[2];
        MDWord value = 0;
        for (int k = 0; k < 3; ++k) {
          const MDWord ch = s.sixteenFromYUV ? (MDWord)v[k] : (MDWord)v[k] >> (8 - s.dstMaskSize[k]);
          value |= ch << s.dstMaskPos[k];
        }
        if (s.copySpare) value |= (MDWord)px.spare << 24;
        switch (s.dstBytes) {
          case 4:
            StoreRow32(out0, value);
            continue;
          case 3: out0[2] = (MByte)(value >> 16); /* fall through */
          case 2: out0[1] = (MByte)(value >> 8); /* fall through */
          default: out0[0] = (MByte)value;
        }
        continue;
      }
      *out0 = (MByte)(s.kind == 3 ? RGBToY(s, px) : px.c[0]);
      if (!chromaRow || ci.chromaC < 0) continue;
      const MLong chromaC = ci.chromaC;
      const Pixel other = (chromaC != col || chromaR != r)
                              ? Read<kSrc>(s, ColAt(s, chromaC, PositionX(s, chromaC)), chromaSrcRow)
                              : px;
      MLong yuv[3];
      if (s.kind == 3)
        RGBToUV(s, other, yuv);
      else
        yuv[1] = other.c[1], yuv[2] = other.c[2];
      line[1][ci.off[1]] = (MByte)yuv[1];
      line[2][ci.off[2]] = (MByte)yuv[2];
    }
  }
}

// The column records of the rectangle (heap; null when short of memory, and
// the pixel loop then makes them itself).
ColInfo *MakeTable(const Setup &s, bool dstYUV) {
  const MLong n = s.rect.right - s.rect.left;
  ColInfo *t = (ColInfo *)MMemAlloc(MNull, (MDWord)((size_t)n * sizeof(ColInfo)));
  if (t == MNull) return MNull;
  Bases b;
  for (int p = 0; p < s.dstPlanes; ++p) b.col[p] = s.dstDivC[p](s.colAxis.Dest(s.rect.left));
  int64_t sx = PositionX(s, s.rect.left);
  for (MLong i = 0; i < n; ++i, sx += s.stepX) t[i] = MakeColInfo(s, b, s.rect.left + i, sx, dstYUV);
  return t;
}

template <int kSrc>
void RunFor(const Setup &s, bool dstRGB) {
  // One row needs no table; wide rows with few of them gain little from it.
  ColInfo *table = s.rect.bottom - s.rect.top > 1 ? MakeTable(s, !dstRGB) : MNull;
  if (table != MNull) {
    dstRGB ? RunRows<kSrc, true, true>(s, table) : RunRows<kSrc, false, true>(s, table);
    MMemFree(MNull, table);
  } else {
    dstRGB ? RunRows<kSrc, true, false>(s, MNull) : RunRows<kSrc, false, false>(s, MNull);
  }
}

}  // namespace

MRESULT ANY_ANY_C_SLOW(MPP_KERNEL_ARGS) {
  if (rect->right <= rect->left || rect->bottom <= rect->top) return QM_OK;
  const Setup s = Prepare(rect, dstPitches, srcPitches, dstPlanes, srcPlanes, *ctx);
  const MDWord srcClass = ctx->SrcConv.dwClass;
  const bool dstRGB = ctx->DstConv.dwClass == kClassRGB;
  if (srcClass == kClassRGB)
    s.palette ? RunFor<kSrcPalette>(s, dstRGB) : RunFor<kSrcRGB>(s, dstRGB);
  else if (srcClass == kClassGrey)
    RunFor<kSrcGrey>(s, dstRGB);
  else
    RunFor<kSrcYUV>(s, dstRGB);
  return QM_OK;
}
