// Zoom mode of the JPEG decoder's handle. The zoom region's source rows are
// decoded band by band at the chosen reduction into a block of the decoder's
// native format, and one image converter over the whole decoded picture
// resamples and converts each band into the caller's planes, so every band
// gives the pixels one whole-region call gives. Rows the next band or the
// next region below needs again stay in the block or in the row cache.
// Factors and products are 64-bit (16.16 factors of sides above 32767
// pixels overflow 32 bits).
#include "imaging/codec_zoom.h"

#include <stdint.h>
#include <string.h>

#include "converter/pp_window.h"
#include "imaging/pixel_format.h"
#include "qmbitmap.h"
#include "qmmem.h"
#include "qmpp.h"

namespace {

constexpr MLong kBandBudget = 131072;  // source bytes a band may need
constexpr MDWord kNearest = 1, kBilinear = 2, kChooseSampling = 8;

struct Block {
  MByte *planes[3];
  MLong pitches[3];
  MLong width, rows;
  MDWord format;
};

// Decoded rows kept for the next call: rows [rect.top, rect.bottom) of the
// columns [rect.left, rect.right) at scale 1 << shift.
struct RowCache {
  MDWord valid;
  MLong shift;
  MRECT rect;
  Block block;
};

struct ZoomState {
  MRECT zoom, prevZoom;  // output pixels
  MLong outW, outH;      // the whole picture at output size (0: not set)
  MLong imgW, imgH;      // read when the output size is set
  MDWord target;         // colour ID of the caller's format (0: not set)
  MDWord source;         // colour ID of the decoder's native rows
  RowCache cache;
};

ZoomState *State(MCodecContext *ctx) {
  if (ctx->pZoomState == MNull) {
    ctx->pZoomState = MMemAlloc(MNull, sizeof(ZoomState));
    if (ctx->pZoomState != MNull) memset(ctx->pZoomState, 0, sizeof(ZoomState));
  }
  return static_cast<ZoomState *>(ctx->pZoomState);
}

MVoid FreeBlock(Block *b) {
  FreeBlockBuffer(b->planes);
  b->width = b->rows = 0;
}

MVoid DropCache(ZoomState *st) {
  FreeBlock(&st->cache.block);
  st->cache.valid = 0;
}

MRESULT SetRect(MCodecContext *ctx, MDWord id, const MRECT &r) {
  MLong v[4] = {r.left, r.top, r.right, r.bottom};
  return MOld_SetProp(ctx, id, v, 16);
}

MRESULT GetRect(MCodecContext *ctx, MRECT *r) {
  MLong v[4] = {0, 0, 0, 0};
  const MRESULT rc = MOld_GetProp(ctx, CODEC_PROP_REGION, v, 16);
  *r = MRECT{v[0], v[1], v[2], v[3]};
  return rc;
}

MRESULT SetSize(MCodecContext *ctx, MLong w, MLong h) {
  MLong v[2] = {w < 1 ? 1 : w, h < 1 ? 1 : h};
  return MOld_SetProp(ctx, CODEC_PROP_OUTPUT_SIZE, v, 8);
}

// Back to scale 1, so that the next region is read in image pixels.
MVoid ResetZoomScale(MCodecContext *ctx) {
  SetRect(ctx, CODEC_PROP_REGION, MRECT{0, 0, 16, 16});
  SetSize(ctx, 16, 16);
}

MLong CeilDiv(MLong v, MLong s) { return static_cast<MLong>((static_cast<MInt64>(v) + s - 1) / s); }
MLong Min(MLong a, MLong b) { return a < b ? a : b; }
MLong Max(MLong a, MLong b) { return a > b ? a : b; }

// Asks for a region of image pixels at scale s and reads back what the
// decoder delivers, in decoded pixels.
MRESULT RequestScaled(MCodecContext *ctx, const MRECT &image, MLong s, MRECT *delivered) {
  MRESULT rc = SetRect(ctx, CODEC_PROP_REGION, image);
  if (rc == QM_OK)
    rc = SetSize(ctx, CeilDiv(image.right, s) - image.left / s, CeilDiv(image.bottom, s) - image.top / s);
  if (rc == QM_OK) rc = GetRect(ctx, delivered);
  if (rc == QM_OK && (delivered->right <= delivered->left || delivered->bottom <= delivered->top)) rc = QM_ERR_FAILED;
  return rc;
}

bool IsPlainPlanarYuv(MDWord code) {
  switch (code & ~MPAF_COLORSPACE_MASK) {
    case 0x50000800u: case 0x50000801u: case 0x50000810u: case 0x50000811u:
    case 0x50000a00u: case 0x50000a01u: case 0x50000a10u: case 0x50000a11u:
      return true;
    default:
      return false;
  }
}

MRESULT ZoomSetProp(MCodecContext *ctx, MDWord id, MVoid *data, MDWord size, MBool *handled) {
  *handled = MFalse;
  if (id == CODEC_PROP_REGION) {
    ctx->bZoomMode = 0;
    return QM_OK;
  }
  *handled = MTrue;
  ZoomState *st = State(ctx);
  if (st == MNull) return QM_ERR_NO_MEMORY;
  switch (id) {
    case CODEC_PROP_ZOOM_REGION: {
      if (size != 16) return QM_ERR_BAD_ARG;
      MRECT r;
      memcpy(&r, data, 16);
      st->prevZoom = st->zoom;
      st->zoom = r;
      // Cached rows belong to the previous region's columns.
      if (r.left != st->prevZoom.left || r.right != st->prevZoom.right) DropCache(st);
      ctx->bZoomMode = 1;
      return QM_OK;
    }
    case CODEC_PROP_OUTPUT_SIZE: {
      if (size != 8) return QM_ERR_BAD_ARG;
      MLong wh[2];
      memcpy(wh, data, 8);
      // Both sides divide later.
      if (wh[0] < 1 || wh[1] < 1) return QM_ERR_BAD_ARG;
      MLong img[2] = {0, 0};
      const MRESULT rc = MOld_GetProp(ctx, CODEC_PROP_IMAGE_SIZE, img, 8);
      if (rc != QM_OK) return rc;
      if (wh[0] != st->outW || wh[1] != st->outH) DropCache(st);
      st->outW = wh[0];
      st->outH = wh[1];
      st->imgW = img[0];
      st->imgH = img[1];
      return QM_OK;
    }
    case CODEC_PROP_OUTPUT_FORMAT: {
      if (size < 4) return QM_ERR_BAD_ARG;
      MDWord wanted;
      memcpy(&wanted, data, 4);
      st->target = MdUtilsOldColorID2New(wanted);
      MDWord native = ctx->dwCodecFormat;
      st->source = MdUtilsOldColorID2New(native);
      if (ctx->bColorSpaceSet != 0 && MPAF_FAMILY(st->source) == MPAF_FAMILY_YUV)
        st->source = (st->source & ~MPAF_COLORSPACE_MASK) | ctx->dwColorSpaceBits;
      // The component keeps its native rows; the converter does the rest.
      return MOld_SetProp(ctx, CODEC_PROP_OUTPUT_FORMAT, &native, 4);
    }
    default:
      *handled = MFalse;
      return QM_OK;
  }
}

// What one call works with.
struct Plan {
  MRECT z;            // zoom region, output pixels
  MLong outW, outH;   // output picture
  MLong imgW, imgH;   // image
  MRECT source;       // the image pixels the region needs
  MLong shift, s;     // the reduction
  MLong decW, decH;   // the decoded picture: ceil(image / s), what the decoder delivers
  MSIZE decodedPart;  // the decoded size of the source part
  MDWord native;      // PixelArrayFormat of the decoder's rows
  ZoomBlockLayout layout;
  MLong band;         // output rows per band
};

MRESULT MakePlan(MCodecContext *ctx, ZoomState *st, Plan *p) {
  p->z = st->zoom;
  p->outW = st->outW;
  p->outH = st->outH;
  p->imgW = st->imgW;
  p->imgH = st->imgH;
  if (p->imgW < 1 || p->imgH < 1) return QM_ERR_STATE;
  const MInt64 fx = (static_cast<MInt64>(p->imgW) << 16) / p->outW, fy = (static_cast<MInt64>(p->imgH) << 16) / p->outH;
  const MRECT &z = p->z;
  MInt64 left = (z.left * fx) >> 16, top = (z.top * fy) >> 16;
  MInt64 right = (z.right * fx + 0x8000) >> 16, bottom = (z.bottom * fy + 0x8000) >> 16;
  if (right > p->imgW) right = p->imgW;
  if (bottom > p->imgH) bottom = p->imgH;
  if (right <= left || bottom <= top) return QM_ERR_BAD_ARG;
  p->source = MRECT{static_cast<MLong>(left), static_cast<MLong>(top), static_cast<MLong>(right), static_cast<MLong>(bottom)};
  // The reduction follows the whole picture's sizes, so that every region of
  // one output size decodes at the same scale (a region's rounded sizes can
  // fall on either side of a step and its pixels would differ from the
  // whole picture's).
  MSIZE whole;
  GetDecodeScaleSize(MSIZE{p->imgW, p->imgH}, MSIZE{p->imgW, p->imgH}, MSIZE{p->outW, p->outH}, &whole, &p->shift);
  p->s = 1 << p->shift;
  p->decodedPart = MSIZE{CeilDiv(p->source.right - p->source.left, p->s), CeilDiv(p->source.bottom - p->source.top, p->s)};
  p->decW = CeilDiv(p->imgW, p->s);
  p->decH = CeilDiv(p->imgH, p->s);
  p->native = ctx->dwCodecFormat;
  if (!ZoomBlockLayoutOf(p->native, &p->layout)) return QM_ERR_UNSUPPORTED;
  // Band height: the largest of 16, 8, 4, 2, 1 rows whose source fits the budget.
  const ZoomBlockLayout &l = p->layout;
  const MInt64 k = l.planes == 1 ? 2 : l.hShift == l.vShift ? (6 >> l.hShift) : 4;
  const MInt64 ry = (static_cast<MInt64>(p->decH) << 16) / p->outH;
  MLong band = 16;
  while (band > 1 && ((band * ry) >> 16) * p->decodedPart.cx * l.bytes0 * k / 2 > kBandBudget) band /= 2;
  p->band = Min(band, z.bottom - z.top);
  return QM_OK;
}

// The straight road: an MCU-aligned source in the caller's own format at the
// decoded picture's size goes from the decoder into the caller's planes.
bool DecodeStraight(MCodecContext *ctx, const Plan &p, MByte *planes[3], MLong pitches[3]) {
  MDWord hf = 1, vf = 1;
  MdUtilsFormatOldColorID(p.native, &hf, &vf, MNull, MNull);
  const MLong mw = 8 * static_cast<MLong>(hf), mh = 8 * static_cast<MLong>(vf);
  const MRECT &r = p.source;
  if (r.left % mw != 0 || r.right % mw != 0 || r.top % mh != 0 || r.bottom % mh != 0) return false;
  if (p.outW != p.decW || p.outH != p.decH) return false;
  ResetZoomScale(ctx);
  MRECT got;
  MRESULT rc = SetRect(ctx, CODEC_PROP_REGION, r);
  if (rc == QM_OK) rc = GetRect(ctx, &got);
  MRECT delivered;
  if (rc == QM_OK) rc = RequestScaled(ctx, got, p.s, &delivered);
  // The caller's planes hold the zoom region and nothing more.
  if (rc != QM_OK || memcmp(&delivered, &p.z, sizeof(MRECT)) != 0) return false;
  MLong first = 0, count = p.z.bottom - p.z.top;
  return MOld_DecodeScanlines(ctx, planes, pitches, &first, &count) == QM_OK;
}

// The block's plane pointers at decoded row `row` (a multiple of the
// vertical chroma factor) relative to its first row.
MVoid RowPlanes(const Block &b, const ZoomBlockLayout &l, MLong row, MByte *out[3]) {
  for (int i = 0; i < 3; ++i) {
    out[i] = b.planes[i];
    if (out[i] != MNull) out[i] += static_cast<intptr_t>(i == 0 ? row : row >> l.vShift) * b.pitches[i];
  }
}

// Copies `rows` decoded rows from block a (from row fa) to block b (to row
// fb), every plane; the rows may overlap.
MVoid MoveRows(const Block &a, MLong fa, const Block &b, MLong fb, MLong rows, const ZoomBlockLayout &l) {
  MByte *from[3], *to[3];
  RowPlanes(a, l, fa, from);
  RowPlanes(b, l, fb, to);
  for (int i = 0; i < 3 && from[i] != MNull && to[i] != MNull; ++i) {
    const MLong n = i == 0 ? rows : CeilDiv(rows, 1 << l.vShift);
    const MLong bytes = Min(a.pitches[i], b.pitches[i]);
    for (MLong y = 0; y < n; ++y)
      memmove(to[i] + static_cast<intptr_t>(y) * b.pitches[i], from[i] + static_cast<intptr_t>(y) * a.pitches[i],
              static_cast<size_t>(bytes));
  }
}

MRESULT MakeBlock(Block *b, MLong width, MLong rows, MDWord format) {
  memset(b->planes, 0, sizeof(b->planes));
  MSIZE size = {width, rows};
  b->width = width;
  b->format = format;
  return AllocBlockBuffer(&size, MNull, &b->rows, b->planes, b->pitches, format);
}

// The rows of the decoded picture a band holds: [top, bottom) at block row 0.
struct Held {
  MLong top, bottom;
};

struct Road {
  MCodecContext *ctx;
  ZoomState *st;
  const Plan &p;
  MPPHandle *pp;
  MRECT cols;    // decoded columns the block holds
  MLong margin;  // decoded pixels around each band (bilinear)
  MLong mcuRows; // decoded rows of one MCU row
  Block block;
  Held held;
};

// Decoded rows [top, bottom) output rows [y0, y1) need, with the margin.
MVoid RowsNeeded(const Road &r, MLong y0, MLong y1, MLong *top, MLong *bottom) {
  MRECT dst = {r.p.z.left, y0, r.p.z.right, y1}, src = {0, 0, 0, 0};
  MPPAlign(r.pp, &dst, &src);
  *top = Max(0, src.top - r.margin);
  *bottom = Min(r.p.decH, src.bottom + r.margin);
  if (*bottom <= *top) *bottom = Min(r.p.decH, *top + 1);
}

// Makes sure the block has room for `rows` rows, keeping what it holds.
MRESULT Reserve(Road *r, MLong rows) {
  if (rows <= r->block.rows) return QM_OK;
  Block bigger;
  MRESULT rc = MakeBlock(&bigger, r->block.width, (rows + 15) & ~15, r->block.format);
  if (rc != QM_OK) return rc;
  if (r->held.bottom > r->held.top) MoveRows(r->block, 0, bigger, 0, r->held.bottom - r->held.top, r->p.layout);
  FreeBlock(&r->block);
  r->block = bigger;
  return QM_OK;
}

// Decodes what the block lacks of rows [top, bottom).
MRESULT EnsureRows(Road *r, MLong top, MLong bottom) {
  Held &h = r->held;
  if (top >= h.top && bottom <= h.bottom && h.bottom > h.top) return QM_OK;
  const bool extend = h.bottom > h.top && top >= h.top && top <= h.bottom;
  MLong from = extend ? h.bottom : top;
  // The decoder mends the picture's partial last row only inside a region
  // of two rows or more: such a region always asks for two.
  if (bottom >= r->p.decH && bottom - from < 2) from = Max(0, bottom - 2);
  const MLong s = r->p.s;
  const MRECT want = {r->cols.left * s, from * s, Min(r->p.imgW, r->cols.right * s), Min(r->p.imgH, bottom * s)};
  MRECT got;
  MRESULT rc = SetRect(r->ctx, CODEC_PROP_REGION, want);
  if (rc == QM_OK) rc = GetRect(r->ctx, &got);
  if (rc != QM_OK) return rc;
  if (got.left != r->cols.left || got.right != r->cols.right || got.bottom < Min(bottom, r->p.decH) || got.top > from)
    return QM_ERR_FAILED;
  if (!extend || got.top < h.top) h.top = h.bottom = got.top;  // nothing held above the delivered rows
  const MLong at = got.top - h.top;
  // The decoder writes whole MCU rows.
  rc = Reserve(r, at + CeilDiv(got.bottom - got.top, r->mcuRows) * r->mcuRows);
  if (rc != QM_OK) return rc;
  MByte *planes[3];
  RowPlanes(r->block, r->p.layout, at, planes);
  MLong first = 0, count = got.bottom - got.top;
  rc = MOld_DecodeScanlines(r->ctx, planes, r->block.pitches, &first, &count);
  // Rows the component did not deliver would be resampled as they lie.
  if (rc == QM_OK && count != got.bottom - got.top) rc = QM_ERR_FAILED;
  if (rc != QM_OK) {
    h.top = h.bottom = 0;
    return rc;
  }
  h.bottom = got.bottom;
  return QM_OK;
}

// Keeps rows from `top` (rounded down to the chroma factor) at the block's
// first row and drops the rest above them.
MVoid KeepFrom(Road *r, MLong top) {
  Held &h = r->held;
  const MLong vf = 1 << r->p.layout.vShift;
  top = Max(h.top, top - top % vf);
  if (top >= h.bottom) {
    h.top = h.bottom = 0;
    return;
  }
  if (top > h.top) MoveRows(r->block, top - h.top, r->block, 0, h.bottom - top, r->p.layout);
  h.top = top;
}

// Copies the cached rows into the block when they are the first rows the
// region needs.
MVoid TakeCache(Road *r, MLong top) {
  RowCache &c = r->st->cache;
  const bool fits = c.valid != 0 && c.shift == r->p.shift && c.rect.left == r->cols.left &&
                    c.rect.right == r->cols.right && c.block.format == r->block.format && c.rect.top <= top &&
                    top < c.rect.bottom;
  if (fits && Reserve(r, c.rect.bottom - c.rect.top) == QM_OK) {
    MoveRows(c.block, 0, r->block, 0, c.rect.bottom - c.rect.top, r->p.layout);
    r->held = Held{c.rect.top, c.rect.bottom};
  }
  c.valid = 0;
}

// After the region: the rows the band below it needs, when the block holds them.
MVoid FillCache(Road *r, MLong nextTop) {
  ZoomState *st = r->st;
  const Held &h = r->held;
  const MLong vf = 1 << r->p.layout.vShift;
  MLong end = h.bottom;
  if (end < r->p.decH) end -= end % vf;
  const MLong top = Max(h.top, nextTop - nextTop % vf);
  if (top >= end) {
    DropCache(st);
    return;
  }
  const MLong rows = end - top;
  Block &cb = st->cache.block;
  if (cb.planes[0] == MNull || cb.width != r->block.width || cb.rows < rows || cb.format != r->block.format) {
    FreeBlock(&cb);
    if (MakeBlock(&cb, r->block.width, rows, r->block.format) != QM_OK) {
      DropCache(st);
      return;
    }
  }
  MoveRows(r->block, top - h.top, cb, 0, rows, r->p.layout);
  st->cache.valid = 1;
  st->cache.shift = r->p.shift;
  st->cache.rect = MRECT{r->cols.left, top, r->cols.right, end};
}

// The banded road through the image converter.
MRESULT DecodeBands(MCodecContext *ctx, ZoomState *st, const Plan &p, MByte *planes[3], MLong pitches[3]) {
  // Sampling: none at equal sizes; mode 8 picks by the area ratio; the
  // dithered 5-6-5 road samples nearest.
  MDWord mode = ctx->dwResampleMode;
  if (p.outW == p.decW && p.outH == p.decH) {
    mode = kNearest;
  } else if (mode == kChooseSampling) {
    mode = 10 * static_cast<MInt64>(p.outW) * p.outH < 8 * static_cast<MInt64>(p.decW) * p.decH ? kBilinear : kNearest;
    ctx->dwResampleMode = mode;
  }
  MLong dither = 0;
  if (ctx->dwDither != 0 && (st->target == 0x15000454u || st->target == 0x15001454u) && IsPlainPlanarYuv(st->source)) {
    mode = kNearest;
    dither = 1;
  }
  MDWord target = st->target;
  if (target == MPAF_RGB32_B8G8R8A8) {  // the converter sees B,G,R,spare and samples nearest
    target = MPAF_RGB32_B8G8R8;
    mode = kNearest;
  }
  MPPImageInfo dstInfo = {target, p.outW, p.outH, MNull}, srcInfo = {st->source, p.decW, p.decH, MNull};
  MPPParam param = {};
  param.lResample = static_cast<MLong>(mode);
  param.lBlockMode = 256;
  param.lDither = dither;
  MdPPWrapper *wrapper = MNull;
  MPPHandle *pp = MNull;
  MRESULT rc = MdPPWrapperCreateEx(MNull, &wrapper, &dstInfo, &srcInfo, &param, &pp);
  if (rc != QM_OK) return rc;
  Road r = {ctx, st, p, pp, {0, 0, 0, 0}, mode == kBilinear ? 2 : 0, 1, {}, {0, 0}};
  MLong mcu[2] = {8, 8};
  if (MOld_GetProp(ctx, CODEC_PROP_MCU_SIZE, mcu, 8) == QM_OK && mcu[1] > 0) r.mcuRows = Max(1, mcu[1] / p.s);

  // The decoded columns and rows of the whole region, aligned by the decoder.
  MLong top = 0, bottom = 0;
  MRECT whole = p.z, need = {0, 0, 0, 0};
  MPPAlign(pp, &whole, &need);
  RowsNeeded(r, p.z.top, p.z.bottom, &top, &bottom);
  const MLong s = p.s;
  const MRECT image = {Max(0, need.left - r.margin) * s, top * s, Min(p.imgW, Min(p.decW, need.right + r.margin) * s),
                       Min(p.imgH, bottom * s)};
  ResetZoomScale(ctx);
  MRECT aligned, delivered;
  rc = SetRect(ctx, CODEC_PROP_REGION, image);
  if (rc == QM_OK) rc = GetRect(ctx, &aligned);
  if (rc == QM_OK) rc = RequestScaled(ctx, aligned, s, &delivered);
  if (rc == QM_OK) {
    r.cols = MRECT{delivered.left, 0, delivered.right, 0};
    const MInt64 ry = (static_cast<MInt64>(p.decH) << 16) / p.outH;
    const MLong overlap = mode == kBilinear ? 4 : 0;
    const MLong rows = overlap + ((static_cast<MLong>((ry * p.band + 65535) >> 16) + 47) & ~15);
    rc = MakeBlock(&r.block, delivered.right - delivered.left, rows, p.native);
  }

  // Progress goes to the caller per band when there is more than one.
  MCodecProgress saved = {MNull, MNull};
  const bool ownProgress = rc == QM_OK && p.z.bottom - p.z.top > p.band &&
                           MOld_GetProp(ctx, CODEC_PROP_DEC_PROGRESS, &saved, sizeof saved) == QM_OK &&
                           saved.fnProgress != MNull;
  if (ownProgress) {
    MCodecProgress none = {MNull, MNull};
    MOld_SetProp(ctx, CODEC_PROP_DEC_PROGRESS, &none, sizeof none);
  }
  for (MLong y0 = p.z.top; rc == QM_OK && y0 < p.z.bottom; y0 += p.band) {
    const MLong y1 = Min(y0 + p.band, p.z.bottom);
    RowsNeeded(r, y0, y1, &top, &bottom);
    if (y0 == p.z.top) TakeCache(&r, top);
    rc = EnsureRows(&r, top, bottom);
    if (rc != QM_OK) break;
    // The block is the window of the decoded picture from (cols.left,
    // held.top); the caller's planes hold the region.
    const MRECT band = {p.z.left, y0, p.z.right, y1};
    rc = MPProcessWindow(pp, planes, &p.z, &band, pitches, r.block.planes, r.block.pitches, r.cols.left, r.held.top);
    if (rc == QM_OK && ownProgress) {
      const MLong percent = static_cast<MLong>((static_cast<MInt64>(y1 - p.z.top) * 100) / (p.z.bottom - p.z.top));
      rc = saved.fnProgress(percent, saved.pUser);
    }
    if (rc == QM_OK && y1 < p.z.bottom) {
      MLong nextTop = 0, nextBottom = 0;
      RowsNeeded(r, y1, Min(y1 + p.band, p.z.bottom), &nextTop, &nextBottom);
      KeepFrom(&r, nextTop);
    }
  }
  if (rc == QM_OK && p.z.bottom < p.outH) {
    MLong nextTop = 0, nextBottom = 0;
    RowsNeeded(r, p.z.bottom, Min(p.z.bottom + p.band, p.outH), &nextTop, &nextBottom);
    FillCache(&r, nextTop);
  } else if (rc != QM_OK) {
    DropCache(st);
  }
  if (ownProgress) MOld_SetProp(ctx, CODEC_PROP_DEC_PROGRESS, &saved, sizeof saved);
  FreeBlock(&r.block);
  MdPPWrapperDestroy(wrapper);
  return rc;
}

MRESULT DecodeRegion(MCodecContext *ctx, ZoomState *st, MByte *planes[3], MLong pitches[3]);

// A subsampled target whose region starts between two chroma samples: the
// region's chroma in the picture's grid takes one sample more than the
// caller's planes hold (ceil(w / h) by ceil(h / v)). The enclosing aligned
// region goes through a temporary and the caller receives its own share.
MRESULT DecodeUnaligned(MCodecContext *ctx, ZoomState *st, MDWord hf, MDWord vf, MDWord step, MByte *planes[3],
                        MLong pitches[3]) {
  const MRECT z = st->zoom;
  const MLong h = static_cast<MLong>(hf), v = static_cast<MLong>(vf);
  const MRECT wide = {z.left - z.left % h, z.top - z.top % v, z.right, z.bottom};
  MBITMAP temp = {};
  temp.dwPixelArrayFormat = st->target;
  temp.lWidth = wide.right - wide.left;
  temp.lHeight = wide.bottom - wide.top;
  MRESULT rc = MdBitmapAlloc(&temp);
  if (rc != QM_OK) return rc;
  st->zoom = wide;
  rc = DecodeRegion(ctx, st, temp.pPlane, temp.lPitch);
  st->zoom = z;
  if (rc == QM_OK) {
    const MLong dx = z.left - wide.left, dy = z.top - wide.top, w = z.right - z.left, n = z.bottom - z.top;
    for (MLong y = 0; y < n; ++y)
      memcpy(planes[0] + static_cast<intptr_t>(y) * pitches[0], temp.pPlane[0] + static_cast<intptr_t>(y + dy) * temp.lPitch[0] + dx,
             static_cast<size_t>(w));
    // Interleaved chroma: both samples from the lower of the two pointers.
    const int first = step == 2 && planes[2] < planes[1] ? 2 : 1;
    for (int i = first; i <= 2; i += step == 2 ? 3 : 1) {
      const int ti = step == 2 && temp.pPlane[2] < temp.pPlane[1] ? 2 : i;
      const MLong bytes = CeilDiv(w, h) * static_cast<MLong>(step), rows = CeilDiv(n, v);
      for (MLong y = 0; y < rows; ++y)
        memcpy(planes[i] + static_cast<intptr_t>(y) * pitches[i], temp.pPlane[ti] + static_cast<intptr_t>(y) * temp.lPitch[ti],
               static_cast<size_t>(bytes));
    }
  }
  MdBitmapFree(&temp);
  return rc;
}

MRESULT ZoomDecodeScanlines(MCodecContext *ctx, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  ZoomState *st = static_cast<ZoomState *>(ctx->pZoomState);
  if (st == MNull || planes == MNull || pitches == MNull || planes[0] == MNull || count == MNull) return QM_ERR_BAD_ARG;
  if (st->outW < 1 || st->outH < 1 || st->target == 0) return QM_ERR_BAD_ARG;
  const MRECT &z = st->zoom;
  if (z.left < 0 || z.top < 0 || z.right > st->outW || z.bottom > st->outH || z.right <= z.left || z.bottom <= z.top)
    return QM_ERR_BAD_ARG;
  MDWord hf = 1, vf = 1, planeCount = 1, step = 1;
  MdUtilsFormatColorIDEx(st->target, &hf, &vf, MNull, &planeCount, &step);
  MRESULT rc;
  if (planeCount == 3 && (z.left % static_cast<MLong>(hf) != 0 || z.top % static_cast<MLong>(vf) != 0))
    rc = DecodeUnaligned(ctx, st, hf, vf, step, planes, pitches);
  else
    rc = DecodeRegion(ctx, st, planes, pitches);
  if (first != MNull) *first = 0;
  *count = rc == QM_OK ? z.bottom - z.top : 0;
  return rc;
}

MRESULT DecodeRegion(MCodecContext *ctx, ZoomState *st, MByte *planes[3], MLong pitches[3]) {
  Plan p;
  MRESULT rc = MakePlan(ctx, st, &p);
  const MDWord savedMode = ctx->dwResampleMode;
  if (rc == QM_OK) {
    const bool straight = st->target == st->source && DecodeStraight(ctx, p, planes, pitches);
    if (!straight) rc = DecodeBands(ctx, st, p, planes, pitches);
  }
  ResetZoomScale(ctx);
  ctx->dwResampleMode = savedMode;
  return rc;
}

MVoid ZoomRelease(MCodecContext *ctx) {
  ZoomState *st = static_cast<ZoomState *>(ctx->pZoomState);
  if (st != MNull) DropCache(st);
  MMemFree(MNull, st);
  ctx->pZoomState = MNull;
}

const MCodecZoomHooks kJpegZoomHooks = {ZoomSetProp, ZoomDecodeScanlines, ZoomRelease};

}  // namespace

MRESULT CodecZoomDecodeInto(MCodecContext *ctx, MLong outW, MLong outH, const MRECT *region, MByte *out,
                            MLong outPitch) {
  if (ctx->pZoomHooks != &kJpegZoomHooks) return QM_ERR_UNSUPPORTED;
  ZoomState *st = State(ctx);
  if (st == MNull) return QM_ERR_NO_MEMORY;
  // The handle's zoom settings as they were, the cache apart (it belongs to
  // the handle's own regions).
  ZoomState saved = *st;
  const MDWord savedMode = ctx->bZoomMode;
  const MDWord wantedOld = ctx->dwWantedFormat;
  memset(&st->cache, 0, sizeof(st->cache));
  st->target = MdUtilsOldColorID2New(wantedOld);
  st->source = MdUtilsOldColorID2New(ctx->dwCodecFormat);
  if (ctx->bColorSpaceSet != 0 && MPAF_FAMILY(st->source) == MPAF_FAMILY_YUV)
    st->source = (st->source & ~MPAF_COLORSPACE_MASK) | ctx->dwColorSpaceBits;
  if (savedMode != 0 && saved.target != 0) st->target = saved.target;
  MLong img[2] = {0, 0};
  MOld_GetProp(ctx, CODEC_PROP_IMAGE_SIZE, img, 8);
  st->imgW = img[0];
  st->imgH = img[1];
  st->outW = outW;
  st->outH = outH;
  st->zoom = *region;
  if (ctx->dwWantedFormat != ctx->dwCodecFormat) {
    MDWord native = ctx->dwCodecFormat;
    MOld_SetProp(ctx, CODEC_PROP_OUTPUT_FORMAT, &native, 4);
  }
  MByte *planes[3] = {out, MNull, MNull};
  MLong pitches[3] = {outPitch, 0, 0};
  MLong first = 0, count = 0;
  const MRESULT rc = ZoomDecodeScanlines(ctx, planes, pitches, &first, &count);
  DropCache(st);
  *st = saved;
  ctx->bZoomMode = savedMode;
  if (savedMode == 0 && wantedOld != ctx->dwWantedFormat) {
    MDWord old = wantedOld;
    MOld_SetProp(ctx, CODEC_PROP_OUTPUT_FORMAT, &old, 4);
  }
  return rc;
}

MVoid CodecAttachZoom(MCodecContext *ctx) {
  if (ctx != MNull && ctx->dwCompID == QMCM_COMPONENT_JPEG_DECODER) ctx->pZoomHooks = &kJpegZoomHooks;
}
