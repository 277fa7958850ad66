// codec_zoom.h - zoom mode of the JPEG decoder's handle: the caller names the
// whole picture's output size and a region of it, and receives that region's
// pixels in its own format, decoded at the smallest reduction (1/2, 1/4,
// 1/8) that still covers it and resampled by the image converter band by
// band, so that memory follows the output rather than the photo.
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

// Plane geometry of a band block's native PixelArrayFormat (1, 2, 15, 19,
// 20, 21, 29, 42, 43): chroma shifts, bytes per pixel of plane 0, planes.
struct ZoomBlockLayout {
  MLong hShift, vShift;
  MLong bytes0;
  MLong planes;
};
bool ZoomBlockLayoutOf(MDWord format, ZoomBlockLayout *out);

// A band block of size->cx x size->cy in a native format: pitches (plane 0
// w rounded up to 16, or the 24-bit row; chroma by the format's factors)
// and, when planes[0] is null, one heap buffer filled with 0xFF holding the
// planes one after the other. *rows = size->cy. 3 for another format, 4
// without memory.
MRESULT AllocBlockBuffer(MSIZE *size, MVoid *unused, MLong *rows, MByte *planes[3], MLong pitches[3], MDWord format);
// Frees a band block and clears its three plane pointers.
MVoid FreeBlockBuffer(MByte *planes[3]);

#endif
