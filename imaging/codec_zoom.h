// codec_zoom.h - zoom mode of the JPEG decoder's handle: the caller names the
// whole picture's output size and a region of it, and receives that region's
// pixels in its own format, decoded at the smallest reduction (1/2, 1/4,
// 1/8) that still covers it and resampled by the image converter.
#ifndef QM_IMAGING_CODEC_ZOOM_H
#define QM_IMAGING_CODEC_ZOOM_H

#include "imaging/codec_context.h"

// Gives a JPEG decoder's handle its zoom hooks (other decoders are left alone).
MVoid CodecAttachZoom(MCodecContext *ctx);

// The reduction for an image, the part of it needed and the size that part
// takes in the output: shift 0 to 3 and the decoded size of the part.
MVoid GetDecodeScaleSize(MSIZE image, MSIZE source, MSIZE output, MSIZE *decoded, MLong *shift);

// The JPEG road of MCodec_DecodeData: the region (output pixels of a whole
// picture of outW x outH) into one plane in the handle's wanted format,
// leaving the handle's zoom settings as they were. 3 on another decoder.
MRESULT CodecZoomDecodeInto(MCodecContext *ctx, MLong outW, MLong outH, const MRECT *region, MByte *out,
                            MLong outPitch);

#endif
