// The PNG decoder component: rows in the file's own layout, one per call of
// the glue, behind the codec component contract.
#include "imaging/codec_component.h"
#include "qmcodeccomp.h"
#include "qmpng.h"

namespace {

using qmcomp::Answer;
using qmcomp::Answer1;

// Presents one PNG image to the codec glue through a table of functions. Init reads the picture's
// size and depth, rewinds the stream and opens the decoder; DecScanlines then pulls rows from that
// decoder into plane 0. GetProp and SetProp work on the same record, so an output size accepted by
// SetProp is what GetProp later reports. A null decoder handle marks a component without an open
// image: SetProp and DecScanlines then refuse to work. Destroy closes the decoder and gives up the
// component.
struct PngDecComponent {
  qmcomp::ComponentBase base;
  MHandle decoder;
  HMSTREAM stream;
  MLong outW, outH;
  MLong width, height;
  MDWord bits;
};

PngDecComponent *Self(MHandle h) { return static_cast<PngDecComponent *>(h); }

MRESULT Init(MHandle h, MVoid *arg) {
  PngDecComponent *s = Self(h);
  HMSTREAM stream = static_cast<HMSTREAM>(arg);
  if (s == MNull) return QM_ERR_BAD_ARG;
  // On any later failure the decoder handle is null, and width, height and bits are written only
  // once the new decoder is open.
  s->stream = stream;
  // A second Init replaces the image: the first decoder is not left behind.
  if (s->decoder != MNull) PNG_DecodeUninit(s->decoder);
  s->decoder = MNull;
  // Reading the info moves the stream, so its position is kept and restored; PNG_DecodeInit must
  // meet the PNG from its start again.
  const MLong pos = MStreamTell(stream);
  MDWord w = 0, hgt = 0, bits = 0;
  MRESULT res = PNG_GetInfoFromFile(stream, &w, &hgt, &bits);
  if (res != QM_OK) return res;
  if (MStreamSeek(stream, STREAM_BEGIN, pos) != 0) return QM_ERR_SEEK;
  res = PNG_DecodeInit(stream, &s->decoder);
  if (res != QM_OK) {
    s->decoder = MNull;
    return res;
  }
  // The output size starts equal to the image size, and only CODEC_PROP_OUTPUT_SIZE changes it
  // afterwards.
  s->width = s->outW = static_cast<MLong>(w);
  s->height = s->outH = static_cast<MLong>(hgt);
  s->bits = bits;
  return QM_OK;
}

// The decoder goes first because its handle is stored in the component that Release gives up.
MRESULT Destroy(MHandle h) {
  PngDecComponent *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  if (s->decoder != MNull) PNG_DecodeUninit(s->decoder);
  qmcomp::Release(s);
  return QM_OK;
}

// Asks for the colour table's size by passing no buffer. No decoder and a failed query both give
// 0, which the callers read as having no palette.
MDWord PaletteBytes(PngDecComponent *s) {
  MDWord size = 0;
  if (s->decoder == MNull || PNG_DecodeGetColorTab(s->decoder, MNull, &size) != QM_OK) return 0;
  return size;
}

// (native format, result) from the bits per pixel and the palette.
MRESULT NativeFormat(PngDecComponent *s, MDWord *format) {
  // Up to 8 bits the depth alone is ambiguous, so the palette decides: 8 bits with a table is
  // PAF_INDEX8, 8 bits without one is PAF_GRAY8.
  const bool palette = PaletteBytes(s) != 0;
  switch (s->bits) {
    case 1: *format = palette ? PAF_INDEX1 : PAF_GRAY1; return QM_OK;
    case 2: *format = palette ? PAF_INDEX2 : PAF_GRAY2; return QM_OK;
    case 4: *format = palette ? PAF_INDEX4 : PAF_GRAY4; return QM_OK;
    case 8: *format = palette ? PAF_INDEX8 : PAF_GRAY8; return QM_OK;
    case 16: *format = PAF_GRAY16; return QM_OK;
    case 24: *format = PAF_B8G8R8; return QM_OK;
    case 32: *format = PAF_B8G8R8A8; return QM_OK;
    default: *format = 0; return QM_ERR_FAILED;
  }
}

// The ids differ in how they treat a wrong size: some return QM_ERR_BAD_ARG, while bits per pixel
// and transparency return QM_OK and leave buf untouched.
MRESULT GetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  PngDecComponent *s = Self(h);
  if (s == MNull || buf == MNull) return QM_ERR_BAD_ARG;
  switch (id) {
    case CODEC_PROP_TRANSFER_MODE: return Answer1(buf, size, 1);
    case CODEC_PROP_IMAGE_SIZE: {
      const MLong wh[2] = {s->width, s->height};
      return Answer(buf, size, wh, 2);
    }
    case CODEC_PROP_PALETTE_SIZE: return Answer1(buf, size, static_cast<MLong>(PaletteBytes(s)));
    case CODEC_PROP_PALETTE: {
      // The caller's size is not passed to the colour table call, so it is compared here before
      // anything is copied. Without a decoder bytes is 0, the comparison passes and the answer is
      // QM_ERR_STATE.
      const MDWord bytes = PaletteBytes(s);
      if (size < bytes) return QM_ERR_BUFFER_SMALL;
      MDWord got = 0;
      return s->decoder == MNull ? QM_ERR_STATE : PNG_DecodeGetColorTab(s->decoder, static_cast<MByte *>(buf), &got);
    }
    case CODEC_PROP_DEC_PROGRESS:
    case CODEC_PROP_REGION: return QM_ERR_UNSUPPORTED;
    case CODEC_PROP_BITS_PER_PIXEL: {
      if (size != 4) return QM_OK;
      // The depth comes from the decoder's own header, not from the bits stored by Init.
      BmpInfoHeader hdr = {};
      if (s->decoder == MNull || PNG_DecodeGetInfoHeader(s->decoder, &hdr) != QM_OK) return QM_ERR_STATE;
      return Answer1(buf, size, hdr.biBitCount);
    }
    case CODEC_PROP_OUTPUT_SIZE: {
      const MLong wh[2] = {s->outW, s->outH};
      return Answer(buf, size, wh, 2);
    }
    case CODEC_PROP_NATIVE_FORMAT: {
      if (size != 4) return QM_ERR_BAD_ARG;
      MDWord f = 0;
      const MRESULT res = NativeFormat(s, &f);
      // The value is written even when the depth has no format, so the caller then finds 0 beside
      // QM_ERR_FAILED.
      Answer1(buf, size, static_cast<MLong>(f));
      return res;
    }
    case 0x1009: return Answer1(buf, size, 1);
    case CODEC_PROP_TRANSPARENCY: {
      if (size != 4) return QM_OK;
      MDWord info[11] = {};
      // A missing decoder or a failed info query counts as no transparency here, not as an error.
      // Depths 16 and 32 answer 1 whatever info[10] holds; a 24-bit image answers 1 only when
      // info[10] is non-zero.
      const bool trns = s->decoder != MNull && PNG_DecodeGetPngInfo(s->decoder, info) == QM_OK && info[10] != 0;
      return Answer1(buf, size, (trns || s->bits == 32 || s->bits == 16) ? 1 : 0);
    }
    case 0x1204:
      if (size != sizeof(BmpInfoHeader)) return QM_ERR_BAD_ARG;
      return s->decoder == MNull ? QM_ERR_STATE : PNG_DecodeGetInfoHeader(s->decoder, static_cast<BmpInfoHeader *>(buf));
    case CODEC_PROP_PASSES: {
      if (size != 4) return QM_ERR_BAD_ARG;
      MDWord info[11] = {};
      if (s->decoder == MNull) return QM_ERR_STATE;
      const MRESULT res = PNG_DecodeGetPngInfo(s->decoder, info);
      if (res != QM_OK) return res;
      return Answer1(buf, size, static_cast<MLong>(info[1]));
    }
    default: return QM_ERR_BAD_ARG;
  }
}

// The decoder is tested before the buffer, so a call without an open image gets QM_ERR_STATE even
// with a null buf.
MRESULT SetProp(MHandle h, MDWord id, MVoid *buf, MDWord size) {
  PngDecComponent *s = Self(h);
  if (s == MNull) return QM_ERR_BAD_ARG;
  if (s->decoder == MNull) return QM_ERR_STATE;
  if (buf == MNull || size < 4) return QM_ERR_BAD_ARG;
  switch (id) {
    case CODEC_PROP_OUTPUT_SIZE: return qmcomp::SetOutputSize(PNG_DecodeSetDimension, s->decoder, buf, size, &s->outW, &s->outH);
    // Ids known to the component but not settable are told apart from unknown ones, which get
    // QM_ERR_BAD_ARG.
    case CODEC_PROP_TRANSFER_MODE:
    case CODEC_PROP_IMAGE_SIZE:
    case CODEC_PROP_PALETTE_SIZE:
    case CODEC_PROP_PALETTE:
    case CODEC_PROP_DEC_PROGRESS:
    case CODEC_PROP_BITS_PER_PIXEL:
    case CODEC_PROP_REGION:
    case CODEC_PROP_NATIVE_FORMAT: return QM_ERR_UNSUPPORTED;
    default: return QM_ERR_BAD_ARG;
  }
}

// On entry lineCount is the number of rows wanted, on return the number delivered, also after an
// error: if 16 are wanted and the sixth call fails, it holds 5 when each earlier call gave one
// row. A count of 0 or less returns QM_OK with 0.
MRESULT DecScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *firstLine, MLong *lineCount) {
  PngDecComponent *s = Self(h);
  if (s == MNull || planes == MNull || pitches == MNull || lineCount == MNull) return QM_ERR_BAD_ARG;
  if (s->decoder == MNull) return QM_ERR_STATE;
  const MLong wanted = *lineCount;
  MLong index = 0;
  // firstLine is optional; a local stands in so that the decoder is given a valid row index
  // pointer either way.
  MLong *rowIndex = firstLine != MNull ? firstLine : &index;
  MByte *row = planes[0];
  MRESULT res = QM_OK;
  *lineCount = 0;
  for (MLong i = 0; i < wanted; ++i) {
    MLong rows = 0;
    res = PNG_DecodeScanLines(s->decoder, row, 1, rowIndex, &rows);
    // libpng's state is not to be trusted after its error: stop there.
    if (res != QM_OK) break;
    *lineCount += rows;
    row += pitches[0];
  }
  return res;
}

}  // namespace

// The last slot is null because this component has no encoding function.
extern "C" QM_API MRESULT MDecoder_PNGCreate(hQMCM hMgr, MVoid **ppObject) {
  static constexpr qmcomp::ComponentOps kOps = {Init, Destroy, qmcomp::TypeID<QMCM_COMPONENT_PNG_DECODER>, GetProp, SetProp,
                                           DecScanlines, MNull};
  return qmcomp::Create<PngDecComponent>(hMgr, ppObject, kOps, false);
}
