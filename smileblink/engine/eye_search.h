/*
 * eye_search.h - at most one eye in a 72 x 65 eye band: three coarse full
 * passes from the largest window down, each followed by a second look at
 * the neighbouring scale for windows that nearly passed.
 */
#ifndef SMILEBLINK_ENGINE_EYE_SEARCH_H
#define SMILEBLINK_ENGINE_EYE_SEARCH_H

#include "face/core/af_image.h"
#include "face/core/af_storage.h"
#include "qmfpaf.h"
#include "smileblink/cascade/scaled_cascade.h"

namespace qsb {

/* The output sequence (afGroupRect) in `storage`: empty, or the grouped
 * eye. Empty when the images are not those the cascade was prepared on or
 * the cascade holds fewer than six slots; null when memory runs out. */
afSeq *EyeSearch(afImage *work, afImage *sum, afImage *sqSum, ScaledHaarCascade *cascade,
                 afMemStorage *storage, MLong *positions, MHandle mem, DetectorAbortCallback cb,
                 MVoid *user);

}  // namespace qsb

#endif
