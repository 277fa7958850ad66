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
#include "converter/pp_types.h"

namespace {

// Division of a non-negative coordinate by a plane divisor; a shift for powers of two.
struct Divider {
  MLong div = 1;
  int shift = 0;
  void Set(MLong d) {
    div = d > 0 ? d : 1;
    shift = -1;
    for (int s = 0; s < 31; ++s)
      if ((1 << s) == div) shift = s;
  }
  MLong operator()(MLong v) const { return shift >= 0 ? v >> shift : v / div; }
};

// One axis of the source-aligned destination rectangle.
struct DstAxis {
  bool mirrored;
  MLong lo, hi;  // the destination area along this axis
  MLong Dest(MLong c) const { return mirrored ? lo + hi - 1 - c : c; }
  // The traversal's last coordinate of the destination area in c's group of `d`.
  MLong GroupLast(MLong c, const Divider &d) const {
    MLong first = d(Dest(c)) * d.div;
    if (!mirrored) {
      MLong last = first + d.div - 1;
      return last < hi - 1 ? last : hi - 1;
    }
    return lo + hi - 1 - (first > lo ? first : lo);
  }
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

inline MLong Lerp(MLong a, MLong b, MLong c, MLong d, MLong fx, MLong fy) {
  MLong top = (a << 16) + (b - a) * fx;
  MLong bottom = ((c << 16) + (d - c) * fx) >> 16;
  MLong t = top >> 16;
  return (((t << 16) + (bottom - t) * fy) >> 16) & 255;
}

inline MDWord LoadLE(const MByte *p, MLong bytes) {
  MDWord v = 0;
  for (MLong i = 0; i < bytes; ++i) v |= (MDWord)p[i] << (8 * i);
  return v;
}

class GenericKernel {
 public:
  GenericKernel(const MRECT *rect, const MLong dstPitches[3], const MLong srcPitches[3], MByte *dstPlanes[3],
                MByte *srcPlanes[3], const MPPContext *ctx)
      : rect_(*rect), ctx_(*ctx) {
    const MPPContext &c = ctx_;
    srcClass_ = c.SrcConv.dwClass;
    dstClass_ = c.DstConv.dwClass;
    palette_ = srcClass_ == kClassRGB ? c.SrcDesc.pPalette : MNull;
    srcRGB_ = srcClass_ == kClassRGB && palette_ == MNull;
    srcPlaneCount_ = (srcClass_ == kClassRGB || srcClass_ == kClassGrey) ? 1 : 3;
    for (int p = 0; p < 3; ++p) {
      srcPlane_[p] = srcPlanes[p];
      srcPitch_[p] = srcPitches[p];
      srcStep_[p] = c.SrcConv.lStep[p];
      srcDivX_[p].Set(c.lSrcDivX[p]);
      srcDivY_[p].Set(c.lSrcDivY[p]);
    }
    interp_[0] = c.bBilinear;
    interp_[1] = c.bBilinearC1;
    interp_[2] = c.bBilinearC2;
    swapSrcLuma_ = MSwapY0Y1(srcClass_);

    colAxis_ = {c.bSwapXY ? c.bMirrorV != 0 : c.bMirrorH != 0, c.rcAlignedFrame.left, c.rcAlignedFrame.right};
    rowAxis_ = {c.bSwapXY ? c.bMirrorH != 0 : c.bMirrorV != 0, c.rcAlignedFrame.top, c.rcAlignedFrame.bottom};
    dstRGB_ = dstClass_ == kClassRGB;
    dstPlaneCount_ = dstRGB_ || dstClass_ == kClassGrey ? 1 : 3;
    for (int p = 0; p < 3; ++p) {
      dstPlane_[p] = dstPlanes[p];
      MLong colAdv = c.bSwapXY ? dstPitches[p] : c.DstConv.lStep[p];
      MLong rowAdv = c.bSwapXY ? c.DstConv.lStep[p] : dstPitches[p];
      // Advances of one destination index in the positive destination direction.
      colAdv_[p] = colAxis_.mirrored ? -colAdv : colAdv;
      rowAdv_[p] = rowAxis_.mirrored ? -rowAdv : rowAdv;
      dstDivC_[p].Set(c.lDstDivX[p]);
      dstDivR_[p].Set(c.lDstDivY[p]);
    }
    // Packed layouts with the luma pair exchanged: destination x is taken exclusive-or 1.
    bool swapDstLuma = MSwapY0Y1(dstClass_);
    xorCol_ = swapDstLuma && !c.bSwapXY;
    xorRow_ = swapDstLuma && c.bSwapXY;
    chroma_ = !dstRGB_ && dstClass_ != kClassGrey && dstPlanes[1] != MNull && dstPlanes[2] != MNull;
  }

  void Run();

 private:
  SrcRow RowAt(MLong r) const;
  SrcCol ColAt(MLong c) const;
  Pixel Read(const SrcCol &col, const SrcRow &row) const;
  MLong ColPos(int p, MLong c, bool luma) const {
    MLong d = colAxis_.Dest(c);
    return dstDivC_[p](luma && xorCol_ ? d ^ 1 : d);
  }
  MLong RowPos(int p, MLong r, bool luma) const {
    MLong d = rowAxis_.Dest(r);
    return dstDivR_[p](luma && xorRow_ ? d ^ 1 : d);
  }
  void RGBToYUV(const Pixel &px, MLong yuv[3]) const;
  void YUVToRGB(const Pixel &px, MLong rgb[3], MLong err[3]) const;

  const MRECT rect_;
  const MPPContext &ctx_;
  MDWord srcClass_, dstClass_;
  const MByte *palette_;
  bool srcRGB_, dstRGB_, swapSrcLuma_, xorCol_, xorRow_, chroma_;
  int srcPlaneCount_, dstPlaneCount_;
  const MByte *srcPlane_[3];
  MLong srcPitch_[3], srcStep_[3];
  Divider srcDivX_[3], srcDivY_[3];
  MBool interp_[3];
  DstAxis colAxis_, rowAxis_;
  MByte *dstPlane_[3];
  MLong colAdv_[3], rowAdv_[3];
  Divider dstDivC_[3], dstDivR_[3];
};

SrcRow GenericKernel::RowAt(MLong r) const {
  const MPPContext &c = ctx_;
  int64_t sy = ((int64_t)c.lOrgSrcY << 16) + (int64_t)(r - c.lOrgDstY) * c.lStepY;
  if (c.bBilinear) sy += (c.lStepY - (c.lStepY >> 1)) - 32768;
  MLong y0, fy;
  if (sy < (int64_t)c.rcClip.top * 65536) {
    y0 = c.rcClip.top;
    fy = 0;
  } else {
    y0 = sy >= ((int64_t)c.rcClip.bottom << 16) ? c.rcClip.bottom - 1 : (MLong)(sy >> 16);
    fy = (MLong)(sy & 0xffff);
  }
  SrcRow row;
  row.fy = fy;
  for (int p = 0; p < srcPlaneCount_; ++p) {
    MLong m0 = srcDivY_[p](y0), m1 = srcDivY_[p](y0 + 1), mmax = srcDivY_[p](c.rcClip.bottom - 1);
    bool last = m0 >= mmax;
    if (last) m0 = mmax;
    row.row0[p] = srcPlane_[p] + (intptr_t)m0 * srcPitch_[p];
    row.row1[p] = (!last && m1 != m0) ? row.row0[p] + srcPitch_[p] : row.row0[p];
  }
  return row;
}

SrcCol GenericKernel::ColAt(MLong cx) const {
  const MPPContext &c = ctx_;
  SrcCol col;
  if (cx < c.rcDstValid.left) {
    col.x0 = col.x1 = c.rcClip.left;
    col.fx = 0;
  } else if (cx < c.rcDstValid.right - 1) {
    int64_t sx = ((int64_t)c.lOrgSrcX << 16) + (int64_t)(cx - c.lOrgDstX) * c.lStepX;
    if (c.bBilinear) sx += (c.lStepX - (c.lStepX >> 1)) - 32768;
    MLong x0 = (MLong)(sx >> 16);
    // Kept inside the clip rectangle; the second column never passes its right edge.
    if (x0 < c.rcClip.left) x0 = c.rcClip.left;
    if (x0 > c.rcClip.right - 1) x0 = c.rcClip.right - 1;
    col.x0 = x0;
    col.x1 = x0 + 1 < c.rcClip.right ? x0 + 1 : c.rcClip.right - 1;
    col.fx = (MLong)(sx & 0xffff);
  } else {
    col.x0 = col.x1 = c.rcClip.right - 1;
    col.fx = 0;
  }
  return col;
}

Pixel GenericKernel::Read(const SrcCol &col, const SrcRow &row) const {
  Pixel px;
  px.spare = 0;
  const bool bil = interp_[0] != 0;
  if (palette_ != MNull) {
    const MLong bits = (MLong)ctx_.SrcDesc.dwColorSpace, q = 8 / bits, mask = (1 << bits) - 1;
    auto entry = [&](const MByte *r, MLong x) {
      MLong index = (r[x / q] >> ((q - 1 - x % q) * bits)) & mask;
      return palette_ + 4 * index;
    };
    const MByte *a = entry(row.row0[0], col.x0);
    if (!bil) {
      px.c[0] = a[2], px.c[1] = a[1], px.c[2] = a[0];
      return px;
    }
    const MByte *b = entry(row.row0[0], col.x1), *c = entry(row.row1[0], col.x0), *d = entry(row.row1[0], col.x1);
    for (int k = 0; k < 3; ++k) {
      int i = 2 - k;
      px.c[k] = interp_[k] ? Lerp(a[i], b[i], c[i], d[i], col.fx, row.fy) : a[i];
    }
    return px;
  }
  if (srcRGB_) {
    const MLong bytes = srcStep_[0];
    auto channels = [&](const MByte *r, MLong x, MLong out[3]) {
      MDWord v = LoadLE(r + (intptr_t)x * bytes, bytes);
      for (int k = 0; k < 3; ++k)
        out[k] = (MLong)(((v >> ctx_.lSrcMaskPos[k]) << (32 - ctx_.lSrcMaskSize[k])) >> 24);
      return v;
    };
    MDWord v = channels(row.row0[0], col.x0, px.c);
    if (!bil) {
      if (bytes == 4 && ctx_.lSrcMaskPos[0] == 16) px.spare = (MLong)(v >> 24);
      return px;
    }
    MLong b[3], c[3], d[3];
    channels(row.row0[0], col.x1, b);
    channels(row.row1[0], col.x0, c);
    channels(row.row1[0], col.x1, d);
    for (int k = 0; k < 3; ++k)
      if (interp_[k]) px.c[k] = Lerp(px.c[k], b[k], c[k], d[k], col.fx, row.fy);
    return px;
  }
  // YUV, grey and semi-planar: luma interpolated, chroma from the nearest sample.
  MLong lx0 = swapSrcLuma_ ? col.x0 ^ 1 : col.x0, lx1 = swapSrcLuma_ ? col.x1 ^ 1 : col.x1;
  const MLong s0 = srcStep_[0];
  const MByte *r0 = row.row0[0];
  MLong a = r0[(intptr_t)srcDivX_[0](lx0) * s0];
  if (bil) {
    const MByte *r1 = row.row1[0];
    MLong b = r0[(intptr_t)srcDivX_[0](lx1) * s0], c = r1[(intptr_t)srcDivX_[0](lx0) * s0],
          d = r1[(intptr_t)srcDivX_[0](lx1) * s0];
    a = Lerp(a, b, c, d, col.fx, row.fy);
  }
  px.c[0] = a;
  if (srcClass_ == kClassGrey) {
    px.c[1] = px.c[2] = 128;
  } else {
    for (int p = 1; p < 3; ++p) px.c[p] = row.row0[p][(intptr_t)srcDivX_[p](col.x0) * srcStep_[p]];
  }
  return px;
}

void GenericKernel::RGBToYUV(const Pixel &px, MLong yuv[3]) const {
  const MDWord *P = ctx_.pTable;
  const MLong r = px.c[0], g = px.c[1], b = px.c[2];
  yuv[0] = (MLong)(P[r] + P[256 + g] + P[512 + b]) >> 16;
  yuv[1] = ((MLong)(P[768 + r] + P[1024 + g] + P[1280 + b]) >> 16) & 255;
  yuv[2] = ((MLong)(P[1280 + r] + P[1536 + g] + P[1792 + b]) >> 16) & 255;
}

void GenericKernel::YUVToRGB(const Pixel &px, MLong rgb[3], MLong err[3]) const {
  const MPPContext &c = ctx_;
  const MDWord *T = c.pTable;
  const MByte *clamp = (const MByte *)T;
  const MDWord y = T[c.lYIndex + px.c[0]], cb = T[c.lCbIndex + px.c[1]], cr = T[c.lCrIndex + px.c[2]];
  MLong index[3] = {(MLong)(y + cr) >> 20, (MLong)(y + ((cb + cr) << 16)) >> 20, (MLong)(y + cb) >> 20};
  for (int k = 0; k < 3; ++k) {
    MLong i = index[k] + err[k];
    if (c.lDither) err[k] = i & ((1 << (8 - c.lDstMaskSize[k])) - 1);
    if (c.bClip8) {
      rgb[k] = clamp[i < 0 ? 0 : i > 1279 ? 1279 : i];
      continue;
    }
    // 16-bit clamps: 5-bit channels read the first part, others the 6-bit part;
    // each index stays inside its part, and narrower channels are cut to their width.
    const bool five = c.lDstMaskSize[k] == 5;
    MLong s = i >> (five ? 3 : 2), lo = five ? 0 : 160, hi = five ? 159 : 479, width = five ? 5 : 6;
    MLong v = clamp[s < lo ? lo : s > hi ? hi : s];
    if (c.lDstMaskSize[k] < width) v >>= width - c.lDstMaskSize[k];
    rgb[k] = v;
  }
}

void GenericKernel::Run() {
  const MPPContext &c = ctx_;
  if (rect_.right <= rect_.left || rect_.bottom <= rect_.top) return;
  MLong err[3] = {0, 0, 0};
  if (c.lDither && c.dwConvKind == 1)
    for (int k = 0; k < 3; ++k) err[k] = ((1 << (8 - c.lDstMaskSize[k])) - 1) >> 1;
  const MLong dstBytes = c.DstConv.lBitsPerPixel / 8;
  const bool sixteenFromYUV = c.dwConvKind == 1 && c.DstConv.lBitsPerPixel == 16;
  const bool copySpare = dstRGB_ && srcRGB_ && !c.bBilinear && c.DstConv.lBitsPerPixel == 32 &&
                         srcStep_[0] == 4 && c.lDstMaskPos[0] == 16;
  const bool chromaGroups = chroma_ && (dstDivC_[1].div > 1 || dstDivR_[1].div > 1);
  MLong baseCol[3], baseRow[3];
  for (int p = 0; p < dstPlaneCount_; ++p) {
    baseCol[p] = dstDivC_[p](colAxis_.Dest(rect_.left));
    baseRow[p] = dstDivR_[p](rowAxis_.Dest(rect_.top));
  }
  for (MLong r = rect_.top; r < rect_.bottom; ++r) {
    const SrcRow row = RowAt(r);
    intptr_t rowOff[3];
    for (int p = 0; p < dstPlaneCount_; ++p)
      rowOff[p] = (intptr_t)(RowPos(p, r, p == 0) - baseRow[p]) * rowAdv_[p];
    // Chroma is written by the group's last row inside the rectangle, with the
    // value of its last row in the destination area.
    bool chromaRow = chroma_;
    MLong chromaR = r;
    if (chromaGroups) {
      chromaR = rowAxis_.GroupLast(r, dstDivR_[1]);
      chromaRow = r == (chromaR < rect_.bottom - 1 ? chromaR : rect_.bottom - 1);
    }
    const SrcRow chromaSrcRow = chromaRow && chromaR != r ? RowAt(chromaR) : row;
    for (MLong col = rect_.left; col < rect_.right; ++col) {
      const SrcCol sc = ColAt(col);
      const Pixel px = Read(sc, row);
      const intptr_t off0 = rowOff[0] + (intptr_t)(ColPos(0, col, true) - baseCol[0]) * colAdv_[0];
      if (dstRGB_) {
        MLong v[3];
        if (c.dwConvKind == 1)
          YUVToRGB(px, v, err);
        else
          v[0] = px.c[0], v[1] = px.c[1], v[2] = px.c[2];
        MDWord value = 0;
        for (int k = 0; k < 3; ++k) {
          MDWord ch = sixteenFromYUV ? (MDWord)v[k] : (MDWord)v[k] >> (8 - c.lDstMaskSize[k]);
          value |= ch << c.lDstMaskPos[k];
        }
        if (copySpare) value |= (MDWord)px.spare << 24;
        MByte *d = dstPlane_[0] + off0;
        for (MLong i = 0; i < dstBytes; ++i) d[i] = (MByte)(value >> (8 * i));
        continue;
      }
      MLong yuv[3];
      if (c.dwConvKind == 3)
        RGBToYUV(px, yuv);
      else
        yuv[0] = px.c[0], yuv[1] = px.c[1], yuv[2] = px.c[2];
      dstPlane_[0][off0] = (MByte)yuv[0];
      if (!chromaRow) continue;
      MLong chromaC = col;
      if (chromaGroups) {
        chromaC = colAxis_.GroupLast(col, dstDivC_[1]);
        if (col != (chromaC < rect_.right - 1 ? chromaC : rect_.right - 1)) continue;
      }
      if (chromaC != col || chromaR != r) {
        const Pixel other = Read(ColAt(chromaC), chromaSrcRow);
        if (c.dwConvKind == 3)
          RGBToYUV(other, yuv);
        else
          yuv[1] = other.c[1], yuv[2] = other.c[2];
      }
      for (int p = 1; p < 3; ++p) {
        const intptr_t off = rowOff[p] + (intptr_t)(ColPos(p, col, false) - baseCol[p]) * colAdv_[p];
        dstPlane_[p][off] = (MByte)yuv[p];
      }
    }
  }
}

}  // namespace

MRESULT ANY_ANY_C_SLOW(MPP_KERNEL_ARGS) {
  GenericKernel kernel(rect, dstPitches, srcPitches, dstPlanes, srcPlanes, ctx);
  kernel.Run();
  return QM_OK;
}
