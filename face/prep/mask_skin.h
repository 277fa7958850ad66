/*
 * mask_skin.h - the skin tests of the search mask and the search-mask build.
 *
 * The search mask holds one byte per 2 x 2 block of the detection image:
 * 0 closed, 1 open, k + 2 the box of tracked face k. The skin tests only ever
 * lower a byte to 0.
 *
 * A chroma pair (U, V), with u = U - 128 and v = V - 128, is skin-coloured
 * when 1816 u <= 1437 v and 1437 v + 587 u >= T: T = 0 for the normal test,
 * 4225 for the fine test, which accepts fewer pixels (neutral grey fails it).
 */
#ifndef FACE_PREP_MASK_SKIN_H
#define FACE_PREP_MASK_SKIN_H

#include "qmcomdef.h"
#include "face/core/af_image.h"

namespace qm_face {

enum { kSkinBoundNormal = 0, kSkinBoundFine = 4225 };

inline bool IsSkin(MLong U, MLong V, MLong bound) {
  const MLong u = U - 128;
  const MLong v = V - 128;
  return 1816 * u <= 1437 * v && 1437 * v + 587 * u >= bound;
}

/* Skin tests over a whole mask of the size of the U and V planes, each plane
 * at its own row bytes. Columns go in groups of four; a group whose first mask
 * byte is a face mark (2 or more) is skipped, in the others every column whose
 * pair is not skin gets 0.
 *  Byte groups: columns after the last whole group are left as they are.
 *  Word groups: the four U and four V bytes are read as one 32-bit word each
 *  (the planes' row bytes are multiples of 4), and every column after the last
 *  whole group is set to 0. */
void SkinTestByteGroups(const MByte *u, MLong uPitch, const MByte *v, MLong vPitch, MByte *mask,
                        MLong maskPitch, MLong width, MLong height, MLong bound);
void SkinTestWordGroups(const MByte *u, MLong uPitch, const MByte *v, MLong vPitch, MByte *mask,
                        MLong maskPitch, MLong width, MLong height);

/* The YUV422 and YUV420 groups both name their tests CreateImageMask; each
 * group keeps its own. */
namespace yuv422 {
void CreateImageMask(afImage *u, afImage *v, afImage *mask);      /* byte groups */
void CreateImagefineMask(afImage *u, afImage *v, afImage *mask);  /* byte groups */
}  // namespace yuv422
namespace yuv420 {
void CreateImageMask(afImage *u, afImage *v, afImage *mask);      /* word groups; no fine test */
}  // namespace yuv420

}  // namespace qm_face

/* The members of every layout group, over (regionU, regionV, searchMask). */
typedef void (*SkinTestFn)(afImage *u, afImage *v, afImage *mask);

void CreateImageMask_B5G6R5(afImage *u, afImage *v, afImage *mask);
void CreateImagefineMask_B5G6R5(afImage *u, afImage *v, afImage *mask);
void CreateImageMask_R5G6B5(afImage *u, afImage *v, afImage *mask);
void CreateImagefineMask_R5G6B5(afImage *u, afImage *v, afImage *mask);
void CreateImageMask_B8G8R8(afImage *u, afImage *v, afImage *mask);
void CreateImagefineMask_B8G8R8(afImage *u, afImage *v, afImage *mask);
void CreateImageMask_R8G8B8(afImage *u, afImage *v, afImage *mask);
void CreateImagefineMask_R8G8B8(afImage *u, afImage *v, afImage *mask);
void CreateImageMask_B8G8R8A8(afImage *u, afImage *v, afImage *mask);
void CreateImagefineMask_B8G8R8A8(afImage *u, afImage *v, afImage *mask);
void CreateImageMask_UYV422(afImage *u, afImage *v, afImage *mask);
void CreateImagefineMask_UYV422(afImage *u, afImage *v, afImage *mask);
void CreateImageMask_NEGUYV422(afImage *u, afImage *v, afImage *mask);
void CreateImagefineMask_NEGUYV422(afImage *u, afImage *v, afImage *mask);
void CreateImageMask_LPYUV420(afImage *u, afImage *v, afImage *mask);   /* word groups */
void CreateImageMask_LPYIUV420(afImage *u, afImage *v, afImage *mask);  /* word groups */

#endif
