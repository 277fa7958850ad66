// codec_props.cpp - the properties of a codec handle: the output format and
// its converter, transparency, palettes and GIF frames, colour-space bits
// and chroma tables; everything else goes to the component.
#include <cstring>

#include "imaging/codec_context.h"
#include "qmgif.h"
#include "qmmem.h"

namespace {

// Passed to MCC_Init for both the wanted and the codec side, so the two areas are equal whatever
// the image's own size is.
const MRECT kConverterArea = {0, 0, 25600, 25600};

MCodecContext *Ctx(MHandle h) { return static_cast<MCodecContext *>(h); }

// The palette flag falls with the converter, because the palette was applied to the one released
// here.
MVoid ReleaseConverter(MCodecContext *ctx) {
  MCC_Release(ctx->hConverter);
  ctx->hConverter = MNull;
  ctx->bPaletteApplied = 0;
}

// Decoder handles only. The component is offered the format first; if it accepts, its rows need no
// conversion. If it refuses, a converter from dwCodecFormat to the wanted format is built here.
MRESULT SetOutputFormat(MCodecContext *ctx, MDWord wanted) {
  if (ctx->bDecoder == 0) return QM_ERR_UNSUPPORTED;
  if (wanted == ctx->dwWantedFormat) return QM_OK;
  ctx->dwWantedFormat = wanted;
  MDWord offer = wanted;
  // On refusal dwCodecFormat keeps its earlier value, which then describes the converter's input.
  if (Ops(ctx).SetProp(ctx->pComp, CODEC_PROP_OUTPUT_FORMAT, &offer, 4) == QM_OK) ctx->dwCodecFormat = wanted;
  ReleaseConverter(ctx);
  CodecDescribeColors(ctx, ctx->dwCodecFormat, ctx->dwWantedFormat);
  // Only the ready flag is cleared; unlike DropStaging, this keeps the planes and their capacity.
  ctx->bStageReady = 0;
  // The JPEG decoder's grey rows still pass a converter.
  const bool jpegGrey = ctx->dwCompID == QMCM_COMPONENT_JPEG_DECODER && wanted == PAF_GRAY8;
  if (wanted == ctx->dwCodecFormat && !jpegGrey) return QM_OK;
  std::memset(ctx->workArea, 0, sizeof ctx->workArea);
  MUtilsFormat2MPixel(wanted, &ctx->wantedPixel);
  MUtilsFormat2MPixel(ctx->dwCodecFormat, &ctx->codecPixel);
  ctx->hConverter = MCC_Init(ctx->hMemory, ctx->workArea, &kConverterArea, &ctx->wantedPixel, &kConverterArea,
                             &ctx->codecPixel, 0, 0);
  if (ctx->hConverter == MNull) return QM_ERR_UNSUPPORTED;
  // Must come before the setters below, which hand this flag to the new converter.
  if (wanted != PAF_R8G8B8A8 && wanted != PAF_B8G8R8A8) ctx->bTransparencySupport = 0;
  if (ctx->dwFileType == FILETYPE_BMP) {
    MCC_SetbSupportTransparency(ctx->hConverter, 0);
  } else if (ctx->dwFileType == FILETYPE_ICO) {
    MCC_SetbTransColorICO(ctx->hConverter, 1);
  } else {
    MCC_SetbTransColorGif(ctx->hConverter, ctx->bGifTrans);
    MCC_SetbTransColorPng(ctx->hConverter, ctx->bPngTrans);
    MCC_SetTransColor(ctx->hConverter, ctx->dwTransIndex);
    MCC_SetbSupportTransparency(ctx->hConverter, ctx->bTransparencySupport);
  }
  return QM_OK;
}

// A 1024-byte palette buffer (kept when present) filled by the component.
MRESULT FillPalette(MCodecContext *ctx, MByte **palette, bool fresh) {
  if (fresh || *palette == MNull) {
    MByte *p = static_cast<MByte *>(MMgrAlloc(ctx->pMem, CODEC_PALETTE_MAX_BYTES));
    if (p == MNull) return QM_ERR_NO_MEMORY;
    // The old buffer goes only after the new one exists, so a failed allocation leaves the
    // previous palette in place.
    MMgrFree(ctx->pMem, *palette);
    *palette = p;
  }
  // Entries the component does not write read as zero rather than as an earlier frame's colours.
  std::memset(*palette, 0, CODEC_PALETTE_MAX_BYTES);
  return Ops(ctx).GetProp(ctx->pComp, CODEC_PROP_PALETTE, *palette, CODEC_PALETTE_MAX_BYTES);
}

// Only plane 0 is freed; the other pointers are just cleared. The zero capacity matches the lost
// buffer.
MVoid DropStaging(MCodecContext *ctx) {
  MMgrFree(ctx->pMem, ctx->stagePlanes[0]);
  std::memset(ctx->stagePlanes, 0, sizeof ctx->stagePlanes);
  ctx->lStageCapacity = 0;
  ctx->bStageReady = 0;
}

// Reading the frame info also moves the handle to that frame: transfer size, transparency and
// palette follow it. A buffer smaller than GifFrameInfo gets the component's answer but changes no
// state.
MRESULT FrameInfo(MCodecContext *ctx, MVoid *data, MDWord size) {
  MRESULT res = Ops(ctx).GetProp(ctx->pComp, CODEC_PROP_GIF_FRAME_INFO, data, size);
  if (res != QM_OK || size < sizeof(GifFrameInfo)) return res;
  GifFrameInfo f;
  std::memcpy(&f, data, sizeof f);
  ctx->lTransferWidth = f.wWidth;
  ctx->lTransferHeight = f.wHeight;
  DropStaging(ctx);
  ctx->bPaletteApplied = 0;
  if (f.dwTransparency != 0) {
    ctx->bTransparencySupport = 1;
    ctx->bGifTrans = 1;
    ctx->dwGifTransIndex = f.byTransparentIndex;
  } else {
    ctx->bTransparencySupport = 0;
    ctx->bGifTrans = 0;
    ctx->dwGifTransIndex = 0;
  }
  // Without a local palette the previous frame's must go, or MOld_GetProp would go on preferring
  // it to the global one.
  if (f.dwLocalFlag == 0) {
    MMgrFree(ctx->pMem, ctx->pFramePalette);
    ctx->pFramePalette = MNull;
    return QM_OK;
  }
  return FillPalette(ctx, &ctx->pFramePalette, false);
}

// The table is copied, so the caller keeps its own buffer. A second call overwrites the same
// allocation, which comes from MMemAlloc and not from ctx->pMem.
MRESULT SetChromaTable(MCodecContext *ctx, int which, const MVoid *data, MDWord size) {
  if (size != CODEC_CHROMA_TABLE_BYTES) return QM_ERR_BAD_ARG;
  if (ctx->pChromaTable[which] == MNull) {
    ctx->pChromaTable[which] = static_cast<MLong *>(MMemAlloc(MNull, CODEC_CHROMA_TABLE_BYTES));
    if (ctx->pChromaTable[which] == MNull) return QM_ERR_NO_MEMORY;
  }
  std::memcpy(ctx->pChromaTable[which], data, CODEC_CHROMA_TABLE_BYTES);
  return QM_OK;
}

MRESULT SetColorSpace(MCodecContext *ctx, const MVoid *data, MDWord size) {
  if (size < 4) return QM_ERR_BAD_ARG;
  MDWord bits;
  std::memcpy(&bits, data, 4);
  // Bits outside the mask would alter other parts of the colour ID when they are ORed in below.
  if ((bits & ~MPAF_COLORSPACE_MASK) != 0) return QM_ERR_BAD_ARG;
  ctx->dwColorSpaceBits = bits;
  ctx->bColorSpaceSet = 1;
  // A decoder's YUV side is its source, an encoder's its target. If that side is not YUV, its ID
  // stays unchanged and the bits are only remembered in the context.
  MDWord &side = ctx->bDecoder != 0 ? ctx->dwSourceColor : ctx->dwTargetColor;
  if (MPAF_FAMILY(side) == MPAF_FAMILY_YUV) side = (side & ~MPAF_COLORSPACE_MASK) | bits;
  return QM_OK;
}

}  // namespace

MRESULT MOld_SetProp(MHandle h, MDWord id, MVoid *data, MLong size) {
  MCodecContext *ctx = Ctx(h);
  if (ctx == MNull || size < 1) return QM_ERR_BAD_ARG;
  if (ctx->pComp == MNull) return QM_ERR_STATE;
  if (id == CODEC_PROP_OUTPUT_FORMAT) {
    if (data == MNull || size < 4) return QM_ERR_BAD_ARG;
    MDWord wanted;
    std::memcpy(&wanted, data, 4);
    return SetOutputFormat(ctx, wanted);
  }
  if (id == CODEC_PROP_TRANS_INDEX) {
    if (data == MNull || size != 1) return QM_ERR_BAD_ARG;
    ctx->dwTransIndex = *static_cast<const MByte *>(data);
    // With no converter yet, the stored index is enough: SetOutputFormat passes it on when it
    // builds one.
    if (ctx->hConverter != MNull) MCC_SetTransColor(ctx->hConverter, ctx->dwTransIndex);
    return QM_OK;
  }
  return Ops(ctx).SetProp(ctx->pComp, id, data, static_cast<MDWord>(size));
}

MRESULT MOld_GetProp(MHandle h, MDWord id, MVoid *data, MDWord size) {
  MCodecContext *ctx = Ctx(h);
  if (ctx == MNull || data == MNull || size < 4) return QM_ERR_BAD_ARG;
  if (id == CODEC_PROP_OUTPUT_FORMAT) {
    // This is the format the caller asked for, which differs from dwCodecFormat while a converter
    // bridges the two.
    std::memcpy(data, &ctx->dwWantedFormat, 4);
    return QM_OK;
  }
  if (id == CODEC_PROP_PALETTE && ctx->bDecoder != 0) {
    const MByte *p = ctx->pFramePalette != MNull ? ctx->pFramePalette : ctx->pGlobalPalette;
    if (p != MNull) {
      // Copies at most the 1024 bytes held: a size of 768 gets 768 bytes, a size of 4096 gets 1024
      // and the rest of the caller's buffer is untouched.
      std::memcpy(data, p, size < CODEC_PALETTE_MAX_BYTES ? size : CODEC_PALETTE_MAX_BYTES);
      return QM_OK;
    }
  }
  if (ctx->pComp == MNull) return QM_ERR_BAD_ARG;
  if (id == CODEC_PROP_GIF_FRAME_INFO) return FrameInfo(ctx, data, size);
  MRESULT res = Ops(ctx).GetProp(ctx->pComp, id, data, size);
  if (id == CODEC_PROP_GIF_GLOBAL_INFO && res == QM_OK && size >= sizeof(GifGlobalInfo)) {
    GifGlobalInfo g;
    std::memcpy(&g, data, sizeof g);
    // A failure to fetch the palette becomes the result of this call, although the caller's info
    // is already filled in.
    if (g.dwGlobalFlag != 0) res = FillPalette(ctx, &ctx->pGlobalPalette, true);
  }
  return res;
}

QM_API MRESULT MCodec_GetProp(MHandle h, MDWord id, MVoid *data, MDWord size) { return MOld_GetProp(h, id, data, size); }

QM_API MRESULT MCodec_SetProp(MHandle h, MDWord id, MVoid *data, MDWord size) {
  MCodecContext *ctx = Ctx(h);
  if (ctx == MNull || data == MNull) return QM_ERR_BAD_ARG;
  switch (id) {
    case CODEC_PROP_COLOR_SPACE:
      return SetColorSpace(ctx, data, size);
    case CODEC_PROP_RESAMPLE_MODE:
      if (size < 4) return QM_ERR_BAD_ARG;
      std::memcpy(&ctx->dwResampleMode, data, 4);
      return QM_OK;
    case CODEC_PROP_CHROMA_TABLE_1:
      return SetChromaTable(ctx, 0, data, size);
    case CODEC_PROP_CHROMA_TABLE_2:
      return SetChromaTable(ctx, 1, data, size);
    case CODEC_PROP_DITHER:
      if (size != 4) return QM_ERR_BAD_ARG;
      std::memcpy(&ctx->dwDither, data, 4);
      return QM_OK;
    case CODEC_PROP_ENC_FORMAT:
      if (ctx->bDecoder == 0) return CodecEncoderSetFormat(ctx, data, size);
      break;
    case CODEC_PROP_ZOOM_REGION:
    case CODEC_PROP_REGION:
    case CODEC_PROP_OUTPUT_SIZE:
    case CODEC_PROP_OUTPUT_FORMAT:
      // The zoom region reaches the hooks even with zoom mode off, since setting it is what turns
      // the mode on. The other three go there only while it is on. A plain region then clears the
      // mode and comes back unhandled, so it continues to MOld_SetProp as an ordinary region.
      if (ctx->pZoomHooks != MNull && (ctx->bZoomMode != 0 || id == CODEC_PROP_ZOOM_REGION)) {
        MBool handled = MFalse;
        const MRESULT res = ctx->pZoomHooks->SetProp(ctx, id, data, size, &handled);
        if (handled) return res;
      }
      break;
    default:
      break;
  }
  // The size becomes signed here, so 0x80000000 or more arrives negative and fails the size < 1
  // test.
  return MOld_SetProp(h, id, data, static_cast<MLong>(size));
}
