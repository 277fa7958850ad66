// midec_props.cpp - the properties of the decoder interface's direct mode:
// output colour, size and region, resampling, and the quarter turn and
// mirror, which turn the output and its region with them.
#include <cstring>

#include "imaging/midec.h"
#include "imaging/pixel_format.h"
#include "qmmem.h"

namespace {

// Reads and writes the decoder settings held in a MIDecRecord, each addressed by a property id
// with a raw buffer and its byte size. Settings stored here have their buffer size checked, and
// their range where there is one, before the record changes, so a refused value leaves it as it
// was. Output size, region and rotation share state: a new size resets the region to the whole
// output, and a rotation turns both as they stand, so the order of these calls decides the
// outcome. Ids without a case of their own go to the component's SetProp or GetProp.
bool Read4(const MVoid *data, MLong size, MLong *value) {
  if (size != 4) return false;
  std::memcpy(value, data, 4);
  return true;
}

// The size must match exactly; on a mismatch the caller's buffer is left untouched.
MRESULT Give(MVoid *data, MLong size, const MVoid *value, MLong want) {
  if (size != want) return QM_ERR_BAD_ARG;
  std::memcpy(data, value, static_cast<size_t>(want));
  return QM_OK;
}

// Right and bottom are exclusive, so for a 640x480 output {0, 0, 640, 480} passes, while an empty
// region such as {5, 5, 5, 10} is refused.
bool RegionInside(const MRECT &z, MLong w, MLong h) {
  return z.left >= 0 && z.top >= 0 && z.left < z.right && z.top < z.bottom && z.right <= w && z.bottom <= h;
}

// The region follows the output through a quarter turn (clockwise 90, 180
// or 270 degrees); the output's sides swap for 90 and 270.
MVoid TurnOutput(MIDecRecord *r, MLong rotation) {
  const MRECT z = r->zoom;
  const MLong w = r->lOutWidth, h = r->lOutHeight;
  MRECT t = z;
  switch (rotation) {
    case 90:
      // With a 640x480 output, region {10, 20, 110, 70} becomes {410, 10, 460, 110}: 100x50 turns
      // into 50x100 inside a 480x640 output. The old bottom edge becomes the new left one, hence
      // the subtraction from the old height.
      t = MRECT{h - z.bottom, z.left, h - z.top, z.right};
      break;
    case 180:
      t = MRECT{w - z.right, h - z.bottom, w - z.left, h - z.top};
      break;
    case 270:
      t = MRECT{z.top, w - z.right, z.bottom, w - z.left};
      break;
    default:
      return;
  }
  r->zoom = t;
  if (rotation != 180) {
    r->lOutWidth = h;
    r->lOutHeight = w;
  }
}

MRESULT SetOutputColor(MIDecRecord *r, MVoid *data, MLong size) {
  if (r->dwCompID == QMCM_COMPONENT_EXT_DECODER)
    return r->pComp->pOps->GetProp(r->pComp, CODEC_PROP_OUTPUT_FORMAT, data, static_cast<MDWord>(size));
  MLong code = 0;
  if (!Read4(data, size, &code)) return QM_ERR_BAD_ARG;
  // Filled as a local first, so a code that MdUtilsFormatColorID refuses leaves dwOutputColor and
  // output unchanged and still describing the same format.
  MIDecFormat f = {};
  const MRESULT res = MdUtilsFormatColorID(static_cast<MDWord>(code), &f.hf, &f.vf, &f.bpp, &f.planes);
  if (res != QM_OK) return res;
  r->dwOutputColor = static_cast<MDWord>(code);
  r->output = f;
  // The component is given the old-style id, so the code is translated first. The result of that
  // call does not affect the one returned here.
  MDWord old = MdUtilsNewColorID2Old(r->dwOutputColor);
  r->pComp->pOps->SetProp(r->pComp, CODEC_PROP_NATIVE_FORMAT, &old, 4);
  return QM_OK;
}

}  // namespace

// Folds both settings into one code from 0 to 7. Equal outcomes share a code: 180 with mirror 1
// gives 2, just as 0 with mirror 2 does. Values out of range give 0, the same as no turn and no
// mirror.
MByte MIDecOrientationCode(MLong rotation, MLong mirror) {
  static const MByte kCodes[4][3] = {{0, 1, 2}, {3, 6, 7}, {4, 2, 1}, {5, 7, 6}};
  if (rotation % 90 != 0 || rotation < 0 || rotation > 270 || mirror < 0 || mirror > 2) return 0;
  return kCodes[rotation / 90][mirror];
}

// These are the codes in the 90 and 270 rows of kCodes, where width and height trade places; a
// change to that table must be matched here.
bool MIDecSwapsAxes(MByte code) { return code == 3 || code == 5 || code == 6 || code == 7; }

// XOR lets a mirror cancel one the rotation already brought: 180 with mirror 1 leaves just
// MPP_MIRROR_V, and 90 with mirror 1 leaves just MPP_SWAP_XY. An unlisted rotation counts as 0.
MLong MIDecConverterOrientation(MLong rotation, MLong mirror) {
  MLong bits = 0;
  if (rotation == 90) bits = MPP_SWAP_XY | MPP_MIRROR_H;
  else if (rotation == 180) bits = MPP_MIRROR_H | MPP_MIRROR_V;
  else if (rotation == 270) bits = MPP_SWAP_XY | MPP_MIRROR_V;
  if (mirror == 1) bits ^= MPP_MIRROR_H;
  else if (mirror == 2) bits ^= MPP_MIRROR_V;
  return bits;
}

MRESULT MIDecDirectSetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size) {
  MLong v = 0;
  switch (id) {
    case CODEC_PROP_OUTPUT_FORMAT:
      return SetOutputColor(r, data, size);
    case CODEC_PROP_TRANS_INDEX:
      if (size != 1) return QM_ERR_BAD_ARG;
      r->byTransIndex = *static_cast<const MByte *>(data);
      return QM_OK;
    case CODEC_PROP_COLOR_SPACE: {
      if (!Read4(data, size, &v)) return QM_ERR_BAD_ARG;
      if (v != 0 && v != 0x1000 && v != 0x2000 && v != 0x3000) return QM_ERR_BAD_ARG;
      r->dwColorSpace = static_cast<MDWord>(v);
      // The old colour space bits are cleared first, since OR alone would mix them with the new
      // ones. For other families only dwColorSpace changes.
      if (MPAF_FAMILY(r->dwNativeColor) == MPAF_FAMILY_YUV)
        r->dwNativeColor = (r->dwNativeColor & ~MPAF_COLORSPACE_MASK) | r->dwColorSpace;
      return QM_OK;
    }
    case CODEC_PROP_OUTPUT_SIZE: {
      MLong wh[2];
      if (size != 8) return QM_ERR_BAD_ARG;
      std::memcpy(wh, data, 8);
      if (wh[0] < 1 || wh[1] < 1) return QM_ERR_BAD_ARG;
      r->lOutWidth = wh[0];
      r->lOutHeight = wh[1];
      r->zoom = MRECT{0, 0, wh[0], wh[1]};
      return QM_OK;
    }
    case CODEC_PROP_ZOOM_REGION: {
      if (r->bBlock == 0) return QM_ERR_UNSUPPORTED;
      MRECT z;
      if (size != 16) return QM_ERR_BAD_ARG;
      std::memcpy(&z, data, 16);
      // Checked against the current output sides, which a turn by 90 or 270 has already swapped.
      if (!RegionInside(z, r->lOutWidth, r->lOutHeight)) return QM_ERR_BAD_ARG;
      r->zoom = z;
      return QM_OK;
    }
    case CODEC_PROP_RESAMPLE_MODE:
      if (!Read4(data, size, &v)) return QM_ERR_BAD_ARG;
      r->dwResampleMode = static_cast<MDWord>(v);
      return QM_OK;
    case CODEC_PROP_ROTATION:
      if (!Read4(data, size, &v)) return QM_ERR_BAD_ARG;
      if (v != 0 && v != 90 && v != 180 && v != 270) return QM_ERR_BAD_ARG;
      TurnOutput(r, v);
      r->lRotation = v;
      // The code depends on both settings, so rotation and mirror each recompute it from the
      // stored pair.
      r->byOrientation = MIDecOrientationCode(r->lRotation, r->lMirror);
      return QM_OK;
    case CODEC_PROP_MIRROR:
      if (!Read4(data, size, &v)) return QM_ERR_BAD_ARG;
      if (v < 0 || v > 2) return QM_ERR_BAD_ARG;
      r->lMirror = v;
      r->byOrientation = MIDecOrientationCode(r->lRotation, r->lMirror);
      return QM_OK;
    case CODEC_PROP_PALETTE:
    case CODEC_PROP_NATIVE_FORMAT:
    case CODEC_PROP_GIF_FRAME_INDEX:
    case CODEC_PROP_GIF_GLOBAL_INFO:
    case 0x1304u:
    case CODEC_PROP_GIF_FRAME_INFO:
    case CODEC_PROP_GIF_FRAMES:
    case CODEC_PROP_GIF_DELAY:
    case CODEC_PROP_GIF_DISPOSAL:
      return QM_ERR_UNSUPPORTED;
    default:
      if (r->pComp == MNull) return QM_ERR_BAD_ARG;
      return r->pComp->pOps->SetProp(r->pComp, id, data, static_cast<MDWord>(size));
  }
}

MRESULT MIDecDirectGetProp(MIDecRecord *r, MDWord id, MVoid *data, MLong size) {
  switch (id) {
    case CODEC_PROP_OUTPUT_FORMAT:
      return Give(data, size, &r->dwOutputColor, 4);
    case CODEC_PROP_NATIVE_FORMAT:
      return Give(data, size, &r->dwNativeColor, 4);
    case CODEC_PROP_TRANS_INDEX:
      return Give(data, size, &r->byTransIndex, 1);
    case CODEC_PROP_COLOR_SPACE:
      return Give(data, size, &r->dwColorSpace, 4);
    case CODEC_PROP_OUTPUT_SIZE: {
      const MLong wh[2] = {r->lOutWidth, r->lOutHeight};
      return Give(data, size, wh, 8);
    }
    case CODEC_PROP_ZOOM_REGION:
      return Give(data, size, &r->zoom, 16);
    case CODEC_PROP_RESAMPLE_MODE:
      return Give(data, size, &r->dwResampleMode, 4);
    case CODEC_PROP_ROTATION:
      return Give(data, size, &r->lRotation, 4);
    case CODEC_PROP_MIRROR:
    case CODEC_PROP_JPEG_QUALITY:
    case CODEC_PROP_JPEG_DATA_BLOCK:
      return QM_ERR_UNSUPPORTED;
    default:
      // A negative size would turn into a huge unsigned length in the cast, so it is passed on as
      // 0.
      return r->pComp->pOps->GetProp(r->pComp, id, data, size < 0 ? 0u : static_cast<MDWord>(size));
  }
}
