/* Luma zoom of the planar and semi-planar layouts. */
#include "face/prep/zoom_frame.h"
#include "face/prep/zoom_planes.h"

namespace {

/* One byte per pixel. */
struct LumaRows {
  // The column arrives already shifted down from Q10, so it indexes the row directly.
  static MByte Luma(const MByte *row, MLong column) { return row[column]; }
};

}  // namespace

// With s = 1536 the positions 512, 2048 and 3584 sample columns 0, 2 and 3. Both pitches and the
// step share one type, so the compiler will not notice swapped arguments.
void ZoomYUV420Y(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                 MLong width, MLong height) {
  qm_face::ZoomLumaPlane<LumaRows>(dstY, srcPitch, s, dstPitch, src, width, height);
}

// Semi-planar frames interleave only their chroma; the luma is still one byte per pixel, so the
// planar zoom applies unchanged.
void ZoomLPYUV420Y(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                   MLong width, MLong height) {
  ZoomYUV420Y(dstY, srcPitch, s, dstPitch, src, width, height);
}

void ZoomLPYIUV420Y(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                    MLong width, MLong height) {
  ZoomYUV420Y(dstY, srcPitch, s, dstPitch, src, width, height);
}

void ZoomY_PYUV422(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                   MLong width, MLong height) {
  ZoomYUV420Y(dstY, srcPitch, s, dstPitch, src, width, height);
}

// Chroma plane order has no bearing on the luma plane, which is read as for YUV420.
void ZoomY_YV12(MByte *dstY, MLong srcPitch, MLong s, MLong dstPitch, const MByte *src,
                MLong width, MLong height) {
  ZoomYUV420Y(dstY, srcPitch, s, dstPitch, src, width, height);
}

