/*
 * af_image.cpp - image headers, images in the work arena and matrix views.
 */
#include "face/core/af_image.h"

#include <string.h>

// Describes pixel buffers by tagged headers, either around the caller's data or in one arena block
// with their own pixels, and presents them as matrices. The creation functions share the same
// format check and row size, and the tag they write is what fpaf_afGetMat later uses to tell an
// image from a matrix. Thresholding and cropping work on these headers row by row through
// rowBytes. Failure shows as -1 or 0 from the size functions and as null from those returning
// pointers.
const MByte fpaf_cvDepthToType[18] = {255, 255, 0, 1, 255, 2, 255, 255, 4,
                                      3,   255, 255, 255, 255, 255, 255, 5, 6};

/* Bytes of one sample by depth code (code 7 names no depth), times the
 * channel count. */
const MByte fpaf_cvPixSize[32] = {1, 1, 2, 4,  4,  8,  8,  0, 2, 2, 4,  8,  8,  16, 16, 0,
                                  3, 3, 6, 12, 12, 24, 24, 0, 4, 4, 8, 16, 16, 32, 32, 0};

namespace {

inline MDWord RoundUp8(MDWord v) { return (v + 7u) & ~7u; }

/* Pixels start behind the header on an 8-byte boundary, so that 32- and
 * 64-bit planes are naturally aligned on every target. */
inline MDWord HeaderBytes() { return RoundUp8((MDWord)sizeof(afImage)); }

// Wider than what fpaf_afElemCode knows: 16 bits without the sign flag passes here, so such an
// image can be created, but fpaf_afGetMat then returns null for it.
bool ValidFormat(MDWord depth, MLong channels) {
  MDWord bits = depth & ~AF_DEPTH_SIGN;
  if (bits != 8 && bits != 16 && bits != 32 && bits != 64) return false;
  return channels >= 1 && channels <= 4;
}

void FillHeader(afImage *img, MLong width, MLong height, MDWord depth, MLong channels,
                MLong rowBytes, MVoid *data) {
  img->headerTag = AF_IMAGE_TAG;
  img->width = width;
  img->height = height;
  img->depth = depth;
  img->channels = channels;
  img->rowBytes = rowBytes;
  img->data = (MByte *)data;
}

}  // namespace

// Returns the depth code in the low three bits and channels - 1 above them, or -1. Depth 8 without
// the sign flag looks up index 2, code 0; with three channels the result is 0 + 8 * 2 = 16, which
// also indexes fpaf_cvPixSize (3 bytes).
MLong fpaf_afElemCode(MDWord depth, MLong channels) {
  if (channels < 1 || channels > 4) return -1;
  MDWord index = ((depth & 0xFFu) >> 2) + ((depth & AF_DEPTH_SIGN) ? 1u : 0u);
  if (index >= sizeof(fpaf_cvDepthToType)) return -1;
  MByte code = fpaf_cvDepthToType[index];
  if (code == 255) return -1;
  return (MLong)code + 8 * (channels - 1);
}

MLong fpaf_afRowBytes(MLong width, MDWord depth, MLong channels) {
  if (width < 0 || channels < 1) return -1;
  int64_t bits = (int64_t)width * channels * (int64_t)(depth & ~AF_DEPTH_SIGN);
  // Rounds the row up to whole 32-bit words: 5 pixels of three 8-bit channels are 120 bits, (120 +
  // 31) >> 5 = 4 words, 16 bytes.
  int64_t bytes = ((bits + 31) >> 5) << 2;
  if (bytes > 0x7FFFFFFF) return -1;
  return (MLong)bytes;
}

MInt64 fpaf_afImagePixelBytes(MLong width, MLong height, MDWord depth, MLong channels) {
  if (height < 0 || !ValidFormat(depth, channels)) return -1;
  MLong row = fpaf_afRowBytes(width, depth, channels);
  if (row < 0) return -1;
  return (MInt64)row * height;
}

MDWord fpaf_afImageHeaderArenaBytes(MVoid) { return HeaderBytes(); }

MDWord fpaf_afImageArenaBytes(MLong width, MLong height, MDWord depth, MLong channels) {
  MInt64 pixels = fpaf_afImagePixelBytes(width, height, depth, channels);
  if (pixels < 0) return 0;
  MInt64 total = (MInt64)HeaderBytes() + pixels;
  // Compared in 64 bits, before the cast below could cut the total. Zero means failure; an empty
  // image still counts its header.
  if (total > (MInt64)AF_ALLOC_MAX) return 0;
  return fpaf_afArenaBytes((MDWord)total);
}

// Stores the data pointer without copying, so the buffer must outlive the header and its rows must
// be spaced as fpaf_afRowBytes computes, in multiples of 4 bytes.
afImage *fpaf_afCreateImageHeader(MLong width, MLong height, MDWord depth, MLong channels,
                                  MVoid *data, afMemManager *arena) {
  if (height < 0 || !ValidFormat(depth, channels)) return MNull;
  MLong row = fpaf_afRowBytes(width, depth, channels);
  if (row < 0) return MNull;
  afImage *img = (afImage *)fpaf_afAllocMem((MDWord)sizeof(afImage), arena);
  if (!img) return MNull;
  FillHeader(img, width, height, depth, channels, row, data);
  return img;
}

afImage *fpaf_afCreateImage(MLong width, MLong height, MDWord depth, MLong channels,
                            afMemManager *arena) {
  MDWord bytes = fpaf_afImageArenaBytes(width, height, depth, channels);
  if (bytes == 0) return MNull;
  MByte *block = (MByte *)fpaf_afAllocMem(bytes, arena);
  if (!block) return MNull;
  afImage *img = (afImage *)block;
  FillHeader(img, width, height, depth, channels, fpaf_afRowBytes(width, depth, channels),
             block + HeaderBytes());
  return img;
}

// Both kinds of header start with a 32-bit tag, which decides the path. A matrix comes back as
// itself and leaves view untouched; an image fills view, which borrows the image's pixels. err
// only ever receives 0, so failure has to be read from the null result.
afMat *fpaf_afGetMat(const MVoid *header, afMat *view, MLong *err) {
  if (!header || !view) return MNull;
  MDWord tag;
  memcpy(&tag, header, sizeof(tag));
  if ((tag & AF_MAT_MAGIC_MASK) == AF_MAT_MAGIC) {
    afMat *mat = (afMat *)header;
    if (err) *err = 0;
    return mat->data ? mat : MNull;
  }
  if (tag != AF_IMAGE_TAG) return MNull;
  if (err) *err = 0;
  const afImage *img = (const afImage *)header;
  if (!img->data) return MNull;
  /* Images without an element kind, empty images and rows shorter than
   * their pixels have no view: the caller gets null rather than a view it
   * cannot trust. */
  MLong code = fpaf_afElemCode(img->depth, img->channels);
  if (code < 0 || (code & 7) == 7 || img->width < 1 || img->height < 1) return MNull;
  // A single row needs no step, so least and step become 0 and the view counts as continuous.
  int64_t least = img->height > 1 ? (int64_t)fpaf_cvPixSize[code] * img->width : 0;
  if (least > 0x7FFFFFFF) return MNull;
  MDWord type = AF_MAT_MAGIC | ((MDWord)code & AF_MAT_TYPE_MASK);
  MLong step;
  // These two values mean that no row size was given, and the rows are taken as tightly packed.
  if (img->rowBytes == 0 || img->rowBytes == 0x7FFFFFFF) {
    step = (MLong)least;
    type |= AF_MAT_CONT_FLAG;
  } else if ((int64_t)img->rowBytes < least) {
    return MNull;
  } else {
    step = img->height > 1 ? img->rowBytes : 0;
    // Padding decides continuity: with three 8-bit channels, 10 pixels need 30 bytes in a 32-byte
    // row, not continuous, while 12 pixels fill their 36 bytes exactly.
    if ((int64_t)step == least) type |= AF_MAT_CONT_FLAG;
  }
  view->type = type;
  view->step = step;
  view->refCount = 0;
  view->data = img->data;
  view->rows = img->height;
  view->cols = img->width;
  return view;
}

MVoid afSize(afSizeRec *size, MLong width, MLong height) {
  if (!size) return;
  size->width = width;
  size->height = height;
}

MVoid icvGetMatSize(afSizeRec *size, const afMat *mat) {
  if (!size || !mat) return;
  size->width = mat->cols;
  size->height = mat->rows;
}

MVoid afPoint(afPointRec *point, MLong x, MLong y) {
  if (!point) return;
  point->x = x;
  point->y = y;
}

// Images of other depths or a destination too small leave dst unchanged. Channels are treated as
// separate samples, and src may equal dst because each byte is read before it is written.
MVoid fpaf_afThreshold(const afImage *src, afImage *dst, MLong threshold, MLong value) {
  if (!src || !dst || !src->data || !dst->data) return;
  if (src->depth != AF_DEPTH_8U || dst->depth != AF_DEPTH_8U) return;
  int64_t rowLen = (int64_t)src->width * src->channels;
  if (rowLen < 0 || src->height < 0) return;
  if ((int64_t)dst->width * dst->channels < rowLen || dst->height < src->height) return;
  for (MLong y = 0; y < src->height; ++y) {
    const MByte *s = src->data + (int64_t)y * src->rowBytes;
    MByte *d = dst->data + (int64_t)y * dst->rowBytes;
    for (int64_t x = 0; x < rowLen; ++x) {
      /* All-ones above the threshold, zero at or below it (for thresholds
       * 0..255); the shift is arithmetic. */
      MLong mask = (threshold - (MLong)s[x]) >> 8;
      // With threshold 100, sample 101 gives -1 >> 8 = -1 and stores the low byte of value; sample
      // 100 gives 0.
      d[x] = (MByte)(value & mask);
    }
  }
}

// Copies a rectangle whose right and bottom edges are inclusive: left 2 and right 5 give 4
// columns, and equal edges give one.
afImage *fpaf_afGetImageROI(const afImage *image, const MRECT *rect, afMemManager *arena) {
  if (!image || !rect || !image->data) return MNull;
  if (rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom ||
      rect->right >= image->width || rect->bottom >= image->height)
    return MNull;
  MLong w = rect->right + 1 - rect->left;
  MLong h = rect->bottom + 1 - rect->top;
  afImage *out = fpaf_afCreateImage(w, h, image->depth, image->channels, arena);
  if (!out) return MNull;
  // The division is exact because fpaf_afCreateImage has already refused depths other than 8, 16,
  // 32 and 64 bits.
  MLong pixelBytes = (MLong)((image->depth & ~AF_DEPTH_SIGN) / 8) * image->channels;
  size_t rowCopy = (size_t)w * (size_t)pixelBytes;
  for (MLong y = 0; y < h; ++y) {
    const MByte *s = image->data + (int64_t)(rect->top + y) * image->rowBytes +
                     (int64_t)rect->left * pixelBytes;
    memcpy(out->data + (int64_t)y * out->rowBytes, s, rowCopy);
  }
  return out;
}
