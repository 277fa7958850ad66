// The stepwise load: a JPEG decoded into a bitmap 16 rows per call, through
// a half-way bitmap for large reductions (copied or resampled into the
// target only once every row is there), or in the decoder's native YUV
// bands converted into 16-bit 5-6-5 with dithering, the chroma optionally
// adjusted by the luma first.
#include <string.h>

#include "imaging/pixel_format.h"
#include "qmbitmap.h"
#include "qmcodec.h"
#include "qmimgfile.h"
#include "qmmem.h"

namespace {

// Tied to the step count in Start, which rounds up with + 15 and >> 4; a different band height
// needs that changed too.
constexpr MLong kBandRows = 16;
// One entry for each value a luma byte can have, so the lookup in AdjustChroma needs no range
// check.
constexpr MDWord kTableEntries = 256;

// The state behind the load handle. Start allocates it and settles where rows go, each Step
// advances rowsDone, and either a failing step or MdBitmapLoadEnd releases it. It owns the
// decoder, intermediate, band and tableBlock.
struct StepLoad {
  hQMCM mgr;
  // The caller's bitmap, never freed here; it must stay valid until the load has ended.
  MBITMAP *target;
  MBITMAP *intermediate;
  // Where the rows go: an alias of intermediate or target, so Release does not free it.
  MBITMAP *current;
  MHandle decoder;
  MLong imageW, imageH;
  MDWord resample;
  MDWord copyMode;
  // Non-null selects the band road in Step; null means the decoder writes straight into current.
  MBITMAP *band;
  MDWord hf, vf;
  // Rows finished from the top, which is also the next row to decode. MdBitmapLoadEnd compares it
  // with the height of current to tell a complete picture.
  MLong rowsDone;
  MLong *tableBlock;
  // Points into tableBlock, or is null for a table the caller did not give; index 0 serves plane
  // 1, index 1 plane 2.
  const MLong *table[2];
};

bool Is565(MDWord f) { return f == MPAF_RGB16_R5G6B5 || f == MPAF_RGB16_B5G6R5; }

bool IsPlanarYuv(MDWord f) {
  // The color-space bits are masked off, so a format matches whichever color space it carries.
  switch (f & ~MPAF_COLORSPACE_MASK) {
    case 0x50000800u: case 0x50000801u: case 0x50000810u: case 0x50000811u: return true;
    default: return false;
  }
}

// Null stands for a failure of either allocation, with nothing left behind; Start reports it as
// QM_ERR_NO_MEMORY.
MBITMAP *NewBitmap(MDWord format, MLong w, MLong h) {
  MBITMAP *bm = static_cast<MBITMAP *>(MMemAlloc(MNull, sizeof(MBITMAP)));
  if (bm == MNull) return MNull;
  memset(bm, 0, sizeof(*bm));
  bm->dwPixelArrayFormat = format;
  bm->lWidth = w;
  bm->lHeight = h;
  if (MdBitmapAlloc(bm) != QM_OK) {
    MMemFree(MNull, bm);
    return MNull;
  }
  return bm;
}

MVoid DeleteBitmap(MBITMAP *bm) {
  if (bm == MNull) return;
  // The planes go first, as they are reached through the structure freed next.
  MdBitmapFree(bm);
  MMemFree(MNull, bm);
}

// Copies the rows of every plane at the smaller row length of the two.
MVoid CopyPlanes(const MBITMAP *src, MBITMAP *dst) {
  MDWord hf = 1, vf = 1, planes = 1;
  MdUtilsFormatColorID(dst->dwPixelArrayFormat, &hf, &vf, MNull, &planes);
  for (MDWord p = 0; p < 3; ++p) {
    if (src->pPlane[p] == MNull || dst->pPlane[p] == MNull) continue;
    if (p > 0 && src->pPlane[p] == src->pPlane[p - 1] + 1) continue;  // interleaved chroma: one plane
    const MLong rows = p == 0 ? dst->lHeight : dst->lHeight / static_cast<MLong>(vf);
    // Whole pitches may differ between the two bitmaps, so the smaller one keeps both the read and
    // the write inside their rows.
    const MLong bytes = src->lPitch[p] < dst->lPitch[p] ? src->lPitch[p] : dst->lPitch[p];
    for (MLong y = 0; y < rows; ++y)
      memcpy(dst->pPlane[p] + static_cast<MInt64>(y) * dst->lPitch[p], src->pPlane[p] + static_cast<MInt64>(y) * src->lPitch[p],
             static_cast<size_t>(bytes));
  }
}

// Also called by Start on a half-built load, which works because the structure is zeroed first:
// what was not created yet is null.
MVoid Release(StepLoad *s) {
  if (s->decoder != MNull) MCodec_Destroy(s->decoder);
  DeleteBitmap(s->intermediate);
  DeleteBitmap(s->band);
  MMemFree(MNull, s->tableBlock);
  MMemFree(MNull, s);
}

MRESULT SetProp4(MHandle dec, MDWord id, MDWord value) { return MCodec_SetProp(dec, id, &value, 4); }

MRESULT Start(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *target, MLong maxScale, MDWord resample,
              MHandle *out, MLong *steps, bool halfway, bool copyMode, MDWord bandOption, const MLong *t1,
              const MLong *t2) {
  // Cleared before any check, so a failed start leaves a null handle, which MdBitmapLoadEnd
  // accepts and ignores.
  if (out != MNull) *out = MNull;
  if (mgr == MNull || stream == MNull || target == MNull || out == MNull || resample > 2) return QM_ERR_BAD_ARG;
  if (maxScale != 1 && maxScale != 2 && maxScale != 4 && maxScale != 8) return QM_ERR_BAD_ARG;
  if (fileType != FILETYPE_JPEG) return QM_ERR_UNSUPPORTED;
  // A target without area divides below and is never decoded into.
  if (target->lWidth < 1 || target->lHeight < 1 || target->pPlane[0] == MNull) return QM_ERR_BAD_ARG;
  StepLoad *s = static_cast<StepLoad *>(MMemAlloc(MNull, sizeof(StepLoad)));
  if (s == MNull) return QM_ERR_NO_MEMORY;
  memset(s, 0, sizeof(*s));
  s->mgr = mgr;
  s->target = target;
  s->resample = resample;
  MStreamSeek(stream, STREAM_BEGIN, 0);
  MRESULT rc = MCodec_DecodeCreate(mgr, stream, 0, &s->decoder);
  if (rc == QM_OK && s->decoder == MNull) rc = QM_ERR_UNSUPPORTED;
  MLong size[2] = {0, 0};
  if (rc == QM_OK) rc = MCodec_GetProp(s->decoder, CODEC_PROP_IMAGE_SIZE, size, 8);
  s->imageW = size[0];
  s->imageH = size[1];
  MDWord nativeOld = 0;
  if (rc == QM_OK) rc = MCodec_GetProp(s->decoder, CODEC_PROP_NATIVE_FORMAT, &nativeOld, 4);
  MDWord native = 0, bpp = 0, planes = 0;
  if (rc == QM_OK) native = MdUtilsFormatOldColorID(nativeOld, &s->hf, &s->vf, &bpp, &planes);
  // The color space is set to 0 on the decoder and removed from native together, so the band
  // bitmap is described the way the decoder fills it.
  if (rc == QM_OK && MPAF_FAMILY(native) == MPAF_FAMILY_YUV) {
    rc = SetProp4(s->decoder, CODEC_PROP_COLOR_SPACE, 0);
    native &= ~MPAF_COLORSPACE_MASK;
  }
  if (rc == QM_OK) {
    // Halves the reduction until both sides still reach the target. A 4000 x 3000 image for a 600
    // x 400 target with a limit of 8: 4000 / 8 is 500, too narrow, so d becomes 4, giving 1000 x
    // 750.
    MLong d = maxScale;
    while (d > 1 && !(s->imageH / d >= target->lHeight && s->imageW / d >= target->lWidth)) d >>= 1;
    // Sides are rounded up to multiples of 16 before the division. For 4000 x 3000 and d = 4 that
    // gives 1000 x 752, as 3000 becomes 3008.
    const MLong w = ((s->imageW + 15) & ~15) / d, h = ((s->imageH + 15) & ~15) / d;
    // Used when at least another halving would remain. With 1000 x 752 and a target of 300 x 200,
    // the intermediate is the mean of the two sizes, 650 x 476; the rest of the reduction is left
    // to MdBitmapLoadEnd.
    if (halfway && resample == 2 && w / 2 >= target->lWidth && h / 2 >= target->lHeight) {
      s->intermediate = NewBitmap(target->dwPixelArrayFormat, (w + target->lWidth) / 2, (h + target->lHeight) / 2);
      if (s->intermediate == MNull) rc = QM_ERR_NO_MEMORY;
    } else if (copyMode) {
      // Same size as the target, so the target stays unchanged until every row has been decoded.
      s->intermediate = NewBitmap(target->dwPixelArrayFormat, target->lWidth, target->lHeight);
      if (s->intermediate == MNull) rc = QM_ERR_NO_MEMORY;
    }
  }
  s->copyMode = copyMode ? 1 : 0;
  s->current = s->intermediate != MNull ? s->intermediate : target;
  // Without all three conditions the band option has no effect and the decoder converts to the
  // target's format itself.
  if (rc == QM_OK && bandOption != 0 && MPAF_FAMILY(native) == MPAF_FAMILY_YUV && Is565(target->dwPixelArrayFormat)) {
    s->band = NewBitmap(native, s->current->lWidth, kBandRows);
    if (s->band == MNull) rc = QM_ERR_NO_MEMORY;
  }
  if (rc == QM_OK) {
    // Covers the full height for now; each Step narrows the region to its own rows.
    MLong region[4] = {0, 0, s->current->lWidth, s->current->lHeight};
    rc = MCodec_SetProp(s->decoder, CODEC_PROP_ZOOM_REGION, region, 16);
  }
  if (rc == QM_OK) {
    MLong wh[2] = {s->current->lWidth, s->current->lHeight};
    rc = MCodec_SetProp(s->decoder, CODEC_PROP_OUTPUT_SIZE, wh, 8);
  }
  if (rc == QM_OK) rc = SetProp4(s->decoder, CODEC_PROP_RESAMPLE_MODE, resample);
  if (rc == QM_OK)
    rc = SetProp4(s->decoder, CODEC_PROP_OUTPUT_FORMAT,
                  s->band != MNull ? nativeOld : MdUtilsNewColorID2Old(target->dwPixelArrayFormat));
  // The tables are applied to YUV bands, so without a band they are ignored. They are copied, so
  // the caller need not keep its arrays after the start.
  if (rc == QM_OK && s->band != MNull && (t1 != MNull || t2 != MNull)) {
    s->tableBlock = static_cast<MLong *>(MMemAlloc(MNull, 2 * kTableEntries * sizeof(MLong)));
    if (s->tableBlock == MNull) {
      rc = QM_ERR_NO_MEMORY;
    } else {
      memset(s->tableBlock, 0, 2 * kTableEntries * sizeof(MLong));
      if (t1 != MNull) memcpy(s->tableBlock, t1, kTableEntries * sizeof(MLong));
      if (t2 != MNull) memcpy(s->tableBlock + kTableEntries, t2, kTableEntries * sizeof(MLong));
      s->table[0] = t1 != MNull ? s->tableBlock : MNull;
      s->table[1] = t2 != MNull ? s->tableBlock + kTableEntries : MNull;
    }
  }
  if (rc != QM_OK) {
    Release(s);
    return rc;
  }
  // Rounded up: 100 rows give 115 >> 4, so 7 steps, the last with 4 rows.
  if (steps != MNull) *steps = (s->current->lHeight + 15) >> 4;
  *out = s;
  return QM_OK;
}

MVoid AdjustChroma(StepLoad *s, MLong rows) {
  MBITMAP *b = s->band;
  if (!IsPlanarYuv(b->dwPixelArrayFormat)) return;
  const MLong hf = static_cast<MLong>(s->hf), vf = static_cast<MLong>(s->vf);
  for (int t = 0; t < 2; ++t) {
    if (s->table[t] == MNull) continue;
    // Counts chroma rows; a last one covering only part of its luma rows is included. With 5 rows
    // and a factor of 2, r takes 0, 1 and 2.
    for (MLong r = 0; r * vf < rows; ++r) {
      MByte *chroma = b->pPlane[1 + t] + static_cast<MInt64>(r) * b->lPitch[1 + t];
      const MByte *luma = b->pPlane[0] + static_cast<MInt64>(r * vf) * b->lPitch[0];
      for (MLong i = 0; i < b->lWidth / hf; ++i) {
        // The offset is picked by the top left luma sample of the block that shares this chroma
        // sample. The sum is clamped because it can leave the byte range: 250 + 10 is stored as
        // 255, 3 - 8 as 0.
        const MLong v = chroma[i] + s->table[t][luma[i * hf]];
        chroma[i] = static_cast<MByte>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
}

MRESULT Step(StepLoad *s) {
  MBITMAP *cur = s->current;
  const MLong n = cur->lHeight - s->rowsDone < kBandRows ? cur->lHeight - s->rowsDone : kBandRows;
  // A step after the last row does nothing and succeeds, so too many calls do no harm.
  if (n < 1) return QM_OK;
  MLong region[4] = {0, s->rowsDone, cur->lWidth, s->rowsDone + n};
  MRESULT rc = MCodec_SetProp(s->decoder, CODEC_PROP_ZOOM_REGION, region, 16);
  MLong first = s->rowsDone, count = n;
  if (rc == QM_OK && s->band == MNull) {
    MDWord hf = 1, vf = 1;
    MdUtilsFormatColorID(cur->dwPixelArrayFormat, &hf, &vf, MNull, MNull);
    MByte *planes[3];
    for (int p = 0; p < 3; ++p) {
      // Chroma planes advance by fewer rows: at row 32 with a vertical factor of 2, writing starts
      // at chroma row 16.
      const MLong row = p == 0 ? s->rowsDone : s->rowsDone / static_cast<MLong>(vf);
      planes[p] = cur->pPlane[p] != MNull ? cur->pPlane[p] + static_cast<MInt64>(row) * cur->lPitch[p] : MNull;
    }
    rc = MCodec_DecodeScanlines(s->decoder, planes, cur->lPitch, &first, &count);
  } else if (rc == QM_OK) {
    rc = MCodec_DecodeScanlines(s->decoder, s->band->pPlane, s->band->lPitch, &first, &count);
    // Must come before the conversion, which needs the corrected chroma and leaves no separate
    // luma to look up.
    if (rc == QM_OK) AdjustChroma(s, n);
    if (rc == QM_OK) {
      // Copies of the descriptions that share the pixels: the height is cut to this band, and dst
      // starts at the current row. Moving plane 0 is enough, since a band is made only for a
      // 16-bit 5-6-5 target.
      MBITMAP src = *s->band;
      src.lHeight = n;
      MBITMAP dst = *cur;
      dst.lHeight = n;
      dst.pPlane[0] = cur->pPlane[0] + static_cast<MInt64>(s->rowsDone) * cur->lPitch[0];
      rc = MdBitmapColorConvertEx(MNull, &src, &dst, 1);
    }
  }
  // Advances by the count the decoder reports, not by n, and only after success, so unfinished
  // rows are not taken as done.
  if (rc == QM_OK) s->rowsDone += count;
  return rc;
}

}  // namespace

QM_API MRESULT MdBitmapLoadStart(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pTarget, MLong lMaxScale,
                                 MDWord dwResample, MHandle *phLoad, MLong *plSteps) {
  // Asks for both kinds of intermediate bitmap and no band, so the target is written at the end of
  // the load.
  return Start(hMgr, hStream, dwFileType, pTarget, lMaxScale, dwResample, phLoad, plSteps, true, true, 0, MNull, MNull);
}

QM_API MRESULT MdBitmapLoadStartEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pTarget, MLong lMaxScale,
                                   MDWord dwResample, MHandle *phLoad, MLong *plSteps, MDWord dwBand) {
  // Neither kind of intermediate bitmap: rows go straight to the target, which therefore holds a
  // partial picture if the load stops early.
  return Start(hMgr, hStream, dwFileType, pTarget, lMaxScale, dwResample, phLoad, plSteps, false, false, dwBand, MNull,
               MNull);
}

QM_API MRESULT MdBitmapLoadStartExWithUVOffsetTable(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pTarget,
                                                    MLong lMaxScale, MDWord dwResample, MHandle *phLoad,
                                                    MLong *plSteps, MDWord dwBand, const MLong *pFirstTable,
                                                    const MLong *pSecondTable) {
  return Start(hMgr, hStream, dwFileType, pTarget, lMaxScale, dwResample, phLoad, plSteps, false, false, dwBand,
               pFirstTable, pSecondTable);
}

QM_API MRESULT MdBitmapLoadDoStep(MHandle hLoad) {
  StepLoad *s = static_cast<StepLoad *>(hLoad);
  if (s == MNull) return QM_ERR_BAD_ARG;
  const MRESULT rc = Step(s);
  // The handle is dead after a failure; the caller must drop it and not pass it to
  // MdBitmapLoadEnd.
  if (rc != QM_OK) Release(s);
  return rc;
}

QM_API MRESULT MdBitmapLoadEnd(MHandle hLoad) {
  StepLoad *s = static_cast<StepLoad *>(hLoad);
  if (s == MNull) return QM_OK;
  // A load ended early is just released: its incomplete intermediate never reaches the target.
  if (s->intermediate != MNull && s->rowsDone >= s->current->lHeight) {
    if (s->intermediate->lWidth != s->target->lWidth && s->intermediate->lHeight != s->target->lHeight)
      MdBitmapResample(MNull, s->intermediate, s->target);
    else
      CopyPlanes(s->intermediate, s->target);
  }
  Release(s);
  return QM_OK;
}
