// The PNG encoder component: rows in the glue's layouts into a PNG file
// behind the codec component contract.
#include "imaging/codec_component.h"
#include "imaging/color_depth.h"
#include "qmcodeccomp.h"
#include "qmpng.h"

namespace {

// Turns the glue's encoding parameters into a bitmap header, opens a PNG encoder with it and feeds
// it rows one at a time from plane 0. The colour table and pixel format pass through SetProp
// between Init and the first row, since PNG stores its palette ahead of the image data. The
// encoder handle is shared by these steps and is null when opening failed. Destroy closes the
// encoder and reports how that went.
struct PngEncComponent {
  qmcomp::ComponentBase base;
  MHandle encoder;
  HMSTREAM stream;
  MLong width, height;
};

PngEncComponent *Self(MHandle h) { return static_cast<PngEncComponent *>(h); }

MRESULT Init(MHandle h, MVoid *arg) {
  PngEncComponent *s = Self(h);
  const MCodecEncParams *p = static_cast<const MCodecEncParams *>(arg);
  if (s == MNull || p == MNull) return QM_ERR_BAD_ARG;
  s->stream = p->hStream;
  // Clearing the handle here and again on failure lets Destroy skip the close and EncScanlines
  // answer QM_ERR_STATE. The size is recorded even when opening fails.
  s->encoder = MNull;
  const BmpInfoHeader hdr = qmcomp::EncoderInfoHeader(*p);
  const MRESULT res = PNG_EncodeInit(p->hStream, &hdr, &s->encoder);
  if (res != QM_OK) s->encoder = MNull;
  s->width = p->lWidth;
  s->height = p->lHeight;
  return res;
}

// The closing status is passed on because the end of a PNG is still to be written after its last
// row. The component is released whatever that status is, so the handle must not be used again
// after an error.
MRESULT Destroy(MHandle h) {
  PngEncComponent *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  const MRESULT res = s->encoder != MNull ? PNG_EncodeUninit(s->encoder) : QM_OK;
  qmcomp::Release(s);
  return res;
}

MRESULT GetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  PngEncComponent *s = Self(h);
  if (s == MNull || buf == MNull) return QM_ERR_BAD_ARG;
  switch (id) {
    case CODEC_PROP_TRANSFER_MODE: return qmcomp::Answer1(buf, size, 2);
    case CODEC_PROP_IMAGE_SIZE: {
      const MLong wh[2] = {s->width, s->height};
      return qmcomp::Answer(buf, size, wh, 2);
    }
    // 0x2001 and the encoding format can be set but not read back.
    case 0x2001:
    case CODEC_PROP_ENC_FORMAT:
    case CODEC_PROP_ENC_PROGRESS: return QM_ERR_UNSUPPORTED;
    default: return QM_ERR_BAD_ARG;
  }
}

MRESULT SetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  PngEncComponent *s = Self(h);
  if (s == MNull || buf == MNull || size < 4) return QM_ERR_BAD_ARG;
  switch (id) {
    case 0x2001: return PNG_EncodeSetColorTab(s->encoder, static_cast<const MByte *>(buf));
    case CODEC_PROP_ENC_FORMAT:
      if (size != 4) return QM_ERR_BAD_ARG;
      return PNG_EncodeSetPixelFormat(s->encoder, static_cast<MDWord *>(buf));
    default: return QM_ERR_BAD_ARG;
  }
}

// lineCount carries the rows given on entry and the rows written on return, so after an error the
// caller still learns how many went in before it.
MRESULT EncScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *lineCount) {
  PngEncComponent *s = Self(h);
  if (s == MNull || planes == MNull || pitches == MNull || lineCount == MNull) return QM_ERR_BAD_ARG;
  if (s->encoder == MNull) return QM_ERR_STATE;
  const MLong given = *lineCount;
  const MByte *row = planes[0];
  MRESULT res = QM_OK;
  *lineCount = 0;
  for (MLong i = 0; i < given; ++i) {
    MDWord written = 0;
    res = PNG_EncodeScanLines(s->encoder, 0, 1, row, &written);
    // After libpng's error nothing more is written: stop there.
    if (res != QM_OK) break;
    *lineCount += static_cast<MLong>(written);
    row += pitches[0];
  }
  return res;
}

}  // namespace

namespace qmcomp {

// Fields not assigned here stay 0 from the initialiser, and the height keeps its sign. A format of
// depth 24 gives biBitCount 24 and biCompression 0 (BI_RGB); depth 16 gives biCompression 3
// (BI_BITFIELDS).
BmpInfoHeader EncoderInfoHeader(const MCodecEncParams &p) {
  BmpInfoHeader hdr = {};
  hdr.biSize = sizeof(BmpInfoHeader);
  hdr.biWidth = p.lWidth;
  hdr.biHeight = p.lHeight;
  hdr.biPlanes = 1;
  hdr.biBitCount = static_cast<MWord>(MdUtilsGetColorDepth(p.dwFormat));
  hdr.biCompression = hdr.biBitCount == 16 ? 3 : 0;
  hdr.biXPelsPerMeter = p.lXPelsPerMeter;
  hdr.biYPelsPerMeter = p.lYPelsPerMeter;
  return hdr;
}

}  // namespace qmcomp

// The decoding slot is null: this component only takes rows.
extern "C" QM_API MRESULT MEncoder_PNGCreate(hQMCM hMgr, MVoid **ppObject) {
  static constexpr qmcomp::ComponentOps kOps = {Init, Destroy, qmcomp::TypeID<QMCM_COMPONENT_PNG_ENCODER>, GetProp, SetProp,
                                           MNull, EncScanlines};
  return qmcomp::Create<PngEncComponent>(hMgr, ppObject, kOps, false);
}
