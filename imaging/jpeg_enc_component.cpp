// The JPEG encoder component: planar YUV or grey rows into a baseline JPEG
// behind the codec component contract.
#include "imaging/codec_component.h"
#include "imaging/jpeg_result.h"
#include "qjljpeg.h"
#include "qmcodeccomp.h"

namespace {

using qmcomp::Answer;
using qmcomp::Answer1;

// Puts the JPEG encoder library behind a table of component handlers, each of which finds its
// state through the handle. Init maps the pixel format to a layout and creates the encoder, so
// setting properties and encoding rows need a successful Init first. SetPropRaw and GetPropRaw
// translate property ids into the encoder's own or answer from stored state. Their wrappers, like
// Init and EncScanlines, pass the result through MdUtilsEncodeConvertResult, which turns the
// encoder's codes into shared ones. Destroy ends the encoder and then the component.
struct JpegEncComponent {
  qmcomp::ComponentBase base;
  QJLJPGENC encoder;
  MCodecProgress progress;
  MLong width, height;
};

JpegEncComponent *Self(MHandle h) { return static_cast<JpegEncComponent *>(h); }

struct SourceLayout {
  MDWord format;
  MByte layout;
  MByte colorMode;
};
// The first row must stay first: SetPropRaw falls back to it for an unknown format.
const SourceLayout kLayouts[] = {
    {PAF_YUV420PL, QJL_JPGENC_YUV420, 0}, {PAF_YUV422HPL, QJL_JPGENC_YUV422H, 1},
    {PAF_YUV422VPL, QJL_JPGENC_YUV422V, 2}, {PAF_YUV444PL, QJL_JPGENC_YUV444, 3},
    {PAF_GRAY8, QJL_JPGENC_GREY, 4},
};

// The result points into the static table, so it needs no release. Init refuses a format that
// yields null, while SetPropRaw replaces it.
const SourceLayout *LayoutOf(MDWord format) {
  for (const SourceLayout &l : kLayouts)
    if (l.format == format) return &l;
  return MNull;
}

}  // namespace

namespace qmcomp {

// The output buffer for a picture: about 2/5 byte per pixel, whole KB,
// between 16 KB and 64 KB (the product taken in 64 bits).
MDWord JpegEncBufferSize(MLong width, MLong height) {
  // Adding 1023 before the division rounds up to whole KB: 200 x 250 gives 20000 bytes and then
  // 20480. A 100 x 100 picture gives 4096 and is raised to 16384, and 640 x 480 gives 122880 and
  // is cut to 65536.
  MInt64 n = (static_cast<MInt64>(width) * height * 2 / 5 + 1023) / 1024 * 1024;
  if (n < 16384) n = 16384;
  if (n > 65536) n = 65536;
  return static_cast<MDWord>(n);
}

}  // namespace qmcomp

namespace {

MRESULT Init(MHandle h, MVoid *arg) {
  JpegEncComponent *s = Self(h);
  const MCodecEncParams *p = static_cast<const MCodecEncParams *>(arg);
  if (s == MNull || p == MNull) return QM_ERR_BAD_ARG;
  // Cleared before the format check and the create call, so that Destroy after a failure there
  // finds no encoder to end.
  s->encoder = MNull;
  const SourceLayout *l = LayoutOf(p->dwFormat);
  if (l == MNull) return QM_ERR_UNSUPPORTED;
  // Fields not set below stay zero.
  JpgEncCreateParams rec = {};
  rec.hStream = p->hStream;
  rec.lWidth = p->lWidth;
  rec.lHeight = p->lHeight;
  rec.dwBufSize = qmcomp::JpegEncBufferSize(p->lWidth, p->lHeight);
  rec.byLayout = l->layout;
  rec.byColorMode = l->colorMode;
  s->width = p->lWidth;
  s->height = p->lHeight;
  const MRESULT res = qjlJpgEncoderCreate(&s->encoder, &rec);
  // The property is set only on an encoder that exists. Its own result is not kept: Init answers
  // with the result of the create call.
  if (res == QJL_JPG_OK && s->encoder != MNull) {
    MLong one = 1;
    qjlJpgEncoderSetProp(s->encoder, 0x200C, &one, 4);
  }
  return MdUtilsEncodeConvertResult(static_cast<MDWord>(res));
}

MRESULT Destroy(MHandle h) {
  JpegEncComponent *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  // The encoder goes first because its handle is stored in s, which must not be used after
  // Release.
  if (s->encoder != MNull) qjlJpgEncoderDestroy(s->encoder);
  qmcomp::Release(s);
  return QM_OK;
}

MRESULT SetPropRaw(JpegEncComponent *s, MDWord id, MVoid *buf, MDWord size) {
  switch (id) {
    case CODEC_PROP_ENC_FORMAT: {
      if (size != 4) return QM_ERR_BAD_ARG;
      MDWord format = 0;
      memcpy(&format, buf, 4);
      const SourceLayout *l = LayoutOf(format);
      if (l == MNull) {
        l = &kLayouts[0];
        // The replacement format is written back, so the caller can see what was chosen, and buf
        // must be writable.
        memcpy(buf, &l->format, 4);
      }
      MByte mode = l->colorMode;
      // Only the colour mode is sent; the layout given to the create call is not sent again.
      return qjlJpgEncoderSetProp(s->encoder, QJL_JPGENC_PROP_COLOR_MODE, &mode, 1);
    }
    case CODEC_PROP_ENC_PROGRESS: {
      if (size != sizeof(MCodecProgress)) return QM_ERR_UNSUPPORTED;
      // The whole record is kept for GetPropRaw to return, while the encoder gets only the
      // callback and its user pointer. It is stored before the encoder answers, so it stays even
      // if the encoder refuses.
      memcpy(&s->progress, buf, sizeof(MCodecProgress));
      JpgProgressParams p = {s->progress.fnProgress, s->progress.pUser};
      return qjlJpgEncoderSetProp(s->encoder, QJL_JPGENC_PROP_PROGRESS, &p, sizeof(p));
    }
    case CODEC_PROP_JPEG_QUALITY:
      if (size != 4) return QM_ERR_BAD_ARG;
      return qjlJpgEncoderSetProp(s->encoder, QJL_JPGENC_PROP_QUALITY, buf, 4);
    // The size is not checked here but handed on with the data.
    case CODEC_PROP_JPEG_DATA_BLOCK: return qjlJpgEncoderSetProp(s->encoder, QJL_JPGENC_PROP_DATA_BLOCK, buf, size);
    case CODEC_PROP_THUMB_SCALE:
      if (size != 4) return QM_ERR_BAD_ARG;
      return qjlJpgEncoderSetProp(s->encoder, QJL_JPGENC_PROP_THUMB_SCALE, buf, 4);
    case CODEC_PROP_THUMB_BUFFER: {
      if (size != sizeof(MCodecThumbBuffer)) return QM_ERR_BAD_ARG;
      MCodecThumbBuffer t;
      memcpy(&t, buf, sizeof(t));
      // Only the two pointers are passed on; the plane and pitch arrays remain the caller's.
      JpgMCUTarget target = {t.ppPlanes, t.plPitches};
      return qjlJpgEncoderSetProp(s->encoder, QJL_JPGENC_PROP_THUMB_BUFFER, &target, sizeof(target));
    }
    case 0x1606:
      if (size != 4) return QM_ERR_UNSUPPORTED;
      return qjlJpgEncoderSetProp(s->encoder, 0x200D, buf, 4);
    // Ids that are known but cannot be set answer unsupported, which tells them apart from unknown
    // ids in the default case.
    case 0x2001:
    case CODEC_PROP_THUMB_SIZE: return QM_ERR_UNSUPPORTED;
    default: return QM_ERR_BAD_ARG;
  }
}

MRESULT SetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  JpegEncComponent *s = Self(h);
  if (s == MNull || buf == MNull) return QM_ERR_BAD_ARG;
  // SetPropRaw returns encoder codes as well as shared ones. The conversion leaves the shared ones
  // unchanged, so both can take this path.
  return MdUtilsEncodeConvertResult(static_cast<MDWord>(SetPropRaw(s, id, buf, size)));
}

MRESULT GetPropRaw(JpegEncComponent *s, MDWord id, MVoid *buf, MDWord size) {
  switch (id) {
    case CODEC_PROP_TRANSFER_MODE: return Answer1(buf, size, CODEC_TRANSFER_BLOCK);
    case CODEC_PROP_IMAGE_SIZE: {
      // The size comes from what Init stored, without asking the encoder.
      const MLong wh[2] = {s->width, s->height};
      return Answer(buf, size, wh, 2);
    }
    case CODEC_PROP_ENC_PROGRESS:
      if (size != sizeof(MCodecProgress)) return QM_ERR_BAD_ARG;
      memcpy(buf, &s->progress, sizeof(MCodecProgress));
      return QM_OK;
    case CODEC_PROP_THUMB_SIZE:
      if (size != 8) return QM_ERR_BAD_ARG;
      return qjlJpgEncoderGetProp(s->encoder, QJL_JPGENC_PROP_THUMB_SIZE, buf, 8);
    // Reports success and leaves buf untouched.
    case 0x1604: return QM_OK;  // the encoder keeps no such block
    case 0x1605: return Answer1(buf, size, 0);
    case 0x2001:
    case CODEC_PROP_ENC_FORMAT:
    case CODEC_PROP_JPEG_QUALITY:
    case CODEC_PROP_JPEG_DATA_BLOCK: return QM_ERR_UNSUPPORTED;
    default: return QM_ERR_BAD_ARG;
  }
}

MRESULT GetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  JpegEncComponent *s = Self(h);
  if (s == MNull || buf == MNull) return QM_ERR_BAD_ARG;
  return MdUtilsEncodeConvertResult(static_cast<MDWord>(GetPropRaw(s, id, buf, size)));
}

MRESULT EncScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *lineCount) {
  JpegEncComponent *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  // Each call starts again from 0, and a value the encoder may store here is not carried to the
  // next call.
  MLong start = 0;
  return MdUtilsEncodeConvertResult(
      static_cast<MDWord>(qjlJpgEncoderScanlines(s->encoder, planes, pitches, &start, lineCount)));
}

}  // namespace

extern "C" QM_API MRESULT MEncoder_QJL2Create(hQMCM hMgr, MVoid **ppObject) {
  // The entries follow the member order of ComponentOps, so they cannot be rearranged. Static
  // storage keeps the table valid after this function returns.
  static constexpr qmcomp::ComponentOps kOps = {Init, Destroy, qmcomp::TypeID<QMCM_COMPONENT_JPEG_ENCODER>, GetProp, SetProp,
                                           MNull, EncScanlines};
  return qmcomp::Create<JpegEncComponent>(hMgr, ppObject, kOps, true);
}
