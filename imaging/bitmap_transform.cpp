// The bitmap transforms: one engine that drives the image converter over a
// source and a destination rectangle, its front ends, and the dithered path
// for 16-bit 5-6-5 destinations.
#include "imaging/bitmap_transform.h"

#include "converter/pp_types.h"
#include "imaging/pixel_format.h"
#include "imaging/result_filter.h"

namespace {

// Crops, turns, flips, scales and converts bitmaps by setting up one converter run per pass. The
// public functions mostly just fill in rectangles and options and end in RunTransform, which
// checks the arguments, describes both images through MdUtilInitPPPara, takes the orientation bits
// from BitmapOrientation and the plane starts from BitmapRectPlanes, then creates, runs and
// destroys the converter. Dithering to 5-6-5 may take two such passes with a temporary 4:2:0
// bitmap between them. Nothing is kept between calls, and the caller supplies the destination's
// planes.
const MDWord g_dwResampleReturn[] = {QM_ERR_BAD_ARG, QM_ERR_NO_MEMORY, QM_ERR_UNSUPPORTED};

// 32-bit B,G,R,A: the converter has no alpha formats, so it sees B,G,R,spare
// and samples nearest, which keeps each pixel's colour whole.
constexpr MDWord kAlphaFormat = 0x37000777u;
constexpr MDWord kAlphaAsRgb = 0x17000777u;

MLong Abs(MLong v) { return v < 0 ? -v : v; }

// Reads the bitmap without a null test, so callers must make that test first.
MRECT WholeRect(const MBITMAP *bm) { return MRECT{0, 0, bm->lWidth, bm->lHeight}; }

// Takes the four exact values only: -90 and 360 are refused.
bool IsRotation(MLong rotation) { return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270; }

// The argument checks every form of the engine makes first.
MRESULT CheckTransform(const MBITMAP *src, const MBITMAP *dst, const MRECT *srcRect, const MRECT *dstRect,
                       MLong rotation) {
  // Comes first because the tests below read through all four pointers.
  if (src == MNull || dst == MNull || srcRect == MNull || dstRect == MNull) return QM_ERR_BAD_ARG;
  if (!IsRotation(rotation)) return QM_ERR_BAD_ARG;
  if (src->lWidth < 1 || src->lHeight < 1 || dst->lWidth < 1 || dst->lHeight < 1) return QM_ERR_UNSUPPORTED;
  if (!MdUtilIsRectValid(srcRect, src->lWidth, src->lHeight) || !MdUtilIsRectValid(dstRect, dst->lWidth, dst->lHeight))
    return QM_ERR_BAD_ARG;
  return QM_OK;
}

// The engine after its checks; dither goes to the converter's switch when
// non-zero. With `part`, dst holds only that rectangle of the destination
// (a bitmap of the part's size), the rest of it is not made.
MRESULT RunTransform(MHandle hMemMgr, MBITMAP *src, MBITMAP *dst, const MRECT *srcRect, const MRECT *dstRect,
                     MLong rotation, MLong flip, MLong dither, const MRECT *part = MNull) {
  MBITMAP whole = {};
  if (part != MNull && dst != MNull && dstRect != MNull) {
    // The right and bottom of dstRect stand for the size of the whole destination. For a whole of
    // 2000 x 1000 and a part {500, 200, 700, 300}, dst must be 200 x 100.
    if (!MdUtilIsRectValid(part, dstRect->right, dstRect->bottom) || dst->lWidth != part->right - part->left ||
        dst->lHeight != part->bottom - part->top)
      return QM_ERR_BAD_ARG;
    whole = *dst;  // the destination's description at its whole size
    whole.lWidth = dstRect->right;
    whole.lHeight = dstRect->bottom;
  }
  // Checks and image descriptions use the whole size, while planes and pitches below still come
  // from dst, which holds just the part.
  const MBITMAP *described = part != MNull ? &whole : dst;
  MRESULT rc = CheckTransform(src, described, srcRect, dstRect, rotation);
  if (rc != QM_OK) return rc;
  MPPParam param = {};
  MPPImageInfo srcInfo = {}, dstInfo = {};
  rc = MdUtilInitPPPara(src, described, srcRect, dstRect, &param, &srcInfo, &dstInfo);
  if (rc != QM_OK) return FilterResult(rc, g_dwResampleReturn);
  // Set after MdUtilInitPPPara, which leaves orientation and dither to its caller.
  param.dwOrientation = BitmapOrientation(rotation, flip);
  param.lBandMode = 0;
  if (dither != 0) param.lDither = dither;

  // Between YUV formats of different colour-space selectors the converter
  // copies the samples as they are (its level table is built, not applied).
  MdPPWrapper *wrapper = MNull;
  MPPHandle *handle = MNull;
  // The converter takes the destination before the source, here and in the process calls below,
  // the reverse of this function's own order.
  rc = MdPPWrapperCreateEx(hMemMgr, &wrapper, &dstInfo, &srcInfo, &param, &handle);
  if (rc == QM_OK) {
    MByte *srcPlanes[3], *dstPlanes[3];
    // Only left and top matter to BitmapRectPlanes: the part's bitmap begins at its own pixel (0,
    // 0), not at the part's place in the whole.
    const MRECT origin = {0, 0, 1, 1};
    rc = BitmapRectPlanes(src, srcRect, srcPlanes);
    if (rc == QM_OK) rc = BitmapRectPlanes(dst, part != MNull ? &origin : dstRect, dstPlanes);
    // The part is in coordinates of the whole destination, while dstPlanes point at the part's
    // first pixel.
    if (rc == QM_OK && part != MNull)
      rc = MPProcessEx(handle, dstPlanes, part, part, dst->lPitch, srcPlanes, src->lPitch);
    else if (rc == QM_OK)
      rc = MPProcess(handle, dstPlanes, MNull, dst->lPitch, srcPlanes, src->lPitch);
  }
  // Reached after a failed creation or plane lookup too, so each way out past the creation call
  // releases the wrapper.
  MdPPWrapperDestroy(wrapper);
  return FilterResult(rc, g_dwResampleReturn);
}

bool IsRgb565(MDWord format) { return format == 0x15000454u || format == 0x15001454u; }

// Planar YUV with colour-space selector 0, the sources the dithering
// converter takes in one pass.
bool IsPlainPlanarYuv(MDWord format) {
  // Formats such as 0x50001811 and the interleaved 0x70000002 are not listed, so with dithering
  // they go through the temporary bitmap.
  switch (format) {
    case 0x50000800u: case 0x50000801u: case 0x50000810u: case 0x50000811u:
    case 0x50000a00u: case 0x50000a01u: case 0x50000a10u: case 0x50000a11u:
      return true;
    default:
      return false;
  }
}

}  // namespace

MRESULT MdBitmapResamplePart(MBITMAP *src, MLong width, MLong height, const MRECT *part, MBITMAP *dst) {
  if (src == MNull || dst == MNull || part == MNull) return QM_ERR_BAD_ARG;
  const MRECT srcRect = WholeRect(src), dstRect = {0, 0, width, height};
  // Both sides must be within the limit to use the part form; a single larger side sends the call
  // to the path below.
  if (width <= kMaxCoordinate && height <= kMaxCoordinate)
    return RunTransform(MNull, src, dst, &srcRect, &dstRect, 0, 0, 0, part);
  // Beyond the converter's sides: the source rectangle under the part
  // (rounded outward) resampled to the part's size.
  if (width < 1 || height < 1 || !MdUtilIsRectValid(part, width, height)) return QM_ERR_BAD_ARG;
  // Maps an edge of the scaled picture back to the source. For 100 source columns scaled to 40000,
  // a part from 500 to 900 gives 50000 / 40000 = 1 on the left and 90000 / 40000 rounded up to 3
  // on the right. The product is taken in 64 bits because position times size can pass 2^31.
  auto under = [](MLong v, MLong size, MLong scaled, bool up) {
    const int64_t n = static_cast<int64_t>(v) * size;
    return static_cast<MLong>(up ? (n + scaled - 1) / scaled : n / scaled);
  };
  MRECT from = {under(part->left, src->lWidth, width, false), under(part->top, src->lHeight, height, false),
                under(part->right, src->lWidth, width, true), under(part->bottom, src->lHeight, height, true)};
  if (from.right <= from.left) from.right = from.left + 1;
  if (from.bottom <= from.top) from.bottom = from.top + 1;
  // Here dst is the entire destination of an ordinary resample, so no part is handed on.
  const MRECT to = WholeRect(dst);
  return RunTransform(MNull, src, dst, &from, &to, 0, 0, 0);
}

// Combines flip and rotation into one set of converter bits. The flip is entered first and the
// rotation is XORed onto it, so equal mirrors cancel: flip 1 with 90 leaves MPP_SWAP_XY alone, and
// flip 3 with 180 leaves 0. Only the two low bits of flip count.
MLong BitmapOrientation(MLong rotation, MLong flip) {
  MLong bits = 0;
  if (flip & 1) bits = MPP_MIRROR_H;
  if (flip & 2) bits += MPP_MIRROR_V;
  switch (rotation) {
    case 90: bits ^= MPP_SWAP_XY | MPP_MIRROR_H; break;
    case 180: bits ^= MPP_MIRROR_H | MPP_MIRROR_V; break;
    case 270: bits ^= MPP_SWAP_XY | MPP_MIRROR_V; break;
    default: break;
  }
  return bits;
}

MRESULT BitmapRectPlanes(const MBITMAP *bitmap, const MRECT *rect, MByte *planes[3]) {
  MDWord h = 1, v = 1, bits = 0, count = 0, step = 1;
  if (MdUtilsFormatColorIDEx(bitmap->dwPixelArrayFormat, &h, &v, &bits, &count, &step) != QM_OK)
    return QM_ERR_UNSUPPORTED;
  const MLong left = rect->left, top = rect->top;
  // Multiplies before dividing, so the byte offset is exact for whole-byte pixels: column 10 at 24
  // bits is 240 / 8 = 30 bytes. Rows are then added by the pitch.
  planes[0] = bitmap->pPlane[0] + static_cast<intptr_t>(left) * bits / 8 +
              static_cast<intptr_t>(bitmap->lPitch[0]) * top;
  planes[1] = bitmap->pPlane[1];
  planes[2] = bitmap->pPlane[2];
  // For other plane counts the second and third pointers are passed on unmoved.
  if (count == 3) {
    // A chroma sample holds step bytes side by side (2 for interleaved V,U):
    // the column offset counts whole samples, so both pointers of an
    // interleaved plane move together and keep their V, U order.
    const intptr_t column = static_cast<intptr_t>(left / static_cast<MLong>(h)) * static_cast<MLong>(step);
    for (int i = 1; i < 3; ++i)
      if (planes[i] != MNull)
        planes[i] += column + static_cast<intptr_t>(bitmap->lPitch[i]) * (top / static_cast<MLong>(v));
  }
  return QM_OK;
}

MRESULT MdUtilInitPPPara(const MBITMAP *src, const MBITMAP *dst, const MRECT *srcRect, const MRECT *dstRect,
                         MPPParam *param, MPPImageInfo *srcInfo, MPPImageInfo *dstInfo) {
  if (src == MNull || dst == MNull || param == MNull || srcInfo == MNull || dstInfo == MNull) return QM_ERR_BAD_ARG;
  // Heights must be non-zero and of the same sign; two negative ones are accepted here, although
  // CheckTransform refuses them before RunTransform gets this far.
  if (!((src->lHeight > 0 && dst->lHeight > 0) || (src->lHeight < 0 && dst->lHeight < 0))) return QM_ERR_BAD_ARG;
  bool alpha = false;
  struct Side {
    const MBITMAP *bm;
    const MRECT *rect;
    MPPImageInfo *info;
  };
  const Side sides[] = {{src, srcRect, srcInfo}, {dst, dstRect, dstInfo}};
  for (const Side &s : sides) {
    MDWord format = s.bm->dwPixelArrayFormat;
    if (format == kAlphaFormat) {
      format = kAlphaAsRgb;
      alpha = true;
    }
    s.info->dwPixelArrayFormat = format;
    // A rectangle gives the size of the area to convert. Without one the whole bitmap counts, with
    // a negative height taken as its absolute value.
    if (s.rect != MNull) {
      s.info->lWidth = s.rect->right - s.rect->left;
      s.info->lHeight = s.rect->bottom - s.rect->top;
    } else {
      s.info->lWidth = s.bm->lWidth;
      s.info->lHeight = Abs(s.bm->lHeight);
    }
  }
  param->lBlockMode = 256;
  // An alpha format on either side is enough to change the sampling for the whole run.
  param->lResample = alpha ? 1 : 2;
  return QM_OK;
}

MLong MdUtilIsRectValid(const MRECT *rect, MLong width, MLong height) {
  if (rect == MNull) return 0;
  // Widths in 64 bits: right - left of extreme edges does not wrap.
  const int64_t w = static_cast<int64_t>(rect->right) - rect->left;
  const int64_t h = static_cast<int64_t>(rect->bottom) - rect->top;
  // Right and bottom are exclusive, so {0, 0, 640, 480} fits a 640 x 480 picture exactly, while
  // {10, 0, 10, 480} fails for having no width.
  return w >= 1 && h >= 1 && rect->left >= 0 && rect->top >= 0 && rect->right <= width && rect->bottom <= height;
}

MLong MdUtilFlipUpDownRect(MLong height, MRECT *rect) {
  if (rect == MNull) return 0;
  // Kept because the next line overwrites top. With height 100, edges 10 and 30 become 70 and 90;
  // the new bottom is also the return value.
  const MLong top = rect->top;
  rect->top = height - rect->bottom;
  rect->bottom = height - top;
  return rect->bottom;
}

QM_EXTERN_C_BEGIN

QM_API MRESULT MdBitmapCropRotFlipResample(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, const MRECT *pSrcRect,
                                           const MRECT *pDstRect, MLong lRotation, MLong lFlip) {
  return RunTransform(hMemMgr, pSrc, pDst, pSrcRect, pDstRect, lRotation, lFlip, 0);
}

// Hands lOption to the converter's dither switch in a single pass whatever the formats are, unlike
// MdBitmapCropRotFlipResampleEx, which picks a route first.
QM_API MRESULT MdBitmapCropRotFlipResampleEx_Dither(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst,
                                                    const MRECT *pSrcRect, const MRECT *pDstRect, MLong lRotation,
                                                    MLong lFlip, MLong lOption) {
  return RunTransform(hMemMgr, pSrc, pDst, pSrcRect, pDstRect, lRotation, lFlip, lOption);
}

QM_API MRESULT MdBitmapCropRotFlipResampleEx(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, const MRECT *pSrcRect,
                                             const MRECT *pDstRect, MLong lRotation, MLong lFlip, MLong lOption) {
  // Checked here as well as in RunTransform, because choosing the route already reads pDst and
  // both rectangles.
  MRESULT rc = CheckTransform(pSrc, pDst, pSrcRect, pDstRect, lRotation);
  if (rc != QM_OK) return rc;
  // Dithering is done only for 5-6-5 destinations; for any other format lOption has no effect.
  if (lOption == 0 || !IsRgb565(pDst->dwPixelArrayFormat))
    return RunTransform(hMemMgr, pSrc, pDst, pSrcRect, pDstRect, lRotation, lFlip, 0);
  if (IsPlainPlanarYuv(pSrc->dwPixelArrayFormat) && pSrcRect->bottom == pDstRect->bottom && lRotation == 0 &&
      lFlip == 0)
    return RunTransform(hMemMgr, pSrc, pDst, pSrcRect, pDstRect, 0, 0, lOption);

  // Two passes through 4:2:0 of the destination's size. The second pass
  // converts the whole temporary, so outside the destination rectangle the
  // destination receives the colour of zero samples (Y, U and V 0).
  MBITMAP temp = {};
  // This format is among those IsPlainPlanarYuv lists, so the second pass gives the dithering
  // converter a source it takes directly.
  temp.dwPixelArrayFormat = 0x50000811u;
  temp.lWidth = pDst->lWidth;
  temp.lHeight = pDst->lHeight;
  // The zeroed pitches let MdBitmapAlloc choose its own, and the null plane means there is no old
  // block to free. It also clears the new block, which is where the zero samples outside the
  // rectangle come from.
  rc = MdBitmapAlloc(&temp);
  if (rc != QM_OK) return FilterResult(rc, g_dwResampleReturn);
  // The first pass does all the cropping, scaling and turning without dither. The second changes
  // only the format, at equal size, so the dither is applied to the final pixels and not resampled
  // afterwards.
  rc = RunTransform(hMemMgr, pSrc, &temp, pSrcRect, pDstRect, lRotation, lFlip, 0);
  if (rc == QM_OK) {
    const MRECT whole = WholeRect(pDst);
    rc = RunTransform(hMemMgr, &temp, pDst, &whole, &whole, 0, 0, lOption);
  }
  // Runs after a failure in either pass too, and rc still carries that pass's result.
  MdBitmapFree(&temp);
  return rc;
}

QM_API MRESULT MdBitmapCropResample(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, const MRECT *pSrcRect,
                                    const MRECT *pDstRect) {
  return RunTransform(hMemMgr, pSrc, pDst, pSrcRect, pDstRect, 0, 0, 0);
}

QM_API MRESULT MdBitmapCrop(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, const MRECT *pRect) {
  if (pSrc == MNull || pDst == MNull || pRect == MNull) return QM_ERR_BAD_ARG;
  // Puts the cut-out at the destination's origin in its own size, so nothing is scaled: {20, 10,
  // 120, 60} becomes {0, 0, 100, 50}. The destination must be at least that large, or the
  // rectangle check refuses it.
  const MRECT dstRect = {0, 0, pRect->right - pRect->left, pRect->bottom - pRect->top};
  return RunTransform(hMemMgr, pSrc, pDst, pRect, &dstRect, 0, 0, 0);
}

QM_API MRESULT MdBitmapResample(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst) {
  if (pSrc == MNull || pDst == MNull) return QM_ERR_BAD_ARG;
  const MRECT srcRect = WholeRect(pSrc), dstRect = WholeRect(pDst);
  return RunTransform(hMemMgr, pSrc, pDst, &srcRect, &dstRect, 0, 0, 0);
}

QM_API MRESULT MdBitmapRotate(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, MLong lRotation) {
  if (pSrc == MNull || pDst == MNull) return QM_ERR_BAD_ARG;
  // Sides are not swapped for 90 or 270: the target is pDst as given, so the caller must choose
  // its width and height to suit the turn.
  const MRECT srcRect = WholeRect(pSrc), dstRect = WholeRect(pDst);
  return RunTransform(hMemMgr, pSrc, pDst, &srcRect, &dstRect, lRotation, 0, 0);
}

// In lFlip, 1 mirrors horizontally, 2 vertically and 3 both ways; 0 leaves a plain resample to the
// destination's size.
QM_API MRESULT MdBitmapFlip(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, MLong lFlip) {
  if (pSrc == MNull || pDst == MNull) return QM_ERR_BAD_ARG;
  const MRECT srcRect = WholeRect(pSrc), dstRect = WholeRect(pDst);
  return RunTransform(hMemMgr, pSrc, pDst, &srcRect, &dstRect, 0, lFlip, 0);
}

QM_API MRESULT MdBitmapColorConvert(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst) {
  if (pSrc == MNull || pDst == MNull) return QM_ERR_BAD_ARG;
  // Equal sizes let one rectangle serve both sides, so the run converts without scaling.
  if (pSrc->lWidth != pDst->lWidth || pSrc->lHeight != pDst->lHeight) return QM_ERR_UNSUPPORTED;
  const MRECT rect = WholeRect(pSrc);
  return RunTransform(hMemMgr, pSrc, pDst, &rect, &rect, 0, 0, 0);
}

// Differs from MdBitmapResample only when lOption is non-zero and the destination is 5-6-5.
QM_API MRESULT MdBitmapResampleEx(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, MLong lOption) {
  if (pSrc == MNull || pDst == MNull) return QM_ERR_BAD_ARG;
  const MRECT srcRect = WholeRect(pSrc), dstRect = WholeRect(pDst);
  return MdBitmapCropRotFlipResampleEx(hMemMgr, pSrc, pDst, &srcRect, &dstRect, 0, 0, lOption);
}

QM_API MRESULT MdBitmapColorConvertEx(MHandle hMemMgr, MBITMAP *pSrc, MBITMAP *pDst, MLong lOption) {
  if (pSrc == MNull || pDst == MNull) return QM_ERR_BAD_ARG;
  if (pSrc->lWidth != pDst->lWidth || pSrc->lHeight != pDst->lHeight) return QM_ERR_UNSUPPORTED;
  const MRECT rect = WholeRect(pSrc);
  // With the same rectangle on both sides and no turn or flip, a plain planar YUV source is
  // dithered to 5-6-5 in one pass; other sources need the temporary bitmap.
  return MdBitmapCropRotFlipResampleEx(hMemMgr, pSrc, pDst, &rect, &rect, 0, 0, lOption);
}

QM_EXTERN_C_END
