// codec_lookup.h - ordering of the codec component candidates.
#ifndef QM_IMAGING_CODEC_LOOKUP_H
#define QM_IMAGING_CODEC_LOOKUP_H

#include "qmcodec.h"

// Sorts records[left..right] in place by ascending priority. The steps are
// fixed because they decide the order of equal priorities: all equal keep
// their order; mixed ones come out as these swaps leave them.
MVoid DoQuickSort(_tagComponentInfo *records, MLong left, MLong right);

#endif  // QM_IMAGING_CODEC_LOOKUP_H
