// line_context.cpp - the line-converter context: routine choice by key,
// palettes with their transparency treatment, and the setters.
#include <string.h>

#include "imaging/color_depth.h"
#include "imaging/line_convert.h"
#include "imaging/line_rows.h"
#include "imaging/line_tables.h"
#include "qmmem.h"

using qm_lineconv::FindDispatch;
using qm_lineconv::FindIcon;
using qm_lineconv::FindMasked;

namespace qm_lineconv {
// Sets up and runs the conversion of pixel rows: a key made of source and destination format
// selects a row routine, which MdConvertLine calls with the context that holds palettes and
// switches. MdInitConvert allocates the context and MdUninitConvert frees it with both palettes.
// The GIF, PNG and support switches take effect on the source palette while MdSetPallette copies
// it, so they must be set before that call. MdSetFillMode and MdSetbICOTransColor look up further
// routines by the same key.
void CopyRow(const MByte *src, MByte *dst, MLong width, const MdConvertContext *) {
  if (width > 0) memcpy(dst, src, static_cast<size_t>(width));
}
}  // namespace qm_lineconv

namespace {

bool IsPaletteDepth(MLong bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

// Colour byte with alpha a laid over white: ((a * (c - 255)) >> 8) - 1 modulo
// 256, which is c for a = 255 and 255 for a = 0.
MByte OverWhite(MByte c, MByte a) {
  // For c = 100 and a = 128 the product is -19840, the shift rounds down to -78, and -79 modulo
  // 256 is 177, about halfway to white.
  return static_cast<MByte>(qm_lineconv::FloorShift8(a * (c - 255)) - 1);
}

// Copies a source palette of n entries as the transparency switches say.
void ApplySourcePalette(const MdConvertContext *ctx, const MByte *in, MByte *out, MDWord n) {
  const bool support = ctx->supportTransparency != 0;
  // Entries are 4 bytes with alpha last. The PNG switch is tested before the GIF one, so with both
  // on the GIF index has no effect.
  if (ctx->pngTransparency != 0 && support) {
    memcpy(out, in, n * 4);
  } else if (ctx->pngTransparency != 0) {
    for (MDWord i = 0; i < n; ++i) {
      const MByte a = in[4 * i + 3];
      for (int k = 0; k < 3; ++k) out[4 * i + k] = OverWhite(in[4 * i + k], a);
      out[4 * i + 3] = 255;  // flattened: opaque
    }
  } else if (ctx->gifTransparency != 0) {
    // The source's fourth byte is ignored here: every entry becomes opaque before the one
    // transparent index is treated.
    for (MDWord i = 0; i < n; ++i) {
      memcpy(out + 4 * i, in + 4 * i, 3);
      out[4 * i + 3] = 255;
    }
    // The index is stored unchecked by its setter, so this test keeps the write inside the
    // palette. With 4 entries, an index of 4 or more marks nothing.
    if (ctx->gifTransIndex < n) {
      MByte *t = out + 4 * ctx->gifTransIndex;
      if (support) {
        t[3] = 0;
      } else {
        t[0] = t[1] = t[2] = t[3] = 255;  // opaque white
      }
    }
  } else {
    memcpy(out, in, n * 4);
  }
}

}  // namespace

MRESULT _MdInitFunc(MdConvertContext *ctx) {
  if (ctx == MNull) return QM_ERR_BAD_ARG;
  // Cleared first, so that an unknown key does not leave the swap flag of an earlier one.
  ctx->swap = 0;
  const qm_lineconv::DispatchEntry *row = FindDispatch(ctx->key);
  if (row == MNull) {
    ctx->lineRoutine = MNull;
    return QM_ERR_UNSUPPORTED;
  }
  ctx->lineRoutine = row->routine;
  ctx->swap = row->swap;
  return QM_OK;
}

MRESULT MdInitConvert(MDWord key, MdConvertContext **out) {
  if (out == MNull) return QM_ERR_BAD_ARG;
  *out = MNull;
  MdConvertContext *ctx = static_cast<MdConvertContext *>(MMemAlloc(MNull, sizeof(MdConvertContext)));
  if (ctx == MNull) return QM_ERR_NO_MEMORY;
  // Zeroing matters for the palette pointers, which MdSetPallette and MdUninitConvert hand to
  // MMemFree without a test, and for the routines, whose null value makes the convert calls do
  // nothing.
  memset(ctx, 0, sizeof *ctx);
  ctx->key = key;
  // The source format is in the upper half of the key and the destination in the lower. The top
  // bit is masked off for the depth only; the routine look-up gets the whole key.
  ctx->sourceBits = static_cast<MLong>(MdUtilsGetColorDepth((key & 0x7FFFFFFFu) >> 16));
  ctx->destinationBits = static_cast<MLong>(MdUtilsGetColorDepth(key & 0xFFFFu));
  const MRESULT res = _MdInitFunc(ctx);
  if (res != QM_OK) {
    MMemFree(MNull, ctx);
    return res;
  }
  *out = ctx;
  return QM_OK;
}

MVoid MdUninitConvert(MdConvertContext *ctx) {
  if (ctx == MNull) return;
  // The palettes go first because their pointers are stored in the context.
  MMemFree(MNull, ctx->sourcePalette);
  MMemFree(MNull, ctx->destinationPalette);
  MMemFree(MNull, ctx);
}

MVoid MdConvertLine(const MByte *src, MByte *dst, MLong width, MdConvertContext *ctx) {
  if (ctx == MNull || ctx->lineRoutine == MNull) return;
  ctx->lineRoutine(src, dst, width, ctx);
}

MVoid MdConvertLine_ICO(const MByte *src, const MByte *mask, MByte *dst, MLong width, MdConvertContext *ctx) {
  if (ctx == MNull || ctx->iconRoutine == MNull) return;
  ctx->iconRoutine(src, mask, dst, width, ctx);
}

MRESULT MdConvertRGB(const MByte *src, MByte *dst, MDWord sourceId, MDWord destinationId, MLong width) {
  MdConvertContext ctx;
  memset(&ctx, 0, sizeof ctx);
  // destinationId must fit in 16 bits, or it runs into the source half. This temporary context has
  // no palettes and zero depths, so it suits only routines that need neither.
  ctx.key = sourceId << 16 | destinationId;
  const MRESULT res = _MdInitFunc(&ctx);
  if (res == QM_OK) ctx.lineRoutine(src, dst, width, &ctx);
  return res;
}

MRESULT MdSetFillMode(MdConvertContext *ctx, MLong mode) {
  if (ctx == MNull || mode != 1 || ctx->key == 0) return QM_ERR_BAD_ARG;
  // If no masked routine exists, the routine chosen earlier stays in place.
  const qm_lineconv::MaskedEntry *row = FindMasked(ctx->key);
  if (row == MNull) return QM_ERR_UNSUPPORTED;
  ctx->lineRoutine = row->routine;
  return QM_OK;
}

MRESULT MdSetPallette(MdConvertContext *ctx, const MByte *sourcePalette, const MByte *destinationPalette) {
  if (ctx == MNull) return QM_ERR_BAD_ARG;
  // A null palette or a depth without a palette is skipped and still counts as success, so either
  // palette can be set alone.
  if (sourcePalette != MNull && IsPaletteDepth(ctx->sourceBits)) {
    const MDWord n = 1u << ctx->sourceBits;
    MMemFree(MNull, ctx->sourcePalette);
    // Each entry takes 4 bytes: 4-bit pixels give 16 entries and 64 bytes. If this fails, the
    // pointer is null and not the freed block.
    ctx->sourcePalette = static_cast<MByte *>(MMemAlloc(MNull, n * 4));
    if (ctx->sourcePalette == MNull) return QM_ERR_NO_MEMORY;
    ApplySourcePalette(ctx, sourcePalette, ctx->sourcePalette, n);
  }
  if (destinationPalette != MNull && IsPaletteDepth(ctx->destinationBits)) {
    const MDWord bytes = 4u << ctx->destinationBits;
    // The old palette is freed before the new one is read, so a pointer from MdGetPalette must not
    // be passed back in.
    MMemFree(MNull, ctx->destinationPalette);
    ctx->destinationPalette = static_cast<MByte *>(MMemAlloc(MNull, bytes));
    if (ctx->destinationPalette == MNull) return QM_ERR_NO_MEMORY;
    memcpy(ctx->destinationPalette, destinationPalette, bytes);
  }
  return QM_OK;
}

// The context keeps ownership of the palette, which is null if none was set and is valid until the
// next change of it or MdUninitConvert.
MRESULT MdGetPalette(MdConvertContext *ctx, MByte **palette, MDWord *second) {
  if (ctx == MNull || palette == MNull || second == MNull) return QM_ERR_BAD_ARG;
  *palette = ctx->destinationPalette;
  *second = ctx->spare;
  return QM_OK;
}

MVoid MdSetTransColor(MdConvertContext *ctx, MDWord value) {
  if (ctx != MNull) ctx->transColor = static_cast<MByte>(value & 0xFF);
}

MVoid MdSetbTransColorGif(MdConvertContext *ctx, MDWord on) {
  if (ctx == MNull) return;
  ctx->gifTransparency = on;
  // Switching off leaves alpha as it was, since the PNG switch may have set it too.
  if (on != 0) ctx->alpha = on;
}

MVoid MdSetbTransColorPng(MdConvertContext *ctx, MDWord on) {
  if (ctx == MNull) return;
  ctx->pngTransparency = on;
  if (on != 0) ctx->alpha = on;
}

MVoid MdSetbSupportTransparency(MdConvertContext *ctx, MDWord on) {
  if (ctx != MNull) ctx->supportTransparency = on;
}

MVoid MdSetdwTransColorGif(MdConvertContext *ctx, MDWord index) {
  if (ctx != MNull) ctx->gifTransIndex = index;
}

MVoid MdSetbICOTransColor(MdConvertContext *ctx, MDWord on) {
  if (ctx == MNull) return;
  ctx->icoTransparency = on;
  // The look-up runs whether on is zero or not. Until it finds a routine, MdConvertLine_ICO writes
  // nothing.
  const qm_lineconv::IconEntry *row = FindIcon(ctx->key);
  if (row != MNull) ctx->iconRoutine = row->routine;
}
