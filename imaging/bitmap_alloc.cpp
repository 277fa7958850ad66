// Bitmap allocation and release: the pitch, row and plane rules of every
// pixel format a bitmap may hold, sizes computed in 64 bits.
#include <stdint.h>

#include "qmbitmap.h"
#include "qmmem.h"

namespace {

enum class Layout : MByte {
  kPacked,  // one plane, rows padded to 4 bytes, lHeight rows
  kGrey,    // one plane, rows and columns rounded up to 16
  kPlanar,  // luma plus two chroma planes of their own
  kVuPairs, // luma plus one plane of interleaved V,U (chroma halved both ways)
};

struct AllocRule {
  MDWord code;
  Layout layout;
  MByte bits;   // kPacked: bits per pixel
  MByte hDiv;   // chroma planes: columns per chroma sample
  MByte vDiv;   // chroma planes: rows per chroma row
};

const AllocRule kRules[] = {
    {0x15000454u, Layout::kPacked, 16, 1, 1}, {0x15001454u, Layout::kPacked, 16, 1, 1},
    {0x16000777u, Layout::kPacked, 24, 1, 1}, {0x16001777u, Layout::kPacked, 24, 1, 1},
    {0x16000555u, Layout::kPacked, 24, 1, 1}, {0x16001555u, Layout::kPacked, 24, 1, 1},
    {0x17000777u, Layout::kPacked, 32, 1, 1}, {0x17001777u, Layout::kPacked, 32, 1, 1},
    {0x37000777u, Layout::kPacked, 32, 1, 1}, {0x37001777u, Layout::kPacked, 32, 1, 1},
    {0x37004777u, Layout::kPacked, 32, 1, 1}, {0x37005777u, Layout::kPacked, 32, 1, 1},
    {0x44000000u, Layout::kPacked, 8, 1, 1},
    {0x64000000u, Layout::kGrey, 8, 1, 1},    {0x64001000u, Layout::kGrey, 8, 1, 1},
    {0x50000811u, Layout::kPlanar, 8, 2, 2},  {0x50001811u, Layout::kPlanar, 8, 2, 2},
    {0x50000a11u, Layout::kPlanar, 8, 2, 2},
    {0x50000801u, Layout::kPlanar, 8, 1, 2},  {0x50001801u, Layout::kPlanar, 8, 1, 2},
    {0x50000810u, Layout::kPlanar, 8, 2, 1},  {0x50001810u, Layout::kPlanar, 8, 2, 1},
    {0x50000800u, Layout::kPlanar, 8, 1, 1},  {0x50001800u, Layout::kPlanar, 8, 1, 1},
    {0x50000830u, Layout::kPlanar, 8, 4, 1},  {0x50001830u, Layout::kPlanar, 8, 4, 1},
    {0x50000803u, Layout::kPlanar, 8, 1, 4},  {0x50001803u, Layout::kPlanar, 8, 1, 4},
    {0x70000002u, Layout::kVuPairs, 8, 2, 2},
};

const AllocRule *FindRule(MDWord code) {
  for (const AllocRule &rule : kRules)
    if (rule.code == code) return &rule;
  return MNull;
}

constexpr int64_t kMaxBlock = INT32_MAX;

int64_t RoundUp16(int64_t v) { return (v + 15) & ~int64_t{15}; }

// Pitches, rows and size of one allocation, before any field is written.
struct Plan {
  int64_t pitch[3];
  int64_t rows[3];
  int64_t size;
};

// Builds the plan from the rule and the caller's pitches; false when a pitch
// is below a row's bytes or the block would exceed 2^31 - 1 bytes.
bool MakePlan(const AllocRule &rule, const MBITMAP &bm, Plan *plan) {
  const int64_t w = bm.lWidth;
  const int64_t alignedW = RoundUp16(w);
  const int64_t alignedH = RoundUp16(bm.lHeight);
  *plan = Plan{};
  if (rule.layout == Layout::kPacked || rule.layout == Layout::kGrey) {
    const int64_t rowBytes = (w * rule.bits + 7) / 8;
    int64_t pitch = bm.lPitch[0];
    if (pitch == 0)
      pitch = rule.layout == Layout::kGrey ? alignedW : ((w * rule.bits + 31) >> 5) * 4;
    else if (pitch < rowBytes)
      return false;  // rows would be written past the block
    plan->pitch[0] = pitch;
    plan->rows[0] = rule.layout == Layout::kGrey ? alignedH : bm.lHeight;
  } else {
    // Bytes of one chroma row: samples (rounded up) times the bytes per sample.
    const int64_t chromaBytes = rule.layout == Layout::kVuPairs ? 2 * ((w + 1) / 2) : (w + rule.hDiv - 1) / rule.hDiv;
    if (bm.lPitch[0] != 0 && bm.lPitch[1] != 0 && bm.lPitch[2] != 0) {
      if (bm.lPitch[0] < w || bm.lPitch[1] < chromaBytes || bm.lPitch[2] < chromaBytes) return false;
      for (int i = 0; i < 3; ++i) plan->pitch[i] = bm.lPitch[i];
    } else {
      plan->pitch[0] = alignedW;
      plan->pitch[1] = plan->pitch[2] = rule.layout == Layout::kVuPairs ? alignedW : alignedW / rule.hDiv;
    }
    plan->rows[0] = alignedH;
    plan->rows[1] = alignedH / rule.vDiv;
    // The interleaved V,U plane is one plane: both chroma pitches describe it.
    plan->rows[2] = rule.layout == Layout::kVuPairs ? 0 : alignedH / rule.vDiv;
  }
  plan->size = 0;
  for (int i = 0; i < 3; ++i) {
    if (plan->pitch[i] > kMaxBlock) return false;
    plan->size += plan->pitch[i] * plan->rows[i];
  }
  return plan->size <= kMaxBlock;
}

}  // namespace

QM_EXTERN_C_BEGIN

QM_API MRESULT MdBitmapAlloc(MBITMAP *pBitmap) {
  if (pBitmap == MNull) return QM_ERR_BAD_ARG;
  if (pBitmap->lHeight < 1 || pBitmap->lWidth < 1) return QM_ERR_UNSUPPORTED;
  const AllocRule *rule = FindRule(pBitmap->dwPixelArrayFormat);
  if (rule == MNull) return QM_ERR_UNSUPPORTED;
  Plan plan;
  if (!MakePlan(*rule, *pBitmap, &plan)) return QM_ERR_UNSUPPORTED;

  for (int i = 0; i < 3; ++i) pBitmap->lPitch[i] = static_cast<MLong>(plan.pitch[i]);
  MByte *block = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(plan.size)));
  if (block == MNull) return QM_ERR_NO_MEMORY;  // the old block stays with its pixels
  if (pBitmap->pPlane[0] != MNull) MMemFree(MNull, pBitmap->pPlane[0]);
  MMemSet(block, 0, static_cast<MDWord>(plan.size));
  pBitmap->pPlane[0] = block;
  if (rule->layout == Layout::kVuPairs) {
    pBitmap->pPlane[2] = block + plan.pitch[0] * plan.rows[0];
    pBitmap->pPlane[1] = pBitmap->pPlane[2] + 1;
  } else if (rule->layout == Layout::kPlanar) {
    pBitmap->pPlane[1] = block + plan.pitch[0] * plan.rows[0];
    pBitmap->pPlane[2] = pBitmap->pPlane[1] + plan.pitch[1] * plan.rows[1];
  }
  return QM_OK;
}

QM_API MRESULT MdBitmapFree(MBITMAP *pBitmap) {
  if (pBitmap == MNull) return QM_ERR_BAD_ARG;
  if (pBitmap->pPlane[0] != MNull) MMemFree(MNull, pBitmap->pPlane[0]);
  *pBitmap = MBITMAP{};
  return QM_OK;
}

QM_EXTERN_C_END
