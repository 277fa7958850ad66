// pixel_format.h - the two pixel-format vocabularies: the pairing table
// between PixelArrayFormat ids and colour IDs, its two lookups, and the
// descriptors that size planes and rows for either vocabulary.
#ifndef QM_IMAGING_PIXEL_FORMAT_H
#define QM_IMAGING_PIXEL_FORMAT_H

#include "qmdisplay.h"

// One pair: an old id, a colour ID and whether the row is an alias (a second
// colour ID that maps back to the same id).
struct MColorPair {
  MDWord dwOldID;
  MDWord dwColorID;
  MDWord bAlias;
};

enum { kColorPairCount = 56 };
extern const MColorPair g_arrColorPair[kColorPairCount];

// The colour ID of an old id (its primary row); an id without one comes back unchanged.
MDWord MdUtilsOldColorID2New(MDWord id);
// The old id of the first row holding the colour ID; unknown codes come back unchanged.
MDWord MdUtilsNewColorID2Old(MDWord code);

// Describes a colour ID: chroma factors, bits per pixel of plane 0, plane
// count and chroma sample step. 0, or 3 (nothing written) for a code it does
// not describe. Null outputs are skipped.
MRESULT MdUtilsFormatColorIDEx(MDWord code, MDWord *hFactor, MDWord *vFactor, MDWord *bitsPerPixel,
                               MDWord *planes, MDWord *chromaStep);
MRESULT MdUtilsFormatColorID(MDWord code, MDWord *hFactor, MDWord *vFactor, MDWord *bitsPerPixel,
                             MDWord *planes);
// Describes an old id (true depths of palette and grey ids) and returns its colour ID.
MDWord MdUtilsFormatOldColorID(MDWord id, MDWord *hFactor, MDWord *vFactor, MDWord *bitsPerPixel,
                               MDWord *planes);

#endif
