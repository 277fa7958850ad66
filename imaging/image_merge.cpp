// The merge of the transparent-image load: B,G,R,A source rows blended onto
// 24-bit (either byte order) and 16-bit 5-6-5 (either field order) rows.
#include "imaging/image_merge.h"

namespace {

// Blends B,G,R,A pixels in place onto packed rows without alpha. MdMergeBuffer steps through the
// rows by pitch and MdMergeLine through the pixels, sending 5-6-5 ones to MergePixel16. Blend
// works on signed values, so d 200, s 100, a 128 gives 200 + (-12800 >> 8) = 150. Its callers
// bypass it at alpha 255, where 0 and 255 would give 254 instead of 255.
inline MLong Blend(MLong d, MLong s, MLong a) { return d + (((s - d) * a) >> 8); }

// 8-bit components in the destination's order: first = the top field or
// byte 0.
void MergePixel16(MByte *px, MLong top, MLong mid, MLong bot, MLong a) {
  const MLong word = px[0] | (px[1] << 8);
  if (a != 255) {
    // The fields are shifted to the top of a byte with their low bits zero, so a full 5-bit field
    // reads as 248.
    top = Blend((word & 0xF800) >> 8, top, a);
    mid = Blend((word & 0x7E0) >> 3, mid, a);
    bot = Blend((word & 0x1F) << 3, bot, a);
  }
  const MLong packed = ((top >> 3) << 11) | ((mid >> 2) << 5) | (bot >> 3);
  px[0] = static_cast<MByte>(packed & 0xFF);
  px[1] = static_cast<MByte>(packed >> 8);
}

}  // namespace

bool MdIsMergeTarget(MDWord format) {
  return format == MPAF_RGB24_B8G8R8 || format == MPAF_RGB24_R8G8B8 || format == MPAF_RGB16_R5G6B5 ||
         format == MPAF_RGB16_B5G6R5;
}

MRESULT MdMergeLine(MLong width, MByte *dst, MDWord dstFormat, const MByte *src, MDWord srcFormat) {
  if (srcFormat != MPAF_RGB32_B8G8R8A8 || !MdIsMergeTarget(dstFormat) || dst == MNull || src == MNull)
    return QM_ERR_BAD_ARG;
  for (MLong x = 0; x < width; ++x, src += 4) {
    const MLong b = src[0], g = src[1], r = src[2], a = src[3];
    // Nothing is written, but dst must still advance by one pixel to stay in step with src.
    if (a == 0) {
      dst += dstFormat == MPAF_RGB24_B8G8R8 || dstFormat == MPAF_RGB24_R8G8B8 ? 3 : 2;
      continue;
    }
    switch (dstFormat) {
      case MPAF_RGB24_B8G8R8:
      case MPAF_RGB24_R8G8B8: {
        const MLong first = dstFormat == MPAF_RGB24_B8G8R8 ? b : r, last = dstFormat == MPAF_RGB24_B8G8R8 ? r : b;
        dst[0] = static_cast<MByte>(a == 255 ? first : Blend(dst[0], first, a));
        dst[1] = static_cast<MByte>(a == 255 ? g : Blend(dst[1], g, a));
        dst[2] = static_cast<MByte>(a == 255 ? last : Blend(dst[2], last, a));
        dst += 3;
        break;
      }
      case MPAF_RGB16_R5G6B5:
        MergePixel16(dst, r, g, b, a);
        dst += 2;
        break;
      // Only MPAF_RGB16_B5G6R5 gets here, as the check at the top has refused other formats.
      default:  // blue in the top field
        MergePixel16(dst, b, g, r, a);
        dst += 2;
        break;
    }
  }
  return QM_OK;
}

MRESULT MdMergeBuffer(MLong width, MLong height, MByte *dst, MDWord dstFormat, MLong dstPitch, const MByte *src,
                      MDWord srcFormat, MLong srcPitch) {
  if (srcFormat != MPAF_RGB32_B8G8R8A8 || !MdIsMergeTarget(dstFormat)) return QM_ERR_BAD_ARG;
  for (MLong y = 0; y < height; ++y) {
    // The 64-bit product keeps the row offset from overflowing on large bitmaps.
    const MRESULT rc = MdMergeLine(width, dst + static_cast<MInt64>(y) * dstPitch, dstFormat,
                                   src + static_cast<MInt64>(y) * srcPitch, srcFormat);
    if (rc != QM_OK) return rc;
  }
  return QM_OK;
}
