// The bitmap source: a decoder component whose image is an MBITMAP in
// memory (or a stack of bands of one), served region by region, unscaled.
#include "imaging/bitmap_region_copy.h"
#include "imaging/codec_component.h"
#include "imaging/pixel_format.h"
#include "qmcodeccomp.h"

namespace {

using qmcomp::Answer;
using qmcomp::Answer1;

// Serves pixels that already lie in memory through the decoder component interface. Init records
// the bitmap, its size and its format layout and selects the whole picture; SetProp may then
// narrow the region or replace the bitmap by a stack of bands, and DecScanlines copies the current
// region into the caller's planes. All state sits in this struct. The bitmap descriptions are
// borrowed by pointer, so they and their pixels must stay alive while the component is in use.
struct BitmapSource {
  qmcomp::ComponentBase base;
  const MBITMAP *source;  // the bitmap, or the first of the bands
  MLong bandCount;
  MDWord bandMode;
  MLong width, height;
  MDWord bits;
  MLong region[4];
  qmcomp::RegionLayout layout;
};

BitmapSource *Self(MHandle h) { return static_cast<BitmapSource *>(h); }

MRESULT Init(MHandle h, MVoid *arg) {
  BitmapSource *s = Self(h);
  const MBITMAP *bmp = static_cast<const MBITMAP *>(arg);
  if (s == MNull || bmp == MNull) return QM_ERR_BAD_ARG;
  s->source = bmp;
  s->bandCount = 1;
  s->bandMode = 0;
  s->width = bmp->lWidth;
  s->height = bmp->lHeight;
  qmcomp::RegionLayout d = {1, 1, 8, 1};
  const MRESULT res = MdUtilsFormatColorID(bmp->dwPixelArrayFormat, &d.hFactor, &d.vFactor, &d.bits, &d.planes);
  if (res != QM_OK) return res;
  // CopyRegion divides by both factors, so a zero must not reach the layout.
  if (d.hFactor < 1) d.hFactor = 1;
  if (d.vFactor < 1) d.vFactor = 1;
  s->layout = d;
  s->bits = d.bits;
  s->region[0] = s->region[1] = 0;
  s->region[2] = s->width;
  s->region[3] = s->height;
  return QM_OK;
}

MRESULT Destroy(MHandle h) {
  BitmapSource *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  qmcomp::Release(s);
  return QM_OK;
}

MRESULT GetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  BitmapSource *s = Self(h);
  if (s == MNull || buf == MNull) return QM_ERR_BAD_ARG;
  switch (id) {
    case CODEC_PROP_TRANSFER_MODE: return Answer1(buf, size, CODEC_TRANSFER_BLOCK);
    // Nothing is scaled, so image size and output size share one answer.
    case CODEC_PROP_IMAGE_SIZE:
    case CODEC_PROP_OUTPUT_SIZE: {
      const MLong wh[2] = {s->width, s->height};
      return Answer(buf, size, wh, 2);
    }
    case CODEC_PROP_BITS_PER_PIXEL: return Answer1(buf, size, static_cast<MLong>(s->bits));
    case CODEC_PROP_REGION: return Answer(buf, size, s->region, 4);
    case CODEC_PROP_NATIVE_FORMAT:
      return Answer1(buf, size,
                     static_cast<MLong>(MdUtilsNewColorID2Old(s->source ? s->source->dwPixelArrayFormat : 0)));
    default: return QM_ERR_BAD_ARG;
  }
}

MRESULT SetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  BitmapSource *s = Self(h);
  if (s == MNull || size < 4) return QM_ERR_BAD_ARG;
  switch (id) {
    // The bitmap fixes these three, so setting them answers unsupported, while an unknown id
    // answers bad argument.
    case CODEC_PROP_TRANSFER_MODE:
    case CODEC_PROP_IMAGE_SIZE:
    case CODEC_PROP_BITS_PER_PIXEL: return QM_ERR_UNSUPPORTED;
    case CODEC_PROP_REGION: {
      MLong r[4];
      if (size != 16 || !qmcomp::Read(buf, size, r, 4)) return QM_ERR_BAD_ARG;
      // An inverted region would make negative widths and row counts.
      if (r[0] < 0 || r[1] < 0 || r[2] > s->width || r[3] > s->height || r[2] < r[0] || r[3] < r[1])
        return QM_ERR_BAD_ARG;
      // Stored only after the checks, so a refused region leaves the old one in force. An empty
      // region (left equal to right) is accepted, and CopyRegion then copies nothing.
      memcpy(s->region, r, sizeof(r));
      return QM_OK;
    }
    case CODEC_PROP_OUTPUT_SIZE: {
      MLong wh[2];
      if (size != 8 || !qmcomp::Read(buf, size, wh, 2)) return QM_ERR_BAD_ARG;
      // Accepts the picture's own size as a request already met; nothing is stored.
      return wh[0] == s->width && wh[1] == s->height ? QM_OK : QM_ERR_UNSUPPORTED;
    }
    case CODEC_PROP_BANDS: {
      if (buf == MNull || size % sizeof(MBITMAP) != 0 || s->source == MNull) return QM_ERR_BAD_ARG;
      const MBITMAP *bands = static_cast<const MBITMAP *>(buf);
      const MLong count = static_cast<MLong>(size / sizeof(MBITMAP));
      // Rows are found by dividing the picture into equal bands; any other
      // stack would send rows past a band's end.
      if (!qmcomp::BandsFormPicture(bands, count, s->width, s->height, s->source->dwPixelArrayFormat))
        return QM_ERR_BAD_ARG;
      // Keeps the pointer to the caller's array, not a copy of it. Size, layout and region stay as
      // they are, because the bands add up to the same picture in the same format.
      s->source = bands;
      s->bandCount = count;
      s->bandMode = 1;
      return QM_OK;
    }
    default: return QM_ERR_BAD_ARG;
  }
}

// The two unnamed arguments are ignored: each call copies the whole current region from its top
// row.
MRESULT DecScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *, MLong *) {
  BitmapSource *s = Self(h);
  if (s == MNull || planes == MNull || pitches == MNull) return QM_ERR_BAD_ARG;
  if (s->source == MNull) return QM_ERR_STATE;
  qmcomp::CopyRegion(s->source, s->bandCount, s->bandMode != 0, s->height, s->region, s->layout, planes, pitches);
  return QM_OK;
}

}  // namespace

extern "C" QM_API MRESULT MDecoder_MBitmapCreate(hQMCM hMgr, MVoid **ppObject) {
  // The handlers are matched by position, so their order must follow ComponentOps.
  static constexpr qmcomp::ComponentOps kOps = {Init, Destroy, qmcomp::TypeID<QMCM_COMPONENT_RAW_DECODER>, GetProp, SetProp,
                                           DecScanlines, MNull};
  return qmcomp::Create<BitmapSource>(hMgr, ppObject, kOps, true);
}
