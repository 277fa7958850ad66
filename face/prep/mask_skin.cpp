/* The skin tests of the search mask, in the two forms the layout groups use. */
#include "face/prep/mask_skin.h"

#include <stddef.h>
#include <string.h>

/* The word-group test reads four columns with one load and takes column c + n
 * from byte n of the word. */
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word-group skin test assumes little-endian words");

namespace qm_face {

// A byte that passes keeps its value, it is not raised to 1. With width 10 the groups start at
// columns 0 and 4, so columns 8 and 9 keep what the fill and the face boxes put there.
void SkinTestByteGroups(const MByte *u, MLong uPitch, const MByte *v, MLong vPitch, MByte *mask,
                        MLong maskPitch, MLong width, MLong height, MLong bound) {
  for (MLong r = 0; r < height; ++r) {
    const MByte *rowU = u + (ptrdiff_t)r * uPitch;
    const MByte *rowV = v + (ptrdiff_t)r * vPitch;
    MByte *m = mask + (ptrdiff_t)r * maskPitch;
    for (MLong c = 0; c < width - 3; c += 4) {
      // The first byte decides for all four columns. A box that starts at column 4 shields the
      // group 4 to 7; one that starts at column 5 leaves byte 4 unmarked, so that group is tested
      // and its non-skin columns are closed.
      if (m[c] >= 2) continue;
      for (MLong n = c; n < c + 4; ++n) {
        // Neutral grey (128, 128) gives 0 <= 0 and 0 >= bound, so it passes at 0 and fails at
        // 4225. The pair (110, 150) gives -32688 <= 31614 and 31614 - 10566 = 21048, which passes
        // both.
        if (!IsSkin(rowU[n], rowV[n], bound)) m[n] = 0;
      }
    }
  }
}

void SkinTestWordGroups(const MByte *u, MLong uPitch, const MByte *v, MLong vPitch, MByte *mask,
                        MLong maskPitch, MLong width, MLong height) {
  for (MLong r = 0; r < height; ++r) {
    const MByte *rowU = u + (ptrdiff_t)r * uPitch;
    const MByte *rowV = v + (ptrdiff_t)r * vPitch;
    MByte *m = mask + (ptrdiff_t)r * maskPitch;
    MLong c = 0;
    for (; c < width - 3; c += 4) {
      if (m[c] >= 2) continue;
      MUInt32 wu, wv;
      // memcpy puts no alignment demand on rowU + c, as a read through a word pointer would.
      memcpy(&wu, rowU + c, 4);
      memcpy(&wv, rowV + c, 4);
      for (MLong n = 0; n < 4; ++n) {
        /* Byte n of the little-endian word is column c + n. */
        const MLong cu = (MLong)((wu >> (8 * n)) & 0xFF);
        const MLong cv = (MLong)((wv >> (8 * n)) & 0xFF);
        if (!IsSkin(cu, cv, kSkinBoundNormal)) m[c + n] = 0;
      }
    }
    // The tail is closed without looking at the byte, so a face mark there goes too: width 10
    // clears columns 8 and 9, a multiple of 4 clears none, and a width below 4 closes the whole
    // row.
    for (; c < width; ++c) m[c] = 0;
  }
}

namespace {

inline void ByteGroups(afImage *u, afImage *v, afImage *mask, MLong bound) {
  // Only the mask's size is passed on, so both chroma planes must be at least as wide and high as
  // the mask.
  SkinTestByteGroups(u->data, u->rowBytes, v->data, v->rowBytes, mask->data, mask->rowBytes,
                     mask->width, mask->height, bound);
}

inline void WordGroups(afImage *u, afImage *v, afImage *mask) {
  SkinTestWordGroups(u->data, u->rowBytes, v->data, v->rowBytes, mask->data, mask->rowBytes,
                     mask->width, mask->height);
}

}  // namespace

namespace yuv422 {
void CreateImageMask(afImage *u, afImage *v, afImage *mask) {
  ByteGroups(u, v, mask, kSkinBoundNormal);
}
void CreateImagefineMask(afImage *u, afImage *v, afImage *mask) {
  ByteGroups(u, v, mask, kSkinBoundFine);
}
}  // namespace yuv422

namespace yuv420 {
void CreateImageMask(afImage *u, afImage *v, afImage *mask) { WordGroups(u, v, mask); }
}  // namespace yuv420

}  // namespace qm_face

using qm_face::kSkinBoundFine;
using qm_face::kSkinBoundNormal;

// Each use defines the normal and the fine member of one layout, both with the signature of
// SkinTestFn; they differ only in the bound.
#define QM_BYTE_GROUP_TESTS(layout)                                        \
  void CreateImageMask_##layout(afImage *u, afImage *v, afImage *mask) {     \
    qm_face::SkinTestByteGroups(u->data, u->rowBytes, v->data, v->rowBytes,  \
                                mask->data, mask->rowBytes, mask->width,     \
                                mask->height, kSkinBoundNormal);             \
  }                                                                          \
  void CreateImagefineMask_##layout(afImage *u, afImage *v, afImage *mask) { \
    qm_face::SkinTestByteGroups(u->data, u->rowBytes, v->data, v->rowBytes,  \
                                mask->data, mask->rowBytes, mask->width,     \
                                mask->height, kSkinBoundFine);               \
  }

QM_BYTE_GROUP_TESTS(B5G6R5)
QM_BYTE_GROUP_TESTS(R5G6B5)
QM_BYTE_GROUP_TESTS(B8G8R8)
QM_BYTE_GROUP_TESTS(R8G8B8)
QM_BYTE_GROUP_TESTS(B8G8R8A8)
QM_BYTE_GROUP_TESTS(UYV422)
QM_BYTE_GROUP_TESTS(NEGUYV422)

#undef QM_BYTE_GROUP_TESTS

void CreateImageMask_LPYUV420(afImage *u, afImage *v, afImage *mask) {
  qm_face::SkinTestWordGroups(u->data, u->rowBytes, v->data, v->rowBytes, mask->data,
                              mask->rowBytes, mask->width, mask->height);
}

void CreateImageMask_LPYIUV420(afImage *u, afImage *v, afImage *mask) {
  qm_face::SkinTestWordGroups(u->data, u->rowBytes, v->data, v->rowBytes, mask->data,
                              mask->rowBytes, mask->width, mask->height);
}
