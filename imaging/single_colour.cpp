// One colour through the image converter: a 1 x 1 B,G,R source into a 1 x 1
// planar 4:2:0 destination of the wanted colour space.
#include "imaging/single_colour.h"
#include "qmpp.h"

namespace {

// Wraps the colour in a one-pixel image, builds a converter for it, runs it once and tears it
// down. The two public functions differ only in the destination format they pass.
MRESULT ConvertOne(MHandle hMemoryMgr, MDWord dstFormat, MDWord red, MDWord green, MDWord blue, MDWord *y,
                   MDWord *u, MDWord *v) {
  if (y == MNull || u == MNull || v == MNull) return QM_ERR_BAD_ARG;
  // Each component is cut to its low byte, so 255 stays 255 but 256 becomes 0.
  MByte src[16] = {static_cast<MByte>(blue), static_cast<MByte>(green), static_cast<MByte>(red)};
  MByte rows[3][16] = {};
  MPPImageInfo srcInfo = {0x16000777u, 1, 1, MNull};
  MPPImageInfo dstInfo = {dstFormat, 1, 1, MNull};
  MPPParam param = {};
  param.lBlockMode = 256;
  MdPPWrapper *wrapper = MNull;
  MPPHandle *handle = MNull;
  MRESULT rc = MdPPWrapperCreateEx(hMemoryMgr, &wrapper, &dstInfo, &srcInfo, &param, &handle);
  if (rc == QM_OK) {
    MByte *srcPlanes[3] = {src, src, src};
    MByte *dstPlanes[3] = {rows[0], rows[1], rows[2]};
    const MLong pitches[3] = {16, 16, 16};
    const MRECT one = {0, 0, 1, 1};
    rc = MPProcess(handle, dstPlanes, &one, pitches, srcPlanes, pitches);
  }
  // Runs after success and failure alike; the results already sit in rows, so they outlive the
  // converter.
  MdPPWrapperDestroy(wrapper);
  if (rc != QM_OK) return rc;
  *y = rows[0][0];
  *u = rows[1][0];
  *v = rows[2][0];
  return QM_OK;
}

}  // namespace

// In studio range black has Y 16 and white Y 235.
MRESULT MdUtilRGB2YUV(MHandle hMemoryMgr, MDWord red, MDWord green, MDWord blue, MDWord *y, MDWord *u, MDWord *v) {
  return ConvertOne(hMemoryMgr, 0x50000811u, red, green, blue, y, u, v);
}

// In full range black has Y 0 and white Y 255.
MRESULT MdUtilRGB2YUV_YCbCr(MHandle hMemoryMgr, MDWord red, MDWord green, MDWord blue, MDWord *y, MDWord *u,
                            MDWord *v) {
  return ConvertOne(hMemoryMgr, 0x50001811u, red, green, blue, y, u, v);
}
