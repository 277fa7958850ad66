// The RGB-side families' vector variants on AVX2: eight pixels per step.
//
// The YUV-to-RGB members gather the table words of eight samples at once
// (Y, Cb and Cr words of the handle's own table block, so every adjustment
// is in them) and do the index sums and shifts in 32-bit lanes; the clamp
// parts of the block hold clamp(index - offset, 0, max), which the lanes
// compute with a min and a max. The 32-bit nearest resize gathers whole
// pixels at the columns the lanes compute, with the generic kernel's clamps.
// Every variant gives its C member's bytes; the destination is walked
// through the same signed advances (contiguous rows store whole vectors,
// others lane by lane), row leftovers take the scalar sums.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include <string.h>

// clang (the fuzz build) spells the file-wide target its own way.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace rgb_avx2 {

using mpp::Advance;
using mpp::DstAdvance;

// Output kinds of the YUV-to-RGB rows.
enum Out { kBgr32, kBgr24, kR565 };

// The table words of eight samples computed in lanes (the context keeps the
// arithmetic the table block was built with), then the channel indexes.
struct Lanes {
  __m256i k[8];
  explicit Lanes(const MPPContext *ctx) {
    for (int i = 0; i < 8; ++i) k[i] = _mm256_set1_epi32((int)ctx->dwYuvLane[i]);
  }
  // Cb and Cr words of eight chroma samples.
  void Chroma(__m256i u, __m256i v, __m256i &tb, __m256i &tr) const {
    const __m256i low = _mm256_set1_epi32(0xffff);
    tb = _mm256_or_si256(
        _mm256_slli_epi32(_mm256_srai_epi32(_mm256_add_epi32(k[1], _mm256_mullo_epi32(u, k[2])), 12), 16),
        _mm256_and_si256(_mm256_srai_epi32(_mm256_mullo_epi32(u, k[3]), 16), low));
    tr = _mm256_or_si256(
        _mm256_slli_epi32(_mm256_srai_epi32(_mm256_add_epi32(k[4], _mm256_mullo_epi32(v, k[5])), 12), 16),
        _mm256_and_si256(
            _mm256_srai_epi32(_mm256_slli_epi32(_mm256_add_epi32(k[6], _mm256_mullo_epi32(v, k[7])), 4), 16), low));
  }
  // Channel indexes (red, green, blue) of eight luma samples and their chroma words.
  void Index(__m256i y, __m256i tb, __m256i tr, __m256i &R, __m256i &G, __m256i &B) const {
    const __m256i ty = _mm256_mullo_epi32(y, k[0]);
    R = _mm256_srai_epi32(_mm256_add_epi32(ty, tr), 20);
    B = _mm256_srai_epi32(_mm256_add_epi32(ty, tb), 20);
    G = _mm256_srai_epi32(_mm256_add_epi32(ty, _mm256_slli_epi32(_mm256_add_epi32(tb, tr), 16)), 20);
  }
};

static inline __m256i ClampLanes(__m256i v, int offset, int max) {
  return _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(v, _mm256_set1_epi32(offset)), _mm256_setzero_si256()),
                          _mm256_set1_epi32(max));
}

// The pixel words of eight samples: B | G << 8 | R << 16, or the 5-6-5 pixel.
template <Out kOut>
static inline __m256i WordsOf(const Lanes &l, __m256i y, __m256i tb, __m256i tr) {
  __m256i R, G, B;
  l.Index(y, tb, tr, R, G, B);
  if (kOut == kR565) {
    R = ClampLanes(_mm256_srai_epi32(R, 3), 64, 31);
    G = ClampLanes(_mm256_srai_epi32(G, 2), 288, 63);
    B = ClampLanes(_mm256_srai_epi32(B, 3), 64, 31);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(R, 11), _mm256_slli_epi32(G, 5)), B);
  }
  R = ClampLanes(R, 512, 255), G = ClampLanes(G, 512, 255), B = ClampLanes(B, 512, 255);
  return _mm256_or_si256(_mm256_or_si256(B, _mm256_slli_epi32(G, 8)), _mm256_slli_epi32(R, 16));
}

template <Out kOut>
static inline __m256i Words(const Lanes &l, __m256i y, __m256i u, __m256i v) {
  __m256i tb, tr;
  l.Chroma(u, v, tb, tr);
  return WordsOf<kOut>(l, y, tb, tr);
}

template <Out kOut>
static inline MDWord ScalarWord(const mpp::YuvTables &t, MByte Y, MByte U, MByte V) {
  MLong i[3];
  t.Index(Y, U, V, i);
  if (kOut == kR565) return t.Clamp5(i[0]) << 11 | t.Clamp6(i[1]) << 5 | t.Clamp5(i[2]);
  return (MDWord)t.Clamp8(i[2]) | (MDWord)t.Clamp8(i[1]) << 8 | (MDWord)t.Clamp8(i[0]) << 16;
}

template <Out kOut>
static inline void StoreWord(MByte *out, MDWord w) {
  if (kOut == kBgr32) {
    memcpy(out, &w, 4);
  } else if (kOut == kBgr24) {
    out[0] = (MByte)w, out[1] = (MByte)(w >> 8), out[2] = (MByte)(w >> 16);
  } else {
    out[0] = (MByte)w, out[1] = (MByte)(w >> 8);
  }
}

// Eight words to eight destination pixels `col` bytes apart.
template <Out kOut>
static inline void StoreWords(MByte *out, intptr_t col, __m256i w) {
  const int bytes = kOut == kBgr32 ? 4 : kOut == kBgr24 ? 3 : 2;
  if (col == bytes && kOut == kBgr32) {
    _mm256_storeu_si256((__m256i *)out, w);
    return;
  }
  if (col == bytes && kOut == kR565) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(w, w), 0x08);
    _mm_storeu_si128((__m128i *)out, _mm256_castsi256_si128(packed));
    return;
  }
  if (col == bytes && kOut == kBgr24) {
    // Three bytes of each word, twelve per 128-bit half, stored as exactly 24 bytes.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                          8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i p = _mm256_shuffle_epi8(w, pack);
    const __m128i hi = _mm256_extracti128_si256(p, 1);
    _mm_storeu_si128((__m128i *)out, _mm256_castsi256_si128(p));  // bytes 12-15 rewritten next
    _mm_storel_epi64((__m128i *)(out + 12), hi);
    const int last = _mm_extract_epi32(hi, 2);
    memcpy(out + 20, &last, 4);
    return;
  }
  alignas(32) MDWord lanes[8];
  _mm256_store_si256((__m256i *)lanes, w);
  for (int k = 0; k < 8; ++k) StoreWord<kOut>(out + k * col, lanes[k]);
}

// Eight chroma samples of columns x to x + 7 (each at its own chroma
// position), built in a register: a vector load right after scalar stores
// would wait for them.
static inline __m256i ChromaLanes(const MByte *p, MLong x, int sx, intptr_t step) {
#define QM_AT(k) (int)p[(intptr_t)((x + k) >> sx) * step]
  return _mm256_setr_epi32(QM_AT(0), QM_AT(1), QM_AT(2), QM_AT(3), QM_AT(4), QM_AT(5), QM_AT(6), QM_AT(7));
#undef QM_AT
}

// Planar or semi-planar YUV at unit scale, any orientation: each pixel its
// own luma and its own chroma sample.
template <Out kOut>
static MVoid UnitYuvRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                         const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const int sx = mpp::DivShift(ctx->lSrcDivX[1]), sy = mpp::DivShift(ctx->lSrcDivY[1]);
  const intptr_t stepU = ctx->SrcConv.lStep[1], stepV = ctx->SrcConv.lStep[2];
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  const MLong x0 = rect->left - ox, n = rect->right - rect->left;
  // Horizontal halving from an even column: chroma as byte loads (planes, or
  // pairs interleaved with the other plane one byte away).
  const bool pairs = sx == 1 && (x0 & 1) == 0 && stepU == stepV && (stepU == 1 || stepU == 2) &&
                     (stepU == 1 || src[1] - src[2] == 1 || src[2] - src[1] == 1);
  const int offU = src[1] > src[2] ? 1 : 0;
  const __m128i pickU = _mm_setr_epi8(offU, offU, offU + 2, offU + 2, offU + 4, offU + 4, offU + 6, offU + 6, -1, -1,
                                      -1, -1, -1, -1, -1, -1);
  const __m128i pickV = _mm_setr_epi8(1 - offU, 1 - offU, 3 - offU, 3 - offU, 5 - offU, 5 - offU, 7 - offU, 7 - offU,
                                      -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i pickU8 = _mm_setr_epi8(offU, offU + 2, offU + 4, offU + 6, offU + 8, offU + 10, offU + 12, offU + 14,
                                       -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i pickV8 = _mm_setr_epi8(1 - offU, 3 - offU, 5 - offU, 7 - offU, 9 - offU, 11 - offU, 13 - offU,
                                       15 - offU, -1, -1, -1, -1, -1, -1, -1, -1);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MLong y = r - oy;
    const MByte *py = src[0] + (intptr_t)y * srcPitch[0] + x0;
    const MByte *pu = src[1] + (intptr_t)(y >> sy) * srcPitch[1];
    const MByte *pv = src[2] + (intptr_t)(y >> sy) * srcPitch[2];
    MByte *out = dst[0] + (r - rect->top) * a.row;
    const MByte *lowC = pu < pv ? pu : pv;
    MLong k = 0;
    if (pairs)  // sixteen pixels on eight chroma samples, each word computed once
      for (; k + 16 <= n; k += 16, out += 16 * a.col) {
        const intptr_t c = (intptr_t)((x0 + k) >> 1);
        __m256i U, V;
        if (stepU == 1) {
          U = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)(pu + c)));
          V = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)(pv + c)));
        } else {
          const __m128i both = _mm_loadu_si128((const __m128i *)(lowC + 2 * c));
          U = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(both, pickU8));
          V = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(both, pickV8));
        }
        __m256i tb, tr;
        l.Chroma(U, V, tb, tr);
        const __m128i y16 = _mm_loadu_si128((const __m128i *)(py + k));
        const __m256i first = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), second = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
        StoreWords<kOut>(out, a.col,
                         WordsOf<kOut>(l, _mm256_cvtepu8_epi32(y16), _mm256_permutevar8x32_epi32(tb, first),
                                       _mm256_permutevar8x32_epi32(tr, first)));
        StoreWords<kOut>(out + 8 * a.col, a.col,
                         WordsOf<kOut>(l, _mm256_cvtepu8_epi32(_mm_srli_si128(y16, 8)),
                                       _mm256_permutevar8x32_epi32(tb, second), _mm256_permutevar8x32_epi32(tr, second)));
      }
    for (; k + 8 <= n; k += 8, out += 8 * a.col) {
      const __m256i Y = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)(py + k)));
      __m256i U, V;
      if (pairs) {  // 4:2:0 from an even column: four chroma samples, each twice
        const intptr_t c = (intptr_t)((x0 + k) >> 1);
        __m128i u4, v4;
        if (stepU == 1) {
          MDWord a4, b4;
          memcpy(&a4, pu + c, 4);
          memcpy(&b4, pv + c, 4);
          u4 = _mm_cvtsi32_si128((int)a4), v4 = _mm_cvtsi32_si128((int)b4);
          U = _mm256_cvtepu8_epi32(_mm_unpacklo_epi8(u4, u4));
          V = _mm256_cvtepu8_epi32(_mm_unpacklo_epi8(v4, v4));
        } else {  // interleaved pairs: eight bytes from the lower of the two pointers
          const __m128i both = _mm_loadl_epi64((const __m128i *)(lowC + 2 * c));
          U = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(both, pickU));
          V = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(both, pickV));
        }
      } else {
        U = ChromaLanes(pu, x0 + k, sx, stepU), V = ChromaLanes(pv, x0 + k, sx, stepV);
      }
      StoreWords<kOut>(out, a.col, Words<kOut>(l, Y, U, V));
    }
    for (; k < n; ++k, out += a.col) {
      const intptr_t c = (intptr_t)((x0 + k) >> sx);
      StoreWord<kOut>(out, ScalarWord<kOut>(t, py[k], pu[c * stepU], pv[c * stepV]));
    }
  }
}

// YUYV to B,G,R,0 at unit scale without orientation.
static MVoid YuyvRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                      const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  const MLong x0 = rect->left - ox, n = rect->right - rect->left;
  // Bytes of eight pixels from x0 even (four pairs): Y at 2j, U and V of pair j / 2.
  const __m128i pickY = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i pickU = _mm_setr_epi8(1, 1, 5, 5, 9, 9, 13, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i pickV = _mm_setr_epi8(3, 3, 7, 7, 11, 11, 15, 15, -1, -1, -1, -1, -1, -1, -1, -1);
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MByte *row = src[0] + (intptr_t)(r - oy) * srcPitch[0];
    MByte *out = dst[0] + (intptr_t)(r - rect->top) * dstPitch[0];
    MLong k = 0;
    if ((x0 & 1) == 0)
      for (; k + 8 <= n; k += 8, out += 32) {
        const __m128i g = _mm_loadu_si128((const __m128i *)(row + 2 * (x0 + k)));
        const __m256i Y = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(g, pickY));
        const __m256i U = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(g, pickU));
        const __m256i V = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(g, pickV));
        _mm256_storeu_si256((__m256i *)out, Words<kBgr32>(l, Y, U, V));
      }
    for (; k < n; ++k, out += 4) {
      const MLong x = x0 + k;
      const MByte *g = row + 4 * (intptr_t)(x >> 1);
      StoreWord<kBgr32>(out, ScalarWord<kBgr32>(t, g[2 * (x & 1)], g[1], g[3]));
    }
  }
}

// 32-bit pixels from the nearest source pixel, any orientation: eight
// columns per gather, clamped into the clip as the generic kernel clamps.
static MVoid Resize32Rows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                          const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const MLong n = rect->right - rect->left;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i validLeft = _mm256_set1_epi32(ctx->rcDstValid.left);
  const __m256i validRight = _mm256_set1_epi32(ctx->rcDstValid.right - 2);
  const __m256i clipLeft = _mm256_set1_epi32(ctx->rcClip.left), clipRight = _mm256_set1_epi32(ctx->rcClip.right - 1);
  // Column positions fit 32 bits: sides and origins stay below 32768.
  const int64_t org = ((int64_t)ctx->lOrgSrcX << 16) + (int64_t)(rect->left - ctx->lOrgDstX) * ctx->lStepX;
  const __m256i laneSteps = _mm256_mullo_epi32(lane, _mm256_set1_epi32(ctx->lStepX));
  // A 2:1 step puts column k at x0 + 2k exactly; the columns whose eight
  // destination pixels lie inside the valid run and whose sixteen source
  // pixels lie inside the clip are one run [fastLo, fastHi), the same for
  // every row, taken as the even pixels of two loads.
  MLong fastLo = 0, fastHi = 0;
  const int64_t x0 = org >> 16;
  if (ctx->lStepX == 0x20000 && a.col == 4) {
    fastLo = ctx->rcDstValid.left - rect->left;
    if (fastLo < 0) fastLo = 0;
    MLong last = ctx->rcDstValid.right - rect->left - 9;  // last start of eight
    const int64_t byClip = ctx->rcClip.right - 16 - x0;
    if (byClip < 0) last = -1;
    else if (byClip / 2 < last) last = (MLong)(byClip / 2);
    if (last > n - 8) last = n - 8;
    fastHi = last >= fastLo ? fastLo + (last - fastLo) / 8 * 8 + 8 : fastLo;
    if (fastHi <= fastLo) fastLo = fastHi = 0;
  }
  for (MLong r = rect->top; r < rect->bottom; ++r) {
    const MByte *row = src[0] + (intptr_t)mpp::NearestRow(ctx, r) * srcPitch[0];
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    const MLong stops[2] = {fastLo, n};
    for (MLong stop : stops) {
      for (; k + 8 <= stop; k += 8, out += 8 * a.col) {
        const __m256i c = _mm256_add_epi32(_mm256_set1_epi32(rect->left + k), lane);
        const __m256i pos = _mm256_add_epi32(_mm256_set1_epi32((int)(org + (int64_t)k * ctx->lStepX)), laneSteps);
        // The right clamp, then the left one (which wins where both hold).
        __m256i x = _mm256_blendv_epi8(_mm256_srai_epi32(pos, 16), clipRight, _mm256_cmpgt_epi32(c, validRight));
        x = _mm256_blendv_epi8(x, clipLeft, _mm256_cmpgt_epi32(validLeft, c));
        const __m256i px = _mm256_i32gather_epi32((const int *)row, x, 4);
        if (a.col == 4) {
          _mm256_storeu_si256((__m256i *)out, px);
        } else {
          alignas(32) MDWord lanes[8];
          _mm256_store_si256((__m256i *)lanes, px);
          for (int j = 0; j < 8; ++j) memcpy(out + j * a.col, &lanes[j], 4);
        }
      }
      for (; k < stop; ++k, out += a.col)
        memcpy(out, row + 4 * (intptr_t)mpp::NearestColumn(ctx, rect->left + k), 4);
      if (stop != fastLo || k != fastLo) continue;
      // The 2:1 run: the even pixels of sixteen per store.
      const float *in = (const float *)(row + 4 * (intptr_t)(x0 + 2 * (int64_t)fastLo));
      // The next row's same line is fetched ahead: each row starts on a page
      // the hardware streams have not seen yet.
      const MByte *next = r + 1 < rect->bottom ? src[0] + (intptr_t)mpp::NearestRow(ctx, r + 1) * srcPitch[0] : row;
      const intptr_t ahead = (next - row);
      for (; k < fastHi; k += 8, out += 32, in += 16) {
        _mm_prefetch((const char *)in + ahead, _MM_HINT_T0);
        const __m256 evens = _mm256_shuffle_ps(_mm256_loadu_ps(in), _mm256_loadu_ps(in + 8), 0x88);
        _mm256_storeu_si256((__m256i *)out, _mm256_permute4x64_epi64(_mm256_castps_si256(evens), 0xD8));
      }
    }
  }
}

// B,G,R into 4:2:0 at unit scale without orientation, 2x2 cells: the RGB-to-YUV
// parts are linear in the channel, so each is its first entry plus the
// channel times its step.
struct RgbToYuvLanes {
  __m256i k[3][3], off[3];
  explicit RgbToYuvLanes(const MDWord *P) {
    const int parts[3][3] = {{0, 256, 512}, {768, 1024, 1280}, {1280, 1536, 1792}};
    for (int j = 0; j < 3; ++j) {
      MDWord o = 0;
      for (int c = 0; c < 3; ++c) {
        k[j][c] = _mm256_set1_epi32((int)(P[parts[j][c] + 1] - P[parts[j][c]]));
        o += P[parts[j][c]];
      }
      off[j] = _mm256_set1_epi32((int)o);
    }
  }
  // Component j (Y, U, V) of eight pixels, its low byte in each lane.
  __m256i Sum(int j, __m256i r, __m256i g, __m256i b) const {
    const __m256i t = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, k[j][0]), _mm256_mullo_epi32(g, k[j][1])),
                                       _mm256_add_epi32(_mm256_mullo_epi32(b, k[j][2]), off[j]));
    return _mm256_and_si256(_mm256_srai_epi32(t, 16), _mm256_set1_epi32(0xff));
  }
};

// Blue, green and red lanes of eight 3-byte pixels at p.
static inline void LoadBgr8(const MByte *p, __m256i &b, __m256i &g, __m256i &r) {
  const __m128i lo = _mm_loadu_si128((const __m128i *)p), hi = _mm_loadu_si128((const __m128i *)(p + 8));
  __m128i ch[3];
  for (int c = 0; c < 3; ++c) {
    // Pixels 0-4 from the first 16 bytes, 5-7 from the 16 bytes at 8.
    const __m128i a = _mm_shuffle_epi8(lo, _mm_setr_epi8(c, c + 3, c + 6, c + 9, c + 12, -1, -1, -1, -1, -1, -1, -1,
                                                         -1, -1, -1, -1));
    const __m128i d = _mm_shuffle_epi8(hi, _mm_setr_epi8(-1, -1, -1, -1, -1, c + 7, c + 10, c + 13, -1, -1, -1, -1,
                                                         -1, -1, -1, -1));
    ch[c] = _mm_or_si128(a, d);
  }
  b = _mm256_cvtepu8_epi32(ch[0]), g = _mm256_cvtepu8_epi32(ch[1]), r = _mm256_cvtepu8_epi32(ch[2]);
}

// The low bytes of lanes 0-3 and 4-7 as eight bytes.
static inline void StoreBytes8(MByte *out, __m256i v) {
  const __m256i p8 = _mm256_packus_epi16(_mm256_packus_epi32(v, v), _mm256_setzero_si256());
  const int a = _mm_cvtsi128_si32(_mm256_castsi256_si128(p8)), b = _mm_cvtsi128_si32(_mm256_extracti128_si256(p8, 1));
  memcpy(out, &a, 4);
  memcpy(out + 4, &b, 4);
}
static inline void StoreOddBytes4(MByte *out, __m256i v) {
  const __m128i odd = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7)));
  const int a = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(odd, odd), _mm_setzero_si128()));
  memcpy(out, &a, 4);
}

static MVoid BgrToI420Cells(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                            const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const MDWord *P = ctx->pTable;
  const RgbToYuvLanes l(P);
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  const MLong n = rect->right - rect->left;
  for (MLong r = rect->top; r < rect->bottom; r += 2) {
    const MByte *a = src[0] + (intptr_t)(r - oy) * srcPitch[0] + 3 * (intptr_t)(rect->left - ox);
    const MByte *b = a + srcPitch[0];
    MByte *ya = dst[0] + (intptr_t)(r - rect->top) * dstPitch[0], *yb = ya + dstPitch[0];
    const intptr_t crow = (intptr_t)((r - rect->top) >> 1);
    MByte *u = dst[1] + crow * dstPitch[1], *v = dst[2] + crow * dstPitch[2];
    MLong k = 0;
    for (; k + 8 <= n; k += 8) {
      __m256i B, G, R;
      LoadBgr8(a + 3 * k, B, G, R);
      StoreBytes8(ya + k, l.Sum(0, R, G, B));
      LoadBgr8(b + 3 * k, B, G, R);
      StoreBytes8(yb + k, l.Sum(0, R, G, B));
      StoreOddBytes4(u + (k >> 1), l.Sum(1, R, G, B));
      StoreOddBytes4(v + (k >> 1), l.Sum(2, R, G, B));
    }
    for (; k < n; k += 2) {
      const MByte *pa = a + 3 * k, *pb = b + 3 * k;
      ya[k] = mpp::RgbToY(P, pa[2], pa[1], pa[0]);
      ya[k + 1] = mpp::RgbToY(P, pa[5], pa[4], pa[3]);
      yb[k] = mpp::RgbToY(P, pb[2], pb[1], pb[0]);
      yb[k + 1] = mpp::RgbToY(P, pb[5], pb[4], pb[3]);
      u[k >> 1] = mpp::RgbToU(P, pb[5], pb[4], pb[3]);
      v[k >> 1] = mpp::RgbToV(P, pb[5], pb[4], pb[3]);
    }
  }
}

// The dithered 5-6-5 cells. A carry below a field's step raises the field by
// at most one, so the lanes give, per pixel, the pixel without carries, the
// change of each field when the carry lifts it, and the index bits below each
// field's step; the carries then run pixel after pixel in the cells' own order
// through the whole call ((A,a), (A,b), (B,a), (B,b), or with kColumnsFirst
// (A,a), (B,a), (A,b), (B,b)).
enum { kDitherRun = 64 };  // columns whose parts are made before the carries run over them
struct DitherParts {
  // low: the bits below each field's step, red in bits 0-2, green 4-5, blue 8-10.
  alignas(32) int32_t base[kDitherRun], up[3][kDitherRun], low[kDitherRun];
};

static inline void Parts(__m256i R, __m256i G, __m256i B, DitherParts &d, int at) {
  const __m256i r3 = _mm256_srai_epi32(R, 3), g2 = _mm256_srai_epi32(G, 2), b3 = _mm256_srai_epi32(B, 3);
  const __m256i r0 = ClampLanes(r3, 64, 31), g0 = ClampLanes(g2, 288, 63), b0 = ClampLanes(b3, 64, 31);
  const __m256i r1 = ClampLanes(r3, 63, 31), g1 = ClampLanes(g2, 287, 63), b1 = ClampLanes(b3, 63, 31);
  _mm256_store_si256((__m256i *)(d.base + at),
                     _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r0, 11), _mm256_slli_epi32(g0, 5)), b0));
  _mm256_store_si256((__m256i *)(d.up[0] + at), _mm256_slli_epi32(_mm256_sub_epi32(r1, r0), 11));
  _mm256_store_si256((__m256i *)(d.up[1] + at), _mm256_slli_epi32(_mm256_sub_epi32(g1, g0), 5));
  _mm256_store_si256((__m256i *)(d.up[2] + at), _mm256_sub_epi32(b1, b0));
  const __m256i low = _mm256_or_si256(_mm256_and_si256(R, _mm256_set1_epi32(7)),
                                      _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(G, _mm256_set1_epi32(3)), 4),
                                                      _mm256_slli_epi32(_mm256_and_si256(B, _mm256_set1_epi32(7)), 8)));
  _mm256_store_si256((__m256i *)(d.low + at), low);
}

static inline int32_t Clip(int32_t v, int32_t max) { return v < 0 ? 0 : v > max ? max : v; }

static inline void ScalarParts(const MLong i[3], DitherParts &d, int at) {
  const int32_t r3 = i[0] >> 3, g2 = i[1] >> 2, b3 = i[2] >> 3;
  const int32_t r0 = Clip(r3 - 64, 31), g0 = Clip(g2 - 288, 63), b0 = Clip(b3 - 64, 31);
  d.base[at] = r0 << 11 | g0 << 5 | b0;
  d.up[0][at] = (Clip(r3 - 63, 31) - r0) << 11;
  d.up[1][at] = (Clip(g2 - 287, 63) - g0) << 5;
  d.up[2][at] = Clip(b3 - 63, 31) - b0;
  d.low[at] = (int32_t)((i[0] & 7) | (i[1] & 3) << 4 | (i[2] & 7) << 8);
}

template <bool kColumnsFirst>
static MVoid DitherCells565(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                            const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const int sx = mpp::DivShift(ctx->lSrcDivX[1]), sy = mpp::DivShift(ctx->lSrcDivY[1]);
  const intptr_t stepU = ctx->SrcConv.lStep[1], stepV = ctx->SrcConv.lStep[2];
  const MLong ox = mpp::UnitOffsetX(ctx), oy = mpp::UnitOffsetY(ctx);
  const bool on = ctx->lDither != 0;
  // The three carries in the fields of `low` (red 3, green 1, blue 3 at the start).
  MDWord carry = on ? 0x313u : 0u;
  DitherParts d[2];
  for (MLong r = rect->top; r < rect->bottom; r += 2)
    for (MLong c = rect->left; c < rect->right; c += kDitherRun) {
      const int cols = (int)(rect->right - c < kDitherRun ? rect->right - c : kDitherRun);
      for (int j = 0; j < 2; ++j) {
        const MLong y = r + j - oy, x = c - ox;
        const MByte *py = src[0] + (intptr_t)y * srcPitch[0] + x;
        const MByte *pu = src[1] + (intptr_t)(y >> sy) * srcPitch[1];
        const MByte *pv = src[2] + (intptr_t)(y >> sy) * srcPitch[2];
        int i = 0;
        for (; i + 8 <= cols; i += 8) {
          __m256i tb, tr, R, G, B;
          l.Chroma(ChromaLanes(pu, x + i, sx, stepU), ChromaLanes(pv, x + i, sx, stepV), tb, tr);
          l.Index(_mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)(py + i))), tb, tr, R, G, B);
          Parts(R, G, B, d[j], i);
        }
        for (; i < cols; ++i) {
          const intptr_t q = (intptr_t)((x + i) >> sx);
          MLong k3[3];
          t.Index(py[i], pu[q * stepU], pv[q * stepV], k3);
          ScalarParts(k3, d[j], i);
        }
      }
      MByte *out = dst[0] + (c - rect->left) * a.col + (r - rect->top) * a.row;
      for (int n = 0; n < 2 * cols; ++n) {
        const int i = (n >> 2) * 2 + (kColumnsFirst ? (n >> 1) & 1 : n & 1);
        const int j = kColumnsFirst ? n & 1 : (n >> 1) & 1;
        const DitherParts &p = d[j];
        MDWord px = (MDWord)p.base[i];
        if (on) {  // the fields' sums cannot reach each other (each stays below 16)
          const MDWord sum = (MDWord)p.low[i] + carry;
          carry = sum & 0x737u;
          px += ((MDWord)0 - ((sum >> 3) & 1)) & (MDWord)p.up[0][i];
          px += ((MDWord)0 - ((sum >> 6) & 1)) & (MDWord)p.up[1][i];
          px += ((MDWord)0 - ((sum >> 11) & 1)) & (MDWord)p.up[2][i];
        }
        mpp::Store16(out + i * a.col + j * a.row, px);
      }
    }
}

}  // namespace rgb_avx2

namespace {

MVoid I420toRGB32_Fast_NORESAMPLE_Avx2(MPP_RGB32_ARGS) {
  rgb_avx2::UnitYuvRows<rgb_avx2::kBgr32>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid YUYVtoRGB32_Fast_NORESAMPLE_Avx2(MPP_RGB32_ARGS) {
  rgb_avx2::YuyvRows(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid RGB2RGBFast_RGBA_N_RESIZE_4x4_Avx2(MPP_RGB32_ARGS) {
  rgb_avx2::Resize32Rows(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid YUV2RGBFast_NORESAMPLE_Avx2(MPP_RGB_ARGS) {
  rgb_avx2::UnitYuvRows<rgb_avx2::kBgr24>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_Avx2(MPP_RGB_ARGS) {
  rgb_avx2::BgrToI420Cells(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid DitherCells565_Avx2(MPP_RGB_ARGS) {
  rgb_avx2::DitherCells565<false>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid DitherCells565R270_Avx2(MPP_RGB_ARGS) {
  rgb_avx2::DitherCells565<true>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid Cells565_Avx2(MPP_RGB_ARGS) {
  rgb_avx2::UnitYuvRows<rgb_avx2::kR565>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}

}  // namespace

MVoid RgbFamiliesFillAvx2(MPPFastKernels *t) {
  t->rgb32[kR32_I420toRGB32_Fast_NORESAMPLE] = I420toRGB32_Fast_NORESAMPLE_Avx2;
  t->rgb32[kR32_I420toRGB32_Fast_NORESAMPLE_90] = I420toRGB32_Fast_NORESAMPLE_Avx2;
  t->rgb32[kR32_YUYVtoRGB32_Fast_NORESAMPLE] = YUYVtoRGB32_Fast_NORESAMPLE_Avx2;
  t->rgb32[kR32_RGB2RGBFast_RGBA_N_RESIZE_4x4] = RGB2RGBFast_RGBA_N_RESIZE_4x4_Avx2;
  t->rgb32[kR32_RGB32toRGB32_Fast_Resample_4x4] = RGB2RGBFast_RGBA_N_RESIZE_4x4_Avx2;
  t->rgb24[kR24_YUV2RGBFast_NORESAMPLE] = YUV2RGBFast_NORESAMPLE_Avx2;
  t->rgb24[kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4] = RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_Avx2;
  t->rgb24[kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_2x2] = RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_Avx2;
  // The plain 5-6-5 cells (red in the top field) of planar YUV and NV21.
  t->rgb16[kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4] = Cells565_Avx2;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_2x2] = Cells565_Avx2;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_4x4] = Cells565_Avx2;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_2x2_R270] = Cells565_Avx2;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_4x4_R270] = Cells565_Avx2;
  // The dithered cells: indexes in lanes, carries in the cells' order.
  t->rgb16[kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither] = DitherCells565_Avx2;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_2x2_Dither] = DitherCells565_Avx2;
  t->rgb16[kR16_NV21_To_RGB565_NoResample_2x2_R270_Dither] = DitherCells565R270_Avx2;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
