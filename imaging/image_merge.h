// image_merge.h - blending 32-bit B,G,R,A rows onto 24-bit and 16-bit 5-6-5
// pixels by their alpha: the merge of the transparent-image load.
#ifndef QM_IMAGING_IMAGE_MERGE_H
#define QM_IMAGING_IMAGE_MERGE_H

#include "qmdisplay.h"

// True for 0x16000777, 0x16001777, 0x15000454 and 0x15001454.
bool MdIsMergeTarget(MDWord format);
// One row of width pixels: alpha 255 takes the source colour, 0 keeps the
// destination, otherwise d + (((s - d) * A) >> 8) per component (5-6-5
// fields widened to 8 bits). 2 unless the source is 0x37000777 and the
// destination a merge target.
MRESULT MdMergeLine(MLong width, MByte *dst, MDWord dstFormat, const MByte *src, MDWord srcFormat);
// height rows at their pitches, stopping at the first failing row.
MRESULT MdMergeBuffer(MLong width, MLong height, MByte *dst, MDWord dstFormat, MLong dstPitch, const MByte *src,
                      MDWord srcFormat, MLong srcPitch);

#endif
