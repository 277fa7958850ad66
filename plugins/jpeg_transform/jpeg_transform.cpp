// jpeg_transform.cpp - the JPEG transform component 0x81001802: turns and
// mirrors a JPEG without decoding it. Source MCUs are read as quantised
// coefficients (random access through a decoder index entry per MCU), each
// block is moved to its turned place and its coefficients transposed or
// sign-flipped, and the output's MCU rows are coded with the source's
// quantisation tables (transposed when turned) and the standard Huffman
// tables. Only whole MCUs are handled: the caller sends pictures whose size
// is a multiple of the MCU size.
//
// Built as a plug-in library of its own; it exports QPL_RegisterComponents
// only and carries the codec code it uses.
#include <string.h>

#include "codecs/jpeg/enc_setup.h"
#include "imaging/codec_component.h"
#include "imaging/jpeg_result.h"
#include "imaging/jpeg_transform_abi.h"
#include "qjljpeg.h"
#include "qmmem.h"

namespace {

struct Sampling {
  MLong comps;
  MLong h[3], v[3];  // blocks of each component in one MCU
  MLong first[3];    // index of each component's first block in the MCU
  MLong blocks;
  MLong mcuW, mcuH;
};

struct Transform {
  const QMJpegTransformOps *ops;
  QMJpegTransformOps table;
  HMSTREAM target;
  QJLJPGDEC dec;
  QJLJPGENC enc;
  MByte colorType;  // source colour type 0 to 4
  MByte code;
  Sampling src, out;
  MLong width, height;       // source
  MLong outWidth, outHeight; // set by the caller
  MLong mcuCols, mcuRows;    // source
  MLong nextRow;             // output MCU row written next
  MByte *exif;
  MLong exifSize;
};

Transform *Of(MHandle h) { return static_cast<Transform *>(h); }

// Y (or grey) carries the sampling factors, chroma one block each.
Sampling SamplingOf(MByte colorType, bool turned) {
  static const MLong kH[5] = {2, 2, 1, 1, 1}, kV[5] = {2, 1, 2, 1, 1};
  Sampling s = {};
  s.comps = colorType == QJL_JPG_COLOR_GREY ? 1 : 3;
  for (MLong c = 0; c < s.comps; ++c) {
    s.h[c] = c == 0 ? (turned ? kV[colorType] : kH[colorType]) : 1;
    s.v[c] = c == 0 ? (turned ? kH[colorType] : kV[colorType]) : 1;
    s.first[c] = s.blocks;
    s.blocks += s.h[c] * s.v[c];
  }
  s.mcuW = 8 * s.h[0];
  s.mcuH = 8 * s.v[0];
  return s;
}

bool Turned(MByte code) { return code == 3 || code == 5 || code == 6 || code == 7; }

MRESULT Codec(MLong r) { return r == QJL_JPG_OK ? QM_OK : MdUtilsConvertResult((MDWord)r, 1); }

MRESULT Init(MHandle h, MVoid *arg) {
  Transform *t = Of(h);
  const QMJpegTransformInit *in = static_cast<const QMJpegTransformInit *>(arg);
  if (t == MNull || in == MNull || in->hSource == MNull || in->hTarget == MNull || t->dec != MNull)
    return QM_ERR_BAD_ARG;
  JpgDecCreateParams p = {};
  p.hStream = in->hSource;
  p.lIndexInterval = 1;
  MLong r = qjlJpgDecoderCreate(&t->dec, &p);
  if (r != QJL_JPG_OK) return Codec(r);
  MLong size[2] = {0, 0}, mcu[2] = {0, 0}, count[2] = {0, 0}, blocks = 0;
  MByte type = 0;
  r = qjlJpgDecoderGetProp(t->dec, QJL_JPGDEC_PROP_SIZE, size, sizeof size);
  if (r == QJL_JPG_OK) r = qjlJpgDecoderGetProp(t->dec, QJL_JPGDEC_PROP_MCU_SIZE, mcu, sizeof mcu);
  if (r == QJL_JPG_OK) r = qjlJpgDecoderGetProp(t->dec, QJL_JPGDEC_PROP_MCU_COUNT, count, sizeof count);
  if (r == QJL_JPG_OK) r = qjlJpgDecoderGetProp(t->dec, QJL_JPGDEC_PROP_MCU_BLOCKS, &blocks, sizeof blocks);
  if (r == QJL_JPG_OK) r = qjlJpgDecoderGetProp(t->dec, QJL_JPGDEC_PROP_COLOR_TYPE, &type, sizeof type);
  if (r != QJL_JPG_OK) return Codec(r);
  if (type > QJL_JPG_COLOR_GREY) return QM_ERR_BAD_ARG;  // sampling this component does not turn
  t->src = SamplingOf(type, false);
  // Our block order must be the decoder's.
  if (t->src.blocks != blocks || t->src.mcuW != mcu[0] || t->src.mcuH != mcu[1]) return QM_ERR_BAD_ARG;
  t->colorType = type;
  t->width = size[0];
  t->height = size[1];
  t->outWidth = size[0];
  t->outHeight = size[1];
  t->mcuCols = count[0];
  t->mcuRows = count[1];
  t->out = t->src;
  t->target = in->hTarget;
  return QM_OK;
}

MRESULT Destroy(MHandle h) {
  Transform *t = Of(h);
  if (t == MNull) return QM_ERR_BAD_ARG;
  MRESULT res = QM_OK;
  if (t->enc != MNull) res = Codec(qjlJpgEncoderDestroy(t->enc));
  if (t->dec != MNull) qjlJpgDecoderDestroy(t->dec);
  MMemFree(MNull, t->exif);
  MMemFree(MNull, t);
  return res;
}

MRESULT TypeID(MHandle, MDWord *id) {
  if (id == MNull) return QM_ERR_BAD_ARG;
  *id = QM_JPEG_TRANSFORM_ID;
  return QM_OK;
}

MRESULT Put(MVoid *data, MDWord size, MLong a, MLong b, MDWord want) {
  if (data == MNull || size != want) return QM_ERR_BAD_ARG;
  const MLong v[2] = {a, b};
  memcpy(data, v, want);
  return QM_OK;
}

MRESULT GetProp(MHandle h, MDWord id, MVoid *data, MDWord size) {
  Transform *t = Of(h);
  if (t == MNull || t->dec == MNull) return QM_ERR_BAD_ARG;
  static const MLong kFormats[5] = {PAF_YUV420PL, PAF_YUV422HPL, PAF_YUV422VPL, PAF_YUV444PL, PAF_GRAY8};
  switch (id) {
    case QM_JPEG_TRANSFORM_PROP_FORMAT: return Put(data, size, kFormats[t->colorType], 0, 4);
    case QM_JPEG_TRANSFORM_PROP_SIZE: return Put(data, size, t->width, t->height, 8);
    case QM_JPEG_TRANSFORM_PROP_MCU_SIZE: return Put(data, size, t->src.mcuW, t->src.mcuH, 8);
    default: return QM_ERR_BAD_ARG;
  }
}

MRESULT SetProp(MHandle h, MDWord id, MVoid *data, MDWord size) {
  Transform *t = Of(h);
  if (t == MNull || t->dec == MNull || data == MNull || t->enc != MNull) return QM_ERR_BAD_ARG;
  MLong v[4];
  switch (id) {
    case QM_JPEG_TRANSFORM_PROP_EXIF: {
      MByte *copy = static_cast<MByte *>(MMemAlloc(MNull, size ? size : 1));
      if (copy == MNull) return QM_ERR_NO_MEMORY;
      memcpy(copy, data, size);
      MMemFree(MNull, t->exif);
      t->exif = copy;
      t->exifSize = (MLong)size;
      return QM_OK;
    }
    case QM_JPEG_TRANSFORM_PROP_REGION:
      if (size != 16) return QM_ERR_BAD_ARG;
      memcpy(v, data, 16);
      // Only the whole picture is turned.
      return v[0] == 0 && v[1] == 0 && v[2] == t->width && v[3] == t->height ? QM_OK : QM_ERR_BAD_ARG;
    case QM_JPEG_TRANSFORM_PROP_CODE: {
      const MByte code = *static_cast<const MByte *>(data);
      if (size != 1 || code > 7) return QM_ERR_BAD_ARG;
      t->code = code;
      t->out = SamplingOf(t->colorType, Turned(code));
      return QM_OK;
    }
    case QM_JPEG_TRANSFORM_PROP_SIZE:
      if (size != 8) return QM_ERR_BAD_ARG;
      memcpy(v, data, 8);
      if (v[0] < 1 || v[1] < 1) return QM_ERR_BAD_ARG;
      t->outWidth = v[0];
      t->outHeight = v[1];
      return QM_OK;
    default: return QM_ERR_BAD_ARG;
  }
}

// MCUs of the source covering a rectangle, clipped to the picture.
bool McuSpan(const Transform *t, const MRECT *r, MLong span[4]) {
  if (r == MNull || r->left < 0 || r->top < 0 || r->right <= r->left || r->bottom <= r->top) return false;
  span[0] = r->left / t->src.mcuW;
  span[1] = r->top / t->src.mcuH;
  span[2] = (r->right + t->src.mcuW - 1) / t->src.mcuW;
  span[3] = (r->bottom + t->src.mcuH - 1) / t->src.mcuH;
  return span[2] <= t->mcuCols && span[3] <= t->mcuRows;
}

MRESULT Layout(MHandle h, const MRECT *band, QMJpegBlocks *b) {
  Transform *t = Of(h);
  MLong span[4];
  if (t == MNull || t->dec == MNull || b == MNull || b->lMode != QM_JPEG_BLOCKS_COEF || !McuSpan(t, band, span))
    return QM_ERR_BAD_ARG;
  const MLong mcus = (span[2] - span[0]) * (span[3] - span[1]);
  b->lDim1 = t->src.mcuH;
  b->lDim2 = mcus;
  b->lSize = mcus * t->src.blocks * 128;
  return QM_OK;
}

MRESULT Read(MHandle h, const MRECT *rect, QMJpegBlocks *b) {
  Transform *t = Of(h);
  MLong span[4];
  if (t == MNull || t->dec == MNull || b == MNull || b->pBuffer == MNull || !McuSpan(t, rect, span))
    return QM_ERR_BAD_ARG;
  const MLong cols = span[2] - span[0], rows = span[3] - span[1];
  const MLong perRow = cols * t->src.blocks * 64;  // coefficients
  if ((MUInt64)perRow * (MUInt64)rows * 2 > (MUInt64)b->lSize) return QM_ERR_BAD_ARG;
  for (MLong y = 0; y < rows; ++y) {
    MByte *plane = static_cast<MByte *>(b->pBuffer) + 2 * perRow * y;
    MByte *planes[3] = {plane, MNull, MNull};
    MLong pitches[3] = {perRow, 0, 0};
    JpgMCUTarget target = {planes, pitches};
    JpgMCUReadParams req = {QJL_JPG_MCU_COEF, cols, span[0], span[1] + y, &target};
    const MLong r = qjlJpgDecoderReadMCUs(t->dec, &req);
    if (r != QJL_JPG_OK) return Codec(r);
  }
  b->alOwn[0] = cols;
  b->alOwn[1] = rows;
  for (MLong i = 0; i < 4; ++i) b->alOwn[2 + i] = span[i];
  return QM_OK;
}

// Where output block (x, y) of a component's block grid comes from, in the
// source grid of w x h blocks.
MVoid SourceBlock(MByte code, MLong x, MLong y, MLong w, MLong h, MLong *sx, MLong *sy) {
  switch (code) {
    case 1: *sx = w - 1 - x; *sy = y; break;
    case 2: *sx = x; *sy = h - 1 - y; break;
    case 3: *sx = y; *sy = h - 1 - x; break;
    case 4: *sx = w - 1 - x; *sy = h - 1 - y; break;
    case 5: *sx = w - 1 - y; *sy = x; break;
    case 6: *sx = y; *sy = x; break;
    case 7: *sx = w - 1 - y; *sy = h - 1 - x; break;
    default: *sx = x; *sy = y; break;
  }
}

// One block: transposed for the turned codes, then the odd horizontal
// frequencies negated for a left-right mirror and the odd vertical ones for
// a top-bottom mirror (of the transposed block).
MVoid MoveBlock(MByte code, const int16_t *in, int16_t *out) {
  static const MByte kNegU = 0x9A, kNegV = 0xB4;  // bit per code
  const bool turned = Turned(code);
  const bool negU = (kNegU >> code) & 1, negV = (kNegV >> code) & 1;
  for (MLong v = 0; v < 8; ++v)
    for (MLong u = 0; u < 8; ++u) {
      int16_t c = turned ? in[8 * u + v] : in[8 * v + u];
      if ((negU && (u & 1)) != (negV && (v & 1))) c = (int16_t)-c;
      out[8 * v + u] = c;
    }
}

MRESULT TransformBand(MHandle h, QMJpegBlocks *src, QMJpegBlocks *dst) {
  Transform *t = Of(h);
  if (t == MNull || t->dec == MNull || src == MNull || dst == MNull || src->pBuffer == MNull ||
      dst->pBuffer == MNull)
    return QM_ERR_BAD_ARG;
  const Sampling &o = t->out, &s = t->src;
  const MLong outCols = t->outWidth / o.mcuW;
  if ((MUInt64)outCols * (MUInt64)o.blocks * 128 > (MUInt64)dst->lSize) return QM_ERR_BAD_ARG;
  const MLong cols = src->alOwn[0], rows = src->alOwn[1], x0 = src->alOwn[2], y0 = src->alOwn[3];
  const int16_t *in = static_cast<const int16_t *>(src->pBuffer);
  int16_t *out = static_cast<int16_t *>(dst->pBuffer);
  for (MLong mx = 0; mx < outCols; ++mx)
    for (MLong c = 0; c < o.comps; ++c)
      for (MLong by = 0; by < o.v[c]; ++by)
        for (MLong bx = 0; bx < o.h[c]; ++bx) {
          MLong sx, sy;
          SourceBlock(t->code, mx * o.h[c] + bx, t->nextRow * o.v[c] + by, t->mcuCols * s.h[c],
                      t->mcuRows * s.v[c], &sx, &sy);
          const MLong smx = sx / s.h[c] - x0, smy = sy / s.v[c] - y0;
          if (smx < 0 || smx >= cols || smy < 0 || smy >= rows) return QM_ERR_BAD_ARG;  // not read
          const MLong block = s.first[c] + (sy % s.v[c]) * s.h[c] + sx % s.h[c];
          const MLong outBlock = o.first[c] + by * o.h[c] + bx;
          MoveBlock(t->code, in + 64 * ((smy * cols + smx) * s.blocks + block),
                    out + 64 * (mx * o.blocks + outBlock));
        }
  dst->alOwn[0] = outCols;
  dst->alOwn[1] = 1;
  return QM_OK;
}

// The encoder takes the decoder's quantisation tables (transposed when the
// blocks are) at the output's size and sampling.
MRESULT StartEncoder(Transform *t) {
  JpgEncCreateParams p = {};
  p.hStream = t->target;
  p.lWidth = t->outWidth;
  p.lHeight = t->outHeight;
  p.byLayout = QJL_JPGENC_COEFFICIENTS;
  static const MByte kTurnedMode[5] = {0, 2, 1, 3, 4};
  p.byColorMode = Turned(t->code) ? kTurnedMode[t->colorType] : t->colorType;
  JpgEncoder *enc = MNull;
  MLong r = JpgEncInit(&enc, &p, t->dec, 0);
  if (r != QJL_JPG_OK) return Codec(r);
  t->enc = enc;
  MLong angle = Turned(t->code) ? 90 : 0;
  r = qjlJpgEncoderSetProp(t->enc, QJL_JPGENC_PROP_DQT_ROTATE, &angle, 4);
  if (r == QJL_JPG_OK && t->exif != MNull)
    r = qjlJpgEncoderSetProp(t->enc, QJL_JPGENC_PROP_DATA_BLOCK, t->exif, (MDWord)t->exifSize);
  return Codec(r);
}

MRESULT Write(MHandle h, QMJpegBlocks *b) {
  Transform *t = Of(h);
  if (t == MNull || t->dec == MNull || b == MNull || b->pBuffer == MNull) return QM_ERR_BAD_ARG;
  if (t->outWidth % t->out.mcuW != 0 || t->outHeight % t->out.mcuH != 0) return QM_ERR_BAD_ARG;
  const MLong outCols = t->outWidth / t->out.mcuW;
  if (t->nextRow >= t->outHeight / t->out.mcuH ||
      (MUInt64)outCols * (MUInt64)t->out.blocks * 128 > (MUInt64)b->lSize)
    return QM_ERR_BAD_ARG;
  if (t->enc == MNull) {
    const MRESULT res = StartEncoder(t);
    if (res != QM_OK) return res;
  }
  MByte *planes[3] = {static_cast<MByte *>(b->pBuffer), MNull, MNull};
  MLong pitches[3] = {outCols * t->out.blocks * 64, 0, 0};
  JpgMCUTarget source = {planes, pitches};
  JpgMCUWriteParams w = {QJL_JPGENC_SOURCE_COEF, outCols, 0, (MDWord)t->nextRow, &source};
  const MLong r = qjlJpgEncoderWriteMCUs(t->enc, &w);
  if (r != QJL_JPG_OK) return Codec(r);
  ++t->nextRow;
  return QM_OK;
}

MRESULT Create(hQMCM, MVoid **object) {
  if (object == MNull) return QM_ERR_BAD_ARG;
  Transform *t = static_cast<Transform *>(MMemAlloc(MNull, sizeof(Transform)));
  if (t == MNull) return QM_ERR_NO_MEMORY;
  memset(t, 0, sizeof *t);
  t->table.base.Init = Init;
  t->table.base.Destroy = Destroy;
  t->table.base.GetTypeID = TypeID;
  t->table.base.GetVersionInfo = qmcomp::Version;
  t->table.base.GetProp = GetProp;
  t->table.base.SetProp = SetProp;
  t->table.Transform = TransformBand;
  t->table.Layout = Layout;
  t->table.Read = Read;
  t->table.Write = Write;
  t->ops = &t->table;
  *object = t;
  return QM_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MRESULT QPL_RegisterComponents(hQMCM manager) {
  return QMCM_RegisterEx(manager, QM_JPEG_TRANSFORM_ID, QM_JPEG_TRANSFORM_MAINTYPE, QM_JPEG_TRANSFORM_SUBTYPE,
                         1, Create);
}
