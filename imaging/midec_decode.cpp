// midec_decode.cpp - one band of the decoder interface's direct mode. The
// component decodes at the reduction the output needs; the band's area of
// the decoded picture goes into one of two decode buffers aligned to the
// component's MCUs, and is copied (straight road) or resampled, turned and
// converted by the image converter (converter road) into the caller's
// planes. When the area shares its rows or columns with the previous call's
// and overlaps it, the overlap is copied from the other buffer and only the
// new strip is decoded, which makes panning cheap.
#include <cstring>

#include "imaging/bitmap_transform.h"
#include "imaging/midec.h"
#include "imaging/pixel_format.h"
#include "qmbitmap.h"
#include "qmmem.h"

namespace {

MInt64 CeilDiv(MInt64 v, MInt64 s) { return (v + s - 1) / s; }
MInt64 RoundUp(MInt64 v, MInt64 unit) { return CeilDiv(v, unit) * unit; }
MInt64 RoundDown(MInt64 v, MInt64 unit) { return v / unit * unit; }
MLong Max1(MLong v) { return v < 1 ? 1 : v; }

bool Empty(const MRECT &a) { return a.right <= a.left || a.bottom <= a.top; }
bool Same(const MRECT &a, const MRECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsRgb(MDWord color) {
  return MPAF_FAMILY(color) == MPAF_FAMILY_RGB || MPAF_FAMILY(color) == MPAF_FAMILY_RGBA;
}

const QMCMCodecOps &Ops(const MIDecRecord *r) { return *r->pComp->pOps; }

// Rows and columns of the band (output pixels), clipped to the zoom region.
bool BandOf(const MIDecRecord *r, MLong first, MLong count, MRECT *band) {
  const MRECT &z = r->zoom;
  MInt64 top = z.top, bottom = z.bottom;
  if (count != z.bottom - z.top) {
    top = static_cast<MInt64>(z.top) + first;
    bottom = top + count;
    if (top < z.top) top = z.top;
    if (bottom > z.bottom) bottom = z.bottom;
  }
  if (bottom <= top) return false;
  *band = MRECT{z.left, static_cast<MLong>(top), z.right, static_cast<MLong>(bottom)};
  return true;
}

// The reduction the output needs of the crop region: 1/8, 1/4 or 1/2 when
// the output is at most 0.15, 0.3 or 0.6 of it (JPEG only).
MLong DecodeScale(const MIDecRecord *r) {
  if (r->dwFileType != FILETYPE_JPEG) return 1;
  double ratio = 1.0;
  if (r->byOrientation <= 7) {
    const bool swap = MIDecSwapsAxes(r->byOrientation);
    const double ow = swap ? r->lOutHeight : r->lOutWidth, oh = swap ? r->lOutWidth : r->lOutHeight;
    const double rx = ow / (r->crop.right - r->crop.left), ry = oh / (r->crop.bottom - r->crop.top);
    ratio = rx > ry ? rx : ry;
  }
  if (ratio <= 0.15) return 8;
  if (ratio <= 0.3) return 4;
  if (ratio <= 0.6) return 2;
  return 1;
}

MRESULT SetRect(MIDecRecord *r, const MRECT &a) {
  MLong v[4] = {a.left, a.top, a.right, a.bottom};
  return Ops(r).SetProp(r->pComp, CODEC_PROP_REGION, v, 16);
}

// The component set to decode the whole image at scale s; the decoded
// picture's size follows.
MRESULT PrepareScale(MIDecRecord *r, MLong s) {
  MRESULT res = SetRect(r, MRECT{0, 0, r->lImageWidth, r->lImageHeight});
  if (res != QM_OK) return res;
  MLong wh[2];
  if (r->dwCompID == QMCM_COMPONENT_EXT_DECODER) {
    const bool swap = MIDecSwapsAxes(r->byOrientation);
    wh[0] = swap ? r->lOutHeight : r->lOutWidth;
    wh[1] = swap ? r->lOutWidth : r->lOutHeight;
    res = Ops(r).SetProp(r->pComp, CODEC_PROP_OUTPUT_SIZE, wh, 8);
    if (res != QM_OK) return res;
    r->decoded = MRECT{0, 0, wh[0], wh[1]};
  } else {
    wh[0] = static_cast<MLong>(CeilDiv(r->lImageWidth, s));
    wh[1] = static_cast<MLong>(CeilDiv(r->lImageHeight, s));
    res = Ops(r).SetProp(r->pComp, CODEC_PROP_OUTPUT_SIZE, wh, 8);
    if (res != QM_OK) return res;
    const MRECT &c = r->crop;
    r->decoded = MRECT{c.left / s, c.top / s, static_cast<MLong>(CeilDiv(c.right, s)),
                       static_cast<MLong>(CeilDiv(c.bottom, s))};
  }
  r->lDecodedWidth = r->decoded.right - r->decoded.left;
  r->lDecodedHeight = r->decoded.bottom - r->decoded.top;
  return QM_OK;
}

// The grid the component decodes on, in decoded pixels: its MCU at scale s,
// and never finer than the native chroma factors.
MVoid DecodeGrid(const MIDecRecord *r, MLong s, MLong *gw, MLong *gh) {
  MLong mcu[2] = {1, 1};
  if (Ops(r).GetProp(r->pComp, CODEC_PROP_MCU_SIZE, mcu, 8) != QM_OK) mcu[0] = mcu[1] = 1;
  *gw = Max1(Max1(mcu[0]) / s);
  *gh = Max1(Max1(mcu[1]) / s);
  if (*gw < static_cast<MLong>(r->native.hf)) *gw = static_cast<MLong>(r->native.hf);
  if (*gh < static_cast<MLong>(r->native.vf)) *gh = static_cast<MLong>(r->native.vf);
}

// The area widened to whole grid cells inside the decoded picture.
MRECT AlignArea(const MIDecRecord *r, const MRECT &a, MLong gw, MLong gh) {
  MInt64 l = RoundDown(a.left, gw), t = RoundDown(a.top, gh);
  MInt64 rt = RoundUp(a.right, gw), b = RoundUp(a.bottom, gh);
  if (l < 0) l = 0;
  if (t < 0) t = 0;
  if (rt > r->lDecodedWidth) rt = r->lDecodedWidth;
  if (b > r->lDecodedHeight) b = r->lDecodedHeight;
  return MRECT{static_cast<MLong>(l), static_cast<MLong>(t), static_cast<MLong>(rt), static_cast<MLong>(b)};
}

// Plane addresses of decoded pixel (x, y) of a buffer.
MVoid PlanesAt(const MIDecRecord *r, const MIDecBuffer &b, MLong x, MLong y, MByte *out[3]) {
  const MIDecFormat &f = r->native;
  const MInt64 dx = static_cast<MInt64>(x) - b.area.left, dy = static_cast<MInt64>(y) - b.area.top;
  out[0] = b.planes[0] + dy * b.pitches[0] + dx * (f.bpp / 8);
  out[1] = out[2] = MNull;
  if (f.planes == 3) {
    for (int p = 1; p < 3; ++p)
      out[p] = b.planes[p] + (dy / static_cast<MInt64>(f.vf)) * b.pitches[p] + dx / static_cast<MInt64>(f.hf);
  }
}

// Copies rect (decoded pixels, inside both areas' reach) plane by plane:
// plane 0 by bytes per pixel, the chroma planes by their factors.
MVoid CopyRect(const MIDecFormat &f, MByte *const dst[3], const MLong dstPitch[3], MByte *const src[3],
               const MLong srcPitch[3], const MRECT &rect) {
  const MInt64 w = rect.right - rect.left, h = rect.bottom - rect.top;
  const MInt64 rowBytes = w * (f.bpp / 8);
  for (MInt64 y = 0; y < h; ++y)
    std::memcpy(dst[0] + y * dstPitch[0], src[0] + y * srcPitch[0], static_cast<size_t>(rowBytes));
  if (f.planes != 3) return;
  // As many chroma samples as a plane of the rect's size holds, from the
  // sample of its first pixel.
  const MInt64 cw = CeilDiv(w, f.hf), ch = CeilDiv(h, f.vf);
  for (int p = 1; p < 3; ++p)
    for (MInt64 y = 0; y < ch; ++y)
      std::memcpy(dst[p] + y * dstPitch[p], src[p] + y * srcPitch[p], static_cast<size_t>(cw));
}

// s_MICodec_LockDecBuffer: buffer k laid out for an aligned area, its block
// grown from the memory context only when the area needs more.
MRESULT LockDecBuffer(MIDecRecord *r, MLong k, const MRECT &area, MLong s, MLong gw, MLong gh) {
  MIDecBuffer &b = r->buffers[k];
  const MIDecFormat &f = r->native;
  const MInt64 width = RoundUp(area.right - area.left, gw), rows = RoundUp(area.bottom - area.top, gh);
  const MInt64 pitch0 = IsRgb(r->dwNativeColor) ? (f.bpp * width + 31) / 32 * 4 : RoundUp(width * (f.bpp / 8), 16);
  const MInt64 chromaPitch = f.planes == 3 ? pitch0 / f.hf : 0;
  const MInt64 chromaRows = f.planes == 3 ? rows / f.vf : 0;
  const MInt64 need = pitch0 * rows + 2 * chromaPitch * chromaRows;
  if (need > INT32_MAX) return QM_ERR_UNSUPPORTED;
  b.area = MRECT{0, 0, 0, 0};
  if (need > b.capacity) {
    MByte *block = static_cast<MByte *>(MMgrAlloc(r->pMem, static_cast<MLong>(need)));
    if (block == MNull) return QM_ERR_NO_MEMORY;
    MMgrFree(r->pMem, b.planes[0]);
    b.planes[0] = block;
    b.capacity = need;
  }
  b.planes[1] = f.planes == 3 ? b.planes[0] + pitch0 * rows : MNull;
  b.planes[2] = f.planes == 3 ? b.planes[1] + chromaPitch * chromaRows : MNull;
  b.pitches[0] = static_cast<MLong>(pitch0);
  b.pitches[1] = b.pitches[2] = static_cast<MLong>(chromaPitch);
  b.sizes[0] = pitch0 * rows;
  b.sizes[1] = b.sizes[2] = chromaPitch * chromaRows;
  b.area = area;
  b.scale = s;
  return QM_OK;
}

// s_MICodec_UnLockDecBuffer: the buffers stay until the record is destroyed.
MVoid UnLockDecBuffer(MIDecRecord *, MLong) {}

// s_MICodec_Dec_SetRegion: an area of the decoded picture (scale s) as the
// component's region in image pixels, clamped to the image.
MRESULT SetArea(MIDecRecord *r, const MRECT &a, MLong s) {
  const bool ext = r->dwCompID == QMCM_COMPONENT_EXT_DECODER;
  const MInt64 maxW = ext ? r->lDecodedWidth : r->lImageWidth, maxH = ext ? r->lDecodedHeight : r->lImageHeight;
  MInt64 v[4] = {static_cast<MInt64>(a.left) * s, static_cast<MInt64>(a.top) * s, static_cast<MInt64>(a.right) * s,
                 static_cast<MInt64>(a.bottom) * s};
  if (v[0] < 0) v[0] = 0;
  if (v[1] < 0) v[1] = 0;
  if (v[2] > maxW) v[2] = maxW;
  if (v[3] > maxH) v[3] = maxH;
  return SetRect(r, MRECT{static_cast<MLong>(v[0]), static_cast<MLong>(v[1]), static_cast<MLong>(v[2]),
                          static_cast<MLong>(v[3])});
}

MRESULT DecodeInto(MIDecRecord *r, MByte *planes[3], MLong pitches[3]) {
  MLong first = 0, count = 1;
  return Ops(r).Scanlines.Decode(r->pComp, planes, pitches, &first, &count);
}

// The component's block transfer of an area into planes standing for its
// top-left pixel.
MRESULT DecodeArea(MIDecRecord *r, const MRECT &a, MLong s, MByte *planes[3], MLong pitches[3]) {
  const MRESULT res = SetArea(r, a, s);
  return res != QM_OK ? res : DecodeInto(r, planes, pitches);
}

// The part of n outside p when it is one rectangle: the areas share their
// columns or their rows and overlap. The strip may be empty.
bool NewStrip(const MRECT &n, const MRECT &p, MRECT *strip) {
  const bool rows = n.top == p.top && n.bottom == p.bottom;
  const bool cols = n.left == p.left && n.right == p.right;
  if (!rows && !cols) return false;
  if (n.left >= p.right || p.left >= n.right || n.top >= p.bottom || p.top >= n.bottom) return false;
  *strip = n;
  if (rows) {
    if (n.left < p.left && n.right > p.right) return false;  // two strips
    if (n.left < p.left) strip->right = p.left;
    else strip->left = p.right < n.right ? p.right : n.right;
  } else {
    if (n.top < p.top && n.bottom > p.bottom) return false;
    if (n.top < p.top) strip->bottom = p.top;
    else strip->top = p.bottom < n.bottom ? p.bottom : n.bottom;
  }
  return true;
}

// The aligned area n of the decoded picture into the current buffer, the
// overlap with the previous call's buffer copied from there.
MRESULT FillBuffer(MIDecRecord *r, MRECT n, MLong s, MLong gw, MLong gh) {
  const MIDecBuffer &prev = r->buffers[r->lPrevious];
  const bool usable = r->bBlock != 0 && prev.scale == s && !Empty(prev.area);
  MRECT strip;
  bool reuse = usable && NewStrip(n, prev.area, &strip);
  if (reuse && !Empty(strip)) {
    // A strip ending on the picture's last column or row takes one cell of
    // the overlap too: the component fills a last partial column or row
    // from its neighbour, which the strip must hold.
    if (strip.right == r->lDecodedWidth && strip.left > n.left && strip.left == prev.area.right)
      strip.left = strip.left - gw > n.left ? strip.left - gw : n.left;
    if (strip.bottom == r->lDecodedHeight && strip.top > n.top && strip.top == prev.area.bottom)
      strip.top = strip.top - gh > n.top ? strip.top - gh : n.top;
  }
  if (r->bBlock == 0) {
    // The component reports the region it will deliver; that becomes n.
    if (!Same(n, MRECT{0, 0, r->lDecodedWidth, r->lDecodedHeight})) {
      const MRESULT res = SetArea(r, n, s);
      if (res != QM_OK) return res;
    }
    MLong got[4];
    if (Ops(r).GetProp(r->pComp, CODEC_PROP_REGION, got, 16) == QM_OK && got[2] > got[0] && got[3] > got[1])
      n = MRECT{got[0], got[1], got[2], got[3]};
  }
  MRESULT res = LockDecBuffer(r, r->lCurrent, n, s, gw, gh);
  if (res != QM_OK) return res;
  MIDecBuffer &cur = r->buffers[r->lCurrent];
  if (reuse) {
    MRECT overlap = {n.left > prev.area.left ? n.left : prev.area.left, n.top > prev.area.top ? n.top : prev.area.top,
                     n.right < prev.area.right ? n.right : prev.area.right,
                     n.bottom < prev.area.bottom ? n.bottom : prev.area.bottom};
    MByte *dst[3], *src[3];
    PlanesAt(r, cur, overlap.left, overlap.top, dst);
    PlanesAt(r, prev, overlap.left, overlap.top, src);
    CopyRect(r->native, dst, cur.pitches, src, prev.pitches, overlap);
    if (Empty(strip)) return QM_OK;
  } else {
    strip = n;
  }
  MByte *planes[3];
  PlanesAt(r, cur, strip.left, strip.top, planes);
  if (r->bBlock == 0) {
    res = DecodeInto(r, planes, cur.pitches);
  } else {
    res = DecodeArea(r, strip, s, planes, cur.pitches);
  }
  if (res != QM_OK) cur.area = MRECT{0, 0, 0, 0};
  return res;
}

// Whether the component's writes for the whole decoded picture stay inside
// planes of exactly that size: no partial MCU, rows of whole 4-byte words.
bool FitsCallerPlanes(const MIDecRecord *r, MLong gw, MLong gh) {
  const MIDecFormat &f = r->native;
  if (r->lDecodedWidth % gw != 0 || r->lDecodedHeight % gh != 0) return false;
  if ((static_cast<MInt64>(r->lDecodedWidth) * f.bpp) % 32 != 0) return false;
  return f.planes != 3 || ((r->lDecodedWidth / f.hf) * f.bpp) % 32 == 0;
}

MVoid SwapBuffers(MIDecRecord *r) {
  const MLong k = r->lCurrent;
  r->lCurrent = r->lPrevious;
  r->lPrevious = k;
}

// Decoded pixels equal output pixels: the band is copied out of the buffer.
MRESULT StraightRoad(MIDecRecord *r, const MRECT &band, MLong s, MByte *planes[3], MLong pitches[3]) {
  MLong gw = 1, gh = 1;
  DecodeGrid(r, s, &gw, &gh);
  const bool whole = Same(band, MRECT{0, 0, r->lOutWidth, r->lOutHeight});
  if (whole && r->bBlock != 0 && FitsCallerPlanes(r, gw, gh)) return DecodeArea(r, band, s, planes, pitches);
  const MRECT n = AlignArea(r, band, gw, gh);
  MRESULT res = FillBuffer(r, n, s, gw, gh);
  if (res != QM_OK) return res;
  const MIDecBuffer &cur = r->buffers[r->lCurrent];
  MByte *src[3];
  PlanesAt(r, cur, band.left, band.top, src);
  CopyRect(r->native, planes, pitches, src, cur.pitches, band);
  UnLockDecBuffer(r, r->lCurrent);
  SwapBuffers(r);
  return QM_OK;
}

// The converter writes a subsampled destination on its chroma grid, so a
// band whose first column or row lies between chroma samples would receive
// one sample more than planes of its size hold: it is converted into a
// bitmap that starts on the grid, and the caller's planes receive their own
// ceil(w / h) x ceil(rows / v) chroma from the sample of the first pixel.
MRECT ChromaGrid(const MIDecRecord *r, const MRECT &band) {
  const MLong h = r->output.hf < 1 ? 1 : static_cast<MLong>(r->output.hf);
  const MLong v = r->output.vf < 1 ? 1 : static_cast<MLong>(r->output.vf);
  return MRECT{band.left / h * h, band.top / v * v, band.right, band.bottom};
}

MRESULT ConvertBand(const MIDecRecord *r, MPPHandle *pp, const MRECT &band, MByte *planes[3], MLong pitches[3],
                    MByte *src[3], const MLong srcPitches[3]) {
  MDWord hf = 1, vf = 1, bits = 0, count = 1, step = 1;
  if (MdUtilsFormatColorIDEx(r->dwOutputColor, &hf, &vf, &bits, &count, &step) != QM_OK) return QM_ERR_UNSUPPORTED;
  const MLong h = static_cast<MLong>(hf < 1 ? 1 : hf), v = static_cast<MLong>(vf < 1 ? 1 : vf);
  const MRECT grid = ChromaGrid(r, band);
  if (Same(grid, band)) return MPProcessEx(pp, planes, &band, &band, pitches, src, srcPitches);
  MBITMAP temp = {};
  temp.dwPixelArrayFormat = r->dwOutputColor;
  temp.lWidth = grid.right - grid.left;
  temp.lHeight = grid.bottom - grid.top;
  MRESULT res = MdBitmapAlloc(&temp);
  if (res == QM_OK) res = MPProcessEx(pp, temp.pPlane, &grid, &grid, temp.lPitch, src, srcPitches);
  if (res == QM_OK) {
    const MRECT at = {band.left - grid.left, band.top - grid.top, temp.lWidth, temp.lHeight};
    MByte *from[3];
    res = BitmapRectPlanes(&temp, &at, from);
    const MInt64 w = band.right - band.left, rows = band.bottom - band.top;
    for (MInt64 y = 0; res == QM_OK && y < rows; ++y)
      std::memcpy(planes[0] + y * pitches[0], from[0] + y * temp.lPitch[0], static_cast<size_t>(w * bits / 8));
    if (res == QM_OK && count == 3) {
      // Interleaved chroma (step 2) is one run from the lower of its two
      // plane pointers.
      const int first = step > 1 ? (from[1] < from[2] ? 1 : 2) : 1, last = step > 1 ? first : 2;
      const MInt64 cw = CeilDiv(w, h) * step, ch = CeilDiv(rows, v);
      for (int p = first; p <= last; ++p)
        for (MInt64 y = 0; y < ch; ++y)
          std::memcpy(planes[p] + y * pitches[p], from[p] + y * temp.lPitch[p], static_cast<size_t>(cw));
    }
  }
  MdBitmapFree(&temp);
  return res;
}

MLong EvenUp(MLong v) { return static_cast<MLong>((static_cast<MInt64>(v) + 1) & ~static_cast<MInt64>(1)); }

// Resampled, turned or converted: the converter of the call reads the band's
// source area from the buffer.
MRESULT ConverterRoad(MIDecRecord *r, const MRECT &band, MLong s, MByte *planes[3], MLong pitches[3]) {
  MIDecConverterParams &c = r->converter;
  std::memset(&c, 0, sizeof c);
  c.dst = MPPImageInfo{r->dwOutputColor, r->lOutWidth, r->lOutHeight, MNull};
  c.src = MPPImageInfo{r->dwNativeColor, r->lDecodedWidth, r->lDecodedHeight, MNull};
  if (r->lRotation != 0 || r->lMirror != 0) {
    // Sides that chroma halves are made even.
    const bool swap = MIDecSwapsAxes(r->byOrientation);
    const MDWord nativeAlongW = swap ? r->native.vf : r->native.hf, nativeAlongH = swap ? r->native.hf : r->native.vf;
    if (r->output.hf == 2 || nativeAlongW == 2) c.dst.lWidth = EvenUp(c.dst.lWidth);
    if (r->output.vf == 2 || nativeAlongH == 2) c.dst.lHeight = EvenUp(c.dst.lHeight);
    if (c.src.lWidth > 1 && r->native.hf == 2) c.src.lWidth &= ~1;
    if (c.src.lHeight > 1 && r->native.vf == 2) c.src.lHeight &= ~1;
  }
  c.param.lResample = static_cast<MLong>(r->dwResampleMode);
  c.param.dwOrientation = MIDecConverterOrientation(r->lRotation, r->lMirror);
  c.param.lBlockMode = 256;
  MdPPWrapper *wrapper = MNull;
  MPPHandle *pp = MNull;
  MPPParam param = c.param;
  MRESULT res = MdPPWrapperCreateEx(r->pMem->hMemoryMgr, &wrapper, &c.dst, &c.src, &param, &pp);
  // The source the converted pixels need, of the band widened to the
  // output's chroma grid (see ConvertBand).
  MRECT need = {0, 0, 0, 0};
  MRECT dst = ChromaGrid(r, band);
  if (res == QM_OK) res = MPPAlign(pp, &dst, &need);
  if (res == QM_OK && Empty(need)) res = QM_ERR_FAILED;
  if (res == QM_OK) {
    MLong gw = 1, gh = 1;
    DecodeGrid(r, s, &gw, &gh);
    res = FillBuffer(r, AlignArea(r, need, gw, gh), s, gw, gh);
  }
  if (res == QM_OK) {
    const MIDecBuffer &cur = r->buffers[r->lCurrent];
    MByte *src[3];
    PlanesAt(r, cur, 0, 0, src);  // the decoded picture's origin
    res = ConvertBand(r, pp, band, planes, pitches, src, cur.pitches);
    UnLockDecBuffer(r, r->lCurrent);
    SwapBuffers(r);
  }
  MdPPWrapperDestroy(wrapper);
  return res;
}

}  // namespace

MRESULT MIDecDirectScanlines(MIDecRecord *r, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  if (planes == MNull || pitches == MNull || count == MNull || planes[0] == MNull) return QM_ERR_BAD_ARG;
  const MRECT &z = r->zoom;
  if (z.left < 0 || z.top < 0 || z.right > r->lOutWidth || z.bottom > r->lOutHeight || Empty(z)) return QM_ERR_STATE;
  if (r->native.bpp % 8 != 0 || (r->native.planes != 1 && r->native.planes != 3)) return QM_ERR_UNSUPPORTED;
  MRECT band;
  if (!BandOf(r, first != MNull ? *first : 0, *count, &band)) return QM_ERR_BAD_ARG;
  const MLong s = DecodeScale(r);
  MRESULT res = PrepareScale(r, s);
  if (res != QM_OK) return res;
  const bool straight = r->dwNativeColor == r->dwOutputColor && r->lRotation == 0 && r->lMirror == 0 &&
                        r->lDecodedWidth == r->lOutWidth && r->lDecodedHeight == r->lOutHeight;
  return straight ? StraightRoad(r, band, s, planes, pitches) : ConverterRoad(r, band, s, planes, pitches);
}

MVoid MIDecFreeBuffers(MIDecRecord *r) {
  for (MIDecBuffer &b : r->buffers) {
    MMgrFree(r->pMem, b.planes[0]);
    std::memset(&b, 0, sizeof b);
  }
}
