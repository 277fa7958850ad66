// The JPEG decoder component: a JPEG stream behind the codec component
// contract, delivering whole regions at 1/1 to 1/8 in one call.
#include "imaging/codec_component.h"
#include "imaging/jpeg_dec_geometry.h"
#include "imaging/jpeg_result.h"
#include "qjljpeg.h"
#include "qmcodeccomp.h"
#include "qmmem.h"

namespace {

using qmcomp::Answer;
using qmcomp::Answer1;
using qmcomp::JpegGeometry;

// Puts a JPEG decoding library behind the component calls: Init opens the stream and fills the
// geometry, SetProp changes scale and region, GetProp reports the resulting sizes, and
// DecScanlines delivers the region in one call. The JpegGeometry in g is the state they share, and
// a change of scale or region recomputes it through Recrop. Callers should therefore read plane
// sizes and pitches after their last setting and before decoding. SetProp and DecScanlines answer
// QM_ERR_STATE while there is no decoder. Library results are converted by
// MdUtilsDecodeConvertResult on the way out.
struct JpegDecComponent {
  qmcomp::ComponentBase base;
  QJLJPGDEC decoder;
  JpegGeometry g;
  MCodecProgress progress;
  MDWord outputFormat;
  MDWord nativeFormat;
  MByte colorType;
  MLong comps;
};

JpegDecComponent *Self(MHandle h) { return static_cast<JpegDecComponent *>(h); }

// A global value of exactly `size` bytes; false when absent.
bool Global(hQMCM mgr, MDWord id, MVoid *out, MLong size) {
  // When the value is absent, out is left untouched, which lets OpenImage fill in a default first
  // and have a global replace it.
  MVoid *p = MNull;
  if (QMCM_GetGlobalDataPtr(mgr, id, &p, size) != QM_OK || p == MNull) return false;
  memcpy(out, p, static_cast<size_t>(size));
  return true;
}

MRESULT Prop(QJLJPGDEC d, MDWord id, MVoid *value, MLong size) { return qjlJpgDecoderGetProp(d, id, value, size); }

// The index is the colour type the library reports; 0 comes back for a type outside the table.
MDWord NativeFormat(MByte colorType) {
  static const MDWord kFormats[6] = {PAF_YUV420PL, PAF_YUV422HPL, PAF_YUV422VPL, PAF_YUV444PL, PAF_GRAY8, 42};
  return colorType < 6 ? kFormats[colorType] : 0;
}

MRESULT OpenImage(JpegDecComponent *s, HMSTREAM stream) {
  JpgDecCreateParams params = {};
  params.hStream = stream;
  Global(s->base.mgr, QMCM_GLOBAL_JPEGDEC_OPTION, &params.lIndexInterval, 4);
  const MLong pos = MStreamTell(stream);
  const MLong size = MStreamGetSize(stream);
  // Put back after the size query so that the decoder starts reading where the caller's stream
  // stood.
  MStreamSeek(stream, STREAM_BEGIN, pos);
  // The stream size rounded up to whole kilobytes and capped at 0x20000: 1500 bytes give 2048, and
  // an empty stream or a negative size gives 0. The sum is 64-bit so that adding 1023 cannot
  // overflow.
  MInt64 buf = (static_cast<MInt64>(size > 0 ? size : 0) + 1023) / 1024 * 1024;
  if (buf > 0x20000) buf = 0x20000;
  params.dwBufSize = static_cast<MDWord>(buf);
  Global(s->base.mgr, QMCM_GLOBAL_JPEGDEC_BUFSIZE, &params.dwBufSize, 4);
  Global(s->base.mgr, QMCM_GLOBAL_JPEGDEC_STREAM, &params.fnStream, static_cast<MLong>(sizeof(params.fnStream)));

  MRESULT res = qjlJpgDecoderCreate(&s->decoder, &params);
  if (res != QJL_JPG_OK) return res;

  MByte type = 0;
  res = Prop(s->decoder, QJL_JPGDEC_PROP_COLOR_TYPE, &type, 1);
  if (res != QJL_JPG_OK) return res;
  if (type > 5) return QM_ERR_UNSUPPORTED;
  // Type 5 is accepted only when its sampling reads exactly 4 and 1.
  if (type == 5) {
    MLong sampling[2] = {0, 0};
    res = Prop(s->decoder, QJL_JPGDEC_PROP_SAMPLING, sampling, 8);
    if (res != QJL_JPG_OK) return res;
    if (sampling[0] != 4 || sampling[1] != 1) return QM_ERR_UNSUPPORTED;
  }
  s->colorType = type;

  JpegGeometry &g = s->g;
  MLong wh[2] = {0, 0}, mcu[2] = {0, 0}, mcuCount[2] = {0, 0}, comps = 0, bits = 0;
  if ((res = Prop(s->decoder, QJL_JPGDEC_PROP_SIZE, wh, 8)) != QJL_JPG_OK ||
      (res = Prop(s->decoder, QJL_JPGDEC_PROP_COMPONENTS, &comps, 4)) != QJL_JPG_OK ||
      (res = Prop(s->decoder, QJL_JPGDEC_PROP_PRECISION, &bits, 4)) != QJL_JPG_OK ||
      (res = Prop(s->decoder, QJL_JPGDEC_PROP_MCU_SIZE, mcu, 8)) != QJL_JPG_OK ||
      (res = Prop(s->decoder, QJL_JPGDEC_PROP_MCU_COUNT, mcuCount, 8)) != QJL_JPG_OK)
    return res;
  // Starting from a fresh geometry drops the region and scale of an earlier image. It happens only
  // after all the properties above were read.
  g = JpegGeometry();
  g.imageW = wh[0];
  g.imageH = wh[1];
  g.mcuW = mcu[0];
  g.mcuH = mcu[1];
  g.bits = bits;
  s->comps = comps;
  qmcomp::GeometryStart(&g);
  s->nativeFormat = NativeFormat(type);
  s->outputFormat = s->nativeFormat;
  g.hf = g.vf = 1;
  qmcomp::SamplingFactors(s->nativeFormat, &g.hf, &g.vf);

  MByte rgb = 0;
  // A library that cannot answer this query is taken to mean an ordinary image, not an error.
  if (Prop(s->decoder, QJL_JPGDEC_PROP_RGB, &rgb, 1) == QJL_JPG_OK && rgb == 1) {
    // DecodeRgb reads its three planes with one pitch and one index, which works only if no
    // component is subsampled.
    if (g.hf != 1 || g.vf != 1) return QM_ERR_UNSUPPORTED;
    g.rgb = 1;
  }
  // Comes last, once the sampling factors and the rgb flag in g are settled.
  qmcomp::PlaneSizes(&g);
  return QM_OK;
}

MRESULT Init(MHandle h, MVoid *arg) {
  JpegDecComponent *s = Self(h);
  HMSTREAM stream = static_cast<HMSTREAM>(arg);
  if (s == MNull || stream == MNull) return QM_ERR_BAD_ARG;
  // A second Init replaces the image: the first decoder is not left behind.
  if (s->decoder != MNull) qjlJpgDecoderDestroy(s->decoder);
  // Cleared at once, so that if opening fails before a new decoder exists, Destroy does not free
  // the old one a second time.
  s->decoder = MNull;
  const MLong pos = MStreamTell(stream);
  const MRESULT res = OpenImage(s, stream);
  // On failure the stream goes back to where the caller had it. A decoder that was created before
  // a later step failed stays in s->decoder and is freed by the next Init or by Destroy.
  if (res != QM_OK) MStreamSeek(stream, STREAM_BEGIN, pos);
  return MdUtilsDecodeConvertResult(static_cast<MDWord>(res));
}

MRESULT Destroy(MHandle h) {
  JpegDecComponent *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  // The decoder goes first, because its handle is stored in the component that Release gives up.
  if (s->decoder != MNull) qjlJpgDecoderDestroy(s->decoder);
  qmcomp::Release(s);
  return QM_OK;
}

MRESULT GetPropRaw(JpegDecComponent *s, MDWord id, MVoid *buf, MDWord size) {
  const JpegGeometry &g = s->g;
  switch (id) {
    case CODEC_PROP_TRANSFER_MODE: return Answer1(buf, size, CODEC_TRANSFER_BLOCK);
    case CODEC_PROP_IMAGE_SIZE: {
      const MLong wh[2] = {g.imageW, g.imageH};
      return Answer(buf, size, wh, 2);
    }
    case CODEC_PROP_DEC_PROGRESS:
      if (size != sizeof(MCodecProgress)) return QM_ERR_BAD_ARG;
      memcpy(buf, &s->progress, sizeof(MCodecProgress));
      return QM_OK;
    case CODEC_PROP_BITS_PER_PIXEL: return Answer1(buf, size, g.bits * s->comps);
    case CODEC_PROP_REGION: return Answer(buf, size, g.scaled, 4);
    case CODEC_PROP_OUTPUT_SIZE: {
      const MLong wh[2] = {g.outW, g.outH};
      return Answer(buf, size, wh, 2);
    }
    case CODEC_PROP_NATIVE_FORMAT: {
      // An RGB image is reported as B,G,R because that is the byte order DecodeRgb writes.
      const MDWord f = g.rgb != 0 ? static_cast<MDWord>(PAF_B8G8R8) : s->nativeFormat;
      if (size != 4) return QM_ERR_BAD_ARG;
      if (s->outputFormat == 0) s->outputFormat = f;
      return Answer1(buf, size, static_cast<MLong>(f));
    }
    case 0x1501: return QM_ERR_UNSUPPORTED;
    case 0x1503: return Answer1(buf, size, 1);
    case CODEC_PROP_PLANE_SIZES:
      // The same flag makes DecScanlines refuse, so a caller learns here, before allocating
      // planes, that the sizes do not fit.
      if (size == 12 && g.sizesFit == 0) return QM_ERR_UNSUPPORTED;
      return Answer(buf, size, g.planeSize, 3);
    case CODEC_PROP_PLANE_PITCHES: return Answer(buf, size, g.pitch, 3);
    case 0x1506: {
      MByte process = 0;
      // Without a decoder, or if the query fails, process stays 0 and the answer is 0.
      if (s->decoder != MNull) Prop(s->decoder, QJL_JPGDEC_PROP_PROCESS, &process, 1);
      return Answer1(buf, size, process == 1 ? 1 : 0);
    }
    case 0x1507: return Answer1(buf, size, g.rgb != 0 ? 1 : 0);
    case 0x1508: return 1;
    case 0x1604: return QM_OK;  // the decoder keeps no such block
    case 0x1605: return Answer1(buf, size, 0);
    case CODEC_PROP_MCU_SIZE: {
      const MLong wh[2] = {g.mcuW, g.mcuH};
      return Answer(buf, size, wh, 2);
    }
    default: return QM_ERR_BAD_ARG;
  }
}

// Unlike SetProp, this asks for no decoder: nearly all answers come from fields stored in the
// component.
MRESULT GetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  JpegDecComponent *s = Self(h);
  if (s == MNull || buf == MNull) return QM_ERR_BAD_ARG;
  return MdUtilsDecodeConvertResult(static_cast<MDWord>(GetPropRaw(s, id, buf, size)));
}

// Re-aligns the requested region at the current scale.
MVoid Recrop(JpegDecComponent *s) {
  // The order matters: the request at the current scale gives the crop, and the crop gives the
  // plane sizes.
  MLong r[4];
  qmcomp::ScaledRequest(s->g, r);
  qmcomp::SetCropRegion(&s->g, r);
  qmcomp::PlaneSizes(&s->g);
}

MRESULT SetScale(JpegDecComponent *s, MLong scale) {
  MRESULT res = qjlJpgDecoderSetProp(s->decoder, QJL_JPGDEC_PROP_SCALE, &scale, 4);
  if (res != QJL_JPG_OK) return res;
  // The scale is read back and the decoder's own value is stored, so the geometry follows what the
  // decoder will really deliver. If either call fails, g.scale keeps its old value.
  MLong back = scale;
  res = Prop(s->decoder, QJL_JPGDEC_PROP_SCALE, &back, 4);
  if (res != QJL_JPG_OK) return res;
  s->g.scale = back;
  return QM_OK;
}

MRESULT SetPropRaw(JpegDecComponent *s, MDWord id, MVoid *buf, MDWord size) {
  JpegGeometry &g = s->g;
  switch (id) {
    case CODEC_PROP_TRANSFER_MODE:
    case CODEC_PROP_IMAGE_SIZE:
    case CODEC_PROP_BITS_PER_PIXEL:
    case 0x1501: return QM_ERR_UNSUPPORTED;
    case CODEC_PROP_DEC_PROGRESS: {
      if (size != sizeof(MCodecProgress)) return QM_ERR_BAD_ARG;
      if (buf == MNull) {
        memset(&s->progress, 0, sizeof(s->progress));
        return QM_ERR_BAD_ARG;
      }
      memcpy(&s->progress, buf, sizeof(MCodecProgress));
      JpgProgressParams p = {s->progress.fnProgress, s->progress.pUser};
      return qjlJpgDecoderSetProp(s->decoder, QJL_JPGDEC_PROP_PROGRESS, &p, sizeof(p));
    }
    case CODEC_PROP_REGION: {
      if (buf == MNull) return QM_ERR_BAD_ARG;
      if (size != 16) return QM_OK;
      MLong r[4];
      memcpy(r, buf, sizeof(r));
      if (r[0] < 0 || r[1] < 0) return QM_ERR_BAD_ARG;
      // The request is kept as given, so a later change of scale derives the region from it again
      // and not from one already aligned to another scale.
      memcpy(g.requested, r, sizeof(r));
      Recrop(s);
      return QM_OK;
    }
    case CODEC_PROP_OUTPUT_SIZE: {
      MLong wh[2];
      if (buf == MNull || size != 8) return QM_ERR_BAD_ARG;
      memcpy(wh, buf, sizeof(wh));
      MLong chosen = 0;
      // Scales 1, 2, 4 and 8 are tried in turn and the first that yields the wanted size wins. For
      // a 1600 x 1200 image and a wanted 400 x 300, 1 and 2 fail and 4 is chosen.
      for (MLong sc = 1; sc <= 8 && chosen == 0; sc *= 2)
        if (qmcomp::ScaleGives(g, sc, wh[0], wh[1])) chosen = sc;
      if (chosen == 0) {
        // Back to 1 in the decoder too, so the planes keep matching the
        // region the component reports.
        SetScale(s, 1);
        if (!(g.requested[2] == g.requested[0] || g.requested[3] == g.requested[1])) Recrop(s);
        return QM_ERR_UNSUPPORTED;
      }
      const MRESULT res = SetScale(s, chosen);
      if (res != QM_OK) return res;
      // A request with no width or height has nothing to align; the scale is kept and applies when
      // a region is set.
      if (g.requested[2] == g.requested[0] || g.requested[3] == g.requested[1]) return QM_OK;
      Recrop(s);
      return QM_OK;
    }
    case 0x1508: return QM_OK;
    case 0x1603: return buf != MNull && size == 4 ? QM_OK : QM_ERR_BAD_ARG;  // reaches no decoder setting
    case 0x1604: return QM_OK;
    default: return QM_ERR_BAD_ARG;
  }
}

MRESULT SetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  JpegDecComponent *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  // Several settings go straight to the library, which needs a live decoder handle.
  if (s->decoder == MNull) return QM_ERR_STATE;
  if (size < 4) return QM_ERR_BAD_ARG;
  return MdUtilsDecodeConvertResult(static_cast<MDWord>(SetPropRaw(s, id, buf, size)));
}

// The region MCU row by MCU row through the MCU interface.
MRESULT ReadRegion(JpegDecComponent *s, MByte *const planesIn[3], const MLong pitches[3]) {
  const JpegGeometry &g = s->g;
  MByte *planes[3] = {planesIn[0], planesIn[1], planesIn[2]};
  MLong pitch[3] = {pitches[0], pitches[1], pitches[2]};
  const MLong mw = g.mcuW, mh = g.mcuH;
  // The region is widened to whole MCUs, start rounded down and end rounded up. With 16-pixel
  // MCUs, columns 32 to 100 give firstCol 2 and (100 + 15) / 16 - 2 = 5 MCUs.
  const MLong firstCol = g.effective[0] / mw;
  const MLong count = (g.effective[2] + mw - 1) / mw - firstCol;
  const MLong rowEnd = (g.effective[3] + mh - 1) / mh;
  // Output rows per MCU row: 16-line MCUs at scale 2 give 8, so the luma plane moves on 8 rows
  // each time.
  const MInt64 k = mh / g.scale;
  for (MLong row = g.effective[1] / mh; row < rowEnd; ++row) {
    JpgMCUTarget target = {planes, pitch};
    JpgMCUReadParams req = {};
    req.byKind = QJL_JPG_MCU_PIXELS;
    req.lCount = count;
    req.dwMCUX = firstCol;
    req.dwMCUY = row;
    req.pTarget = &target;
    const MRESULT res = qjlJpgDecoderReadMCUs(s->decoder, &req);
    if (res != QJL_JPG_OK) return res;
    // Types 0 and 2 have half as many chroma rows as luma rows, so 8 luma rows go with 4 chroma
    // rows.
    const MInt64 chromaRows = (s->colorType == 0 || s->colorType == 2) ? k / 2 : k;
    planes[0] += k * pitch[0];
    // Type 4 is grey and has only the first plane to advance.
    if (s->colorType != 4) {
      if (planes[1] != MNull) planes[1] += chromaRows * pitch[1];
      if (planes[2] != MNull) planes[2] += chromaRows * pitch[2];
    }
  }
  return QM_OK;
}

MRESULT Decode(JpegDecComponent *s, MByte *const planes[3], const MLong pitches[3]) {
  JpegGeometry &g = s->g;
  if (g.whole != 0) {
    MByte *p[3] = {planes[0], planes[1], planes[2]};
    MLong pt[3] = {pitches[0], pitches[1], pitches[2]};
    MLong lines = g.effective[3] - g.effective[1];
    // Cleared before the call, so the scanline road is taken once; a later decode goes through
    // ReadRegion unless the flag is set again.
    g.whole = 0;
    return qjlJpgDecoderScanlines(s->decoder, p, pt, 0, &lines);
  }
  return ReadRegion(s, planes, pitches);
}

// B,G,R rows from an image whose components are R, G, B.
MRESULT DecodeRgb(JpegDecComponent *s, MByte *const planes[3], const MLong pitches[3]) {
  const JpegGeometry &g = s->g;
  const MInt64 w = g.scaled[2] - g.scaled[0], h = g.scaled[3] - g.scaled[1];
  // Both sides are rounded up to a multiple of 8, 13 becoming 16, leaving room for the block
  // padding beyond the visible pixels.
  const MInt64 wa = (w + 7) & ~static_cast<MInt64>(7), ha = (h + 7) & ~static_cast<MInt64>(7);
  // Tested in 64 bits before the size is narrowed for the allocation. An empty region then
  // succeeds without allocating.
  if (wa * ha * 3 > INT32_MAX) return QM_ERR_UNSUPPORTED;
  if (wa * ha == 0) return QM_OK;
  MByte *block = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(wa * ha * 3)));
  if (block == MNull) return QM_ERR_NO_MEMORY;
  MByte *rgb[3] = {block, block + wa * ha, block + 2 * wa * ha};
  const MLong pitch[3] = {static_cast<MLong>(wa), static_cast<MLong>(wa), static_cast<MLong>(wa)};
  const MRESULT res = Decode(s, rgb, pitch);
  if (res == QJL_JPG_OK) {
    // The scaled decoder leaves the partial last column and row unwritten:
    // each plane is mended as the planar road mends its luma.
    for (int k = 0; k < 3; ++k) {
      MByte *one[3] = {rgb[k], MNull, MNull};
      qmcomp::RepairEdges(g, PAF_GRAY8, one, pitch, static_cast<MLong>(h));
    }
    // Only the w x h visible pixels are copied; the padding stays behind in the block. Plane 2
    // holds blue and goes to byte 0.
    for (MInt64 y = 0; y < h; ++y) {
      MByte *out = planes[0] + y * pitches[0];
      const MInt64 o = y * wa;
      for (MInt64 x = 0; x < w; ++x) {
        out[3 * x] = rgb[2][o + x];
        out[3 * x + 1] = rgb[1][o + x];
        out[3 * x + 2] = rgb[0][o + x];
      }
    }
  }
  // Reached after a failed decode as well, so the block is released on both paths.
  MMemFree(MNull, block);
  return res;
}

MRESULT DecScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *firstLine, MLong *lineCount) {
  JpegDecComponent *s = Self(h);
  if (s == MNull || planes == MNull || pitches == MNull || planes[0] == MNull) return QM_ERR_BAD_ARG;
  if (s->decoder == MNull) return QM_ERR_STATE;
  JpegGeometry &g = s->g;
  if (g.sizesFit == 0) return QM_ERR_UNSUPPORTED;
  const MLong lines = g.scaled[3] - g.scaled[1];
  // Both values are outputs: what the caller put there is not read, and they are set before
  // decoding, even if it then fails.
  if (firstLine != MNull) *firstLine = g.effective[1];
  if (lineCount != MNull) *lineCount = lines;
  MRESULT res;
  if (g.rgb != 0) {
    res = DecodeRgb(s, planes, pitches);
  } else {
    res = Decode(s, planes, pitches);
    // Edges are mended only after a successful decode; the RGB road has already done so on its own
    // planes.
    if (res == QJL_JPG_OK) qmcomp::RepairEdges(g, s->outputFormat, planes, pitches, lines);
  }
  return MdUtilsDecodeConvertResult(static_cast<MDWord>(res));
}

}  // namespace

extern "C" QM_API MRESULT MDecoder_QJL2Create(hQMCM hMgr, MVoid **ppObject) {
  // Static, so the table of functions outlives this call and stays valid for the components made
  // with it.
  static constexpr qmcomp::ComponentOps kOps = {Init, Destroy, qmcomp::TypeID<QMCM_COMPONENT_JPEG_DECODER>, GetProp, SetProp,
                                           DecScanlines, MNull};
  return qmcomp::Create<JpegDecComponent>(hMgr, ppObject, kOps, true);
}
