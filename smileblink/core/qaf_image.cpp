/*
 * qaf_image.cpp - image and matrix headers on the memory handle.
 */
#include "smileblink/core/qaf_image.h"

#include <string.h>

#include "smileblink/core/qaf_memory.h"

namespace qsb {

/* The face engine's tables, under this layer's names. */
const MByte (&jcvDepthToType)[18] = fpaf_cvDepthToType;
// A reference binds to the face engine's own array, so no second copy exists and the length of 32
// stays part of the type. An element type must be below 32 before it is used as an index here.
const MByte (&jcvPixSize)[32] = fpaf_cvPixSize;

namespace {

inline MDWord RoundUp8(MDWord v) { return (v + 7u) & ~7u; }
/* Pixels follow the header on an 8-byte boundary. */
inline MDWord HeaderBytes() { return RoundUp8((MDWord)sizeof(afImage)); }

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

// qafFree takes the address of an untyped pointer, so the block passes through a local and the
// result is copied back. The caller's pointer turns null after a free, but keeps its value when
// qafFree refuses a misaligned block.
void ReleaseBlock(afImage **p, MHandle mem) {
  if (!p) return;
  MVoid *block = *p;
  qafFree(&block, mem);
  *p = (afImage *)block;
}

}  // namespace

// The header stores only the address in `data`, so the pixels must outlive it and stay the
// caller's to free.
afImage *qafCreateImageHeader(MLong width, MLong height, MDWord depth, MLong channels,
                              MVoid *data, MHandle mem) {
  if (fpaf_afImagePixelBytes(width, height, depth, channels) < 0) return MNull;
  afImage *img = (afImage *)qafAlloc((MDWord)sizeof(afImage), mem);
  if (!img) return MNull;
  FillHeader(img, width, height, depth, channels, fpaf_afRowBytes(width, depth, channels), data);
  return img;
}

afImage *qafCreateImage(MLong width, MLong height, MDWord depth, MLong channels, MHandle mem) {
  MInt64 pixels = fpaf_afImagePixelBytes(width, height, depth, channels);
  // The sum is formed in 64 bits and compared with the allocator's limit first, so narrowing it to
  // MDWord for the allocation cannot drop high bits.
  if (pixels < 0 || pixels + HeaderBytes() > (MInt64)AF_ALLOC_MAX) return MNull;
  MByte *block = (MByte *)qafAlloc((MDWord)(HeaderBytes() + pixels), mem);
  if (!block) return MNull;
  afImage *img = (afImage *)block;
  FillHeader(img, width, height, depth, channels, fpaf_afRowBytes(width, depth, channels),
             block + HeaderBytes());
  return img;
}

MVoid qafReleaseImageHeader(afImage **header, MHandle mem) { ReleaseBlock(header, mem); }
MVoid qafReleaseImage(afImage **image, MHandle mem) { ReleaseBlock(image, mem); }

afMat *qafInitMatHeader(afMat *header, MLong rows, MLong cols, MLong type, MVoid *data,
                        MLong step) {
  if (!header || rows < 1 || cols < 1 || (type & 7) == 7) return MNull;
  type &= AF_MAT_TYPE_MASK;
  // A single row has no next row to step to, so its minimum is 0. Three rows of five 4-byte
  // elements need 20.
  MInt64 least = rows >= 2 ? (MInt64)cols * jcvPixSize[type] : 0;
  if (least > 0x7FFFFFFF) return MNull;
  MDWord word = AF_MAT_MAGIC | (MDWord)type;
  if (step == 0 || step == 0x7FFFFFFF) {
    step = (MLong)least;
    word |= AF_MAT_CONT_FLAG;
  } else if ((MInt64)step < least) {
    return MNull;
  } else {
    // A lone row gets step 0 whatever was passed, which equals its minimum and so sets the
    // continuous flag. With a minimum of 20, step 24 is accepted without the flag, 20 with it, and
    // 16 was refused above.
    if (rows == 1) step = 0;
    if ((MInt64)step == least) word |= AF_MAT_CONT_FLAG;
  }
  // The header is first written here, after every check, so a refused call leaves it as it was.
  header->type = word;
  header->step = step;
  header->refCount = 0;
  header->data = (MByte *)data;
  header->rows = rows;
  header->cols = cols;
  return header;
}

afMat *qafGetMat(const MVoid *arr, afMat *header, MLong *err) {
  /* The face engine's view: same rules, same header. */
  return fpaf_afGetMat(arr, header, err);
}

afSizeRec qafGetSize(const MVoid *arr) {
  afSizeRec size = {0, 0};
  if (!arr) return size;
  MDWord tag;
  memcpy(&tag, arr, sizeof(tag));
  // Both records start with their tag word. A matrix carries its type and flags in the same word,
  // so it is compared under a mask, an image tag as a whole.
  if ((tag & AF_MAT_MAGIC_MASK) == AF_MAT_MAGIC) {
    const afMat *m = (const afMat *)arr;
    size.width = m->cols;
    size.height = m->rows;
  } else if (tag == AF_IMAGE_TAG) {
    const afImage *img = (const afImage *)arr;
    size.width = img->width;
    size.height = img->height;
  }
  return size;
}

afMat *qafCreateMatHeader(MLong rows, MLong cols, MLong type, MHandle mem) {
  type &= AF_MAT_TYPE_MASK;
  if (rows < 1 || cols < 1 || (type & 7) == 7) return MNull;
  MInt64 least = (MInt64)cols * jcvPixSize[type];
  // The upper bound leaves room for rounding up to a multiple of 4 without passing the MLong
  // range.
  if (least < 1 || least > 0x7FFFFFF0) return MNull;
  afMat *m = (afMat *)qafAlloc((MDWord)sizeof(afMat), mem);
  if (!m) return MNull;
  MDWord word = AF_MAT_MAGIC | (MDWord)type;
  MLong step = 0;
  if (rows == 1) {
    word |= AF_MAT_CONT_FLAG;
  } else {
    // A row of 5 bytes gets step 8 and no continuous flag; a row of 8 bytes keeps 8 and gets it.
    step = (MLong)((least + 3) & ~(MInt64)3);
    if ((MInt64)step == least) word |= AF_MAT_CONT_FLAG;
  }
  m->type = word;
  m->step = step;
  m->refCount = 0;
  m->data = MNull;
  m->rows = rows;
  m->cols = cols;
  return m;
}

}  // namespace qsb
