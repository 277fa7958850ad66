// The RGB-side families' vector variants on AVX2: eight pixels per step.
//
// The YUV-to-RGB members gather the table words of eight samples at once
// (Y, Cb and Cr words of the handle's own table block, so every adjustment
// is in them) and do the index sums and shifts in 32-bit lanes; the clamp
// parts of the block hold clamp(index - offset, 0, max), which the lanes
// compute with a min and a max. The 32-bit nearest resize gathers whole
// pixels at the columns the lanes compute, with the generic kernel's clamps.
// Every variant gives its C member's bytes; the destination is walked
// through the same signed advances (contiguous rows store whole vectors, a
// turned 32-bit destination takes blocks of eight rows transposed into
// whole vectors, others lane by lane), row leftovers take the scalar sums.
#include "converter/fast_kernels.h"
#include "converter/rgb_pixels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "platform/simd_target.h"
#include <immintrin.h>
#include <string.h>

QM_TARGET_AVX2_BEGIN

#include "converter/rgb_avx2_lanes.h"

namespace rgb_avx2 {

// The source side of the unit-scale YUV rows: each pixel its own luma and
// its own chroma sample, sixteen or eight words at a time.
struct UnitSource {
  const MByte *const *src;
  const MLong *pitch;
  int sx, sy;
  intptr_t stepU, stepV;
  MLong oy, x0;
  // Horizontal halving from an even column: chroma as byte loads (planes, or
  // pairs interleaved with the other plane one byte away).
  bool pairs;
  __m128i pickU, pickV, pickU8, pickV8;
  UnitSource(const MRECT *rect, MByte *const s[3], const MLong p[3], const MPPContext *ctx)
      : src(s), pitch(p), sx(mpp::DivShift(ctx->lSrcDivX[1])), sy(mpp::DivShift(ctx->lSrcDivY[1])),
        stepU(ctx->SrcConv.lStep[1]), stepV(ctx->SrcConv.lStep[2]), oy(mpp::UnitOffsetY(ctx)),
        x0(rect->left - mpp::UnitOffsetX(ctx)) {
    pairs = sx == 1 && (x0 & 1) == 0 && stepU == stepV && (stepU == 1 || stepU == 2) &&
            (stepU == 1 || s[1] - s[2] == 1 || s[2] - s[1] == 1);
    const int offU = s[1] > s[2] ? 1 : 0;
    pickU = _mm_setr_epi8(offU, offU, offU + 2, offU + 2, offU + 4, offU + 4, offU + 6, offU + 6, -1, -1, -1, -1, -1,
                          -1, -1, -1);
    pickV = _mm_setr_epi8(1 - offU, 1 - offU, 3 - offU, 3 - offU, 5 - offU, 5 - offU, 7 - offU, 7 - offU, -1, -1, -1,
                          -1, -1, -1, -1, -1);
    pickU8 = _mm_setr_epi8(offU, offU + 2, offU + 4, offU + 6, offU + 8, offU + 10, offU + 12, offU + 14, -1, -1, -1,
                           -1, -1, -1, -1, -1);
    pickV8 = _mm_setr_epi8(1 - offU, 3 - offU, 5 - offU, 7 - offU, 9 - offU, 11 - offU, 13 - offU, 15 - offU, -1, -1,
                           -1, -1, -1, -1, -1, -1);
  }
  // Sample rows of rectangle row r.
  struct Row {
    const MByte *y, *u, *v, *lowC;
  };
  Row RowOf(MLong r) const {
    const MLong y = r - oy;
    Row w;
    w.y = src[0] + (intptr_t)y * pitch[0] + x0;
    w.u = src[1] + (intptr_t)(y >> sy) * pitch[1];
    w.v = src[2] + (intptr_t)(y >> sy) * pitch[2];
    w.lowC = w.u < w.v ? w.u : w.v;
    return w;
  }
  // Words of the sixteen pixels from rectangle column k (pairs only): eight
  // chroma samples, each word computed once.
  // Cb and Cr words of the eight chroma samples of the sixteen pixels from
  // rectangle column k (pairs only).
  void Chroma16(const Lanes &l, const Row &w, MLong k, __m256i &tb, __m256i &tr) const {
    const intptr_t c = (intptr_t)((x0 + k) >> 1);
    __m256i U, V;
    if (stepU == 1) {
      U = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)(w.u + c)));
      V = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)(w.v + c)));
    } else {
      const __m128i both = _mm_loadu_si128((const __m128i *)(w.lowC + 2 * c));
      U = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(both, pickU8));
      V = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(both, pickV8));
    }
    l.Chroma(U, V, tb, tr);
  }
  template <Out kOut>
  void Sixteen(const Lanes &l, const Row &w, MLong k, __m256i out[2]) const {
    __m256i tb, tr;
    Chroma16(l, w, k, tb, tr);
    const __m128i y16 = _mm_loadu_si128((const __m128i *)(w.y + k));
    const __m256i first = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), second = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    out[0] = WordsOf<kOut>(l, _mm256_cvtepu8_epi32(y16), _mm256_permutevar8x32_epi32(tb, first),
                           _mm256_permutevar8x32_epi32(tr, first));
    out[1] = WordsOf<kOut>(l, _mm256_cvtepu8_epi32(_mm_srli_si128(y16, 8)), _mm256_permutevar8x32_epi32(tb, second),
                           _mm256_permutevar8x32_epi32(tr, second));
  }
  // Words of the eight pixels from rectangle column k.
  // Luma and chroma lanes of the eight pixels from rectangle column k.
  void Samples(const Row &w, MLong k, __m256i &Y, __m256i &U, __m256i &V) const {
    Y = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)(w.y + k)));
    if (pairs) {  // 4:2:0 from an even column: four chroma samples, each twice
      const intptr_t c = (intptr_t)((x0 + k) >> 1);
      if (stepU == 1) {
        MDWord a4, b4;
        memcpy(&a4, w.u + c, 4);
        memcpy(&b4, w.v + c, 4);
        const __m128i u4 = _mm_cvtsi32_si128((int)a4), v4 = _mm_cvtsi32_si128((int)b4);
        U = _mm256_cvtepu8_epi32(_mm_unpacklo_epi8(u4, u4));
        V = _mm256_cvtepu8_epi32(_mm_unpacklo_epi8(v4, v4));
      } else {  // interleaved pairs: eight bytes from the lower of the two pointers
        const __m128i both = _mm_loadl_epi64((const __m128i *)(w.lowC + 2 * c));
        U = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(both, pickU));
        V = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(both, pickV));
      }
    } else {
      U = ChromaLanes(w.u, x0 + k, sx, stepU), V = ChromaLanes(w.v, x0 + k, sx, stepV);
    }
  }
  // Words of the eight pixels from rectangle column k.
  template <Out kOut>
  __m256i Eight(const Lanes &l, const Row &w, MLong k) const {
    __m256i Y, U, V;
    Samples(w, k, Y, U, V);
    return Words<kOut>(l, Y, U, V);
  }
  // Channel indexes (red, green, blue) of the eight pixels from column k.
  void Indexes(const Lanes &l, const Row &w, MLong k, __m256i &R, __m256i &G, __m256i &B) const {
    __m256i Y, U, V, tb, tr;
    Samples(w, k, Y, U, V);
    l.Chroma(U, V, tb, tr);
    l.Index(Y, tb, tr, R, G, B);
  }
  void Indexes(const mpp::YuvTables &t, const Row &w, MLong k, MLong i[3]) const {
    const intptr_t c = (intptr_t)((x0 + k) >> sx);
    t.Index(w.y[k], w.u[c * stepU], w.v[c * stepV], i);
  }
  template <Out kOut>
  MDWord One(const mpp::YuvTables &t, const Row &w, MLong k) const {
    const intptr_t c = (intptr_t)((x0 + k) >> sx);
    return ScalarWord<kOut>(t, w.y[k], w.u[c * stepU], w.v[c * stepV]);
  }
};

// A turned 32-bit destination (one rectangle row is a destination column of
// four-byte steps): blocks of eight rows, each block's columns transposed
// into whole destination rows. The blocks go down the rectangle before they
// move along it, so each destination row gets the band's bytes at once.
// Returns the first row left to the row walk.
static MLong TurnedBlocks32(const MRECT *rect, MByte *const dst[3], const Advance &a, const UnitSource &s,
                            const Lanes &l, const mpp::YuvTables &t) {
  const MLong n = rect->right - rect->left;
  const MLong end = rect->top + (rect->bottom - rect->top) / 8 * 8;
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  MLong k = 0;
  while (k + 8 <= n) {
    const int blocks = s.pairs && k + 16 <= n ? 2 : 1;
    for (MLong r = rect->top; r < end; r += 8) {
      __m256i m[2][8];
      for (int j = 0; j < 8; ++j) {
        const UnitSource::Row w = s.RowOf(r + j);
        if (blocks == 2) {
          __m256i pair[2];
          s.Sixteen<kBgr32>(l, w, k, pair);
          m[0][j] = pair[0], m[1][j] = pair[1];
        } else {
          m[0][j] = s.Eight<kBgr32>(l, w, k);
        }
      }
      // Pixel (k + i, r + j) lies at base + i * col + j * row, row = +-4.
      MByte *out = dst[0] + k * a.col + (r - rect->top) * a.row + (a.row < 0 ? 7 * a.row : 0);
      for (int b = 0; b < blocks; ++b) {
        Transpose8(m[b]);
        for (int i = 0; i < 8; ++i, out += a.col)
          _mm256_storeu_si256((__m256i *)out, a.row < 0 ? _mm256_permutevar8x32_epi32(m[b][i], reverse) : m[b][i]);
      }
    }
    k += 8 * blocks;
  }
  for (MLong r = rect->top; r < end; ++r) {
    const UnitSource::Row w = s.RowOf(r);
    for (MLong c = k; c < n; ++c)
      StoreWord<kBgr32>(dst[0] + c * a.col + (r - rect->top) * a.row, s.One<kBgr32>(t, w, c));
  }
  return end;
}

// Planar or semi-planar YUV at unit scale, any orientation.
template <Out kOut>
static MVoid UnitYuvRows(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                         const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const UnitSource s(rect, src, srcPitch, ctx);
  const MLong n = rect->right - rect->left;
  MLong r = rect->top;
  if (kOut == kBgr32 && (a.row == 4 || a.row == -4)) r = TurnedBlocks32(rect, dst, a, s, l, t);
  for (; r < rect->bottom; ++r) {
    const UnitSource::Row w = s.RowOf(r);
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    if (s.pairs)
      for (; k + 16 <= n; k += 16, out += 16 * a.col) {
        __m256i words[2];
        s.Sixteen<kOut>(l, w, k, words);
        StoreWords<kOut>(out, a.col, words[0]);
        StoreWords<kOut>(out + 8 * a.col, a.col, words[1]);
      }
    for (; k + 8 <= n; k += 8, out += 8 * a.col) StoreWords<kOut>(out, a.col, s.Eight<kOut>(l, w, k));
    for (; k < n; ++k, out += a.col) StoreWord<kOut>(out, s.One<kOut>(t, w, k));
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

// The dithered 5-6-5 cells. A carry below a field's step raises the field by
// at most one, and each carry after a pixel is the carry before it plus the
// index bits below the field's step, modulo the step: so the carries of a
// run of pixels are the running sums of those bits (modulo 8, 4 and 8), made
// in lanes with the run in the cells' own order ((A,a), (A,b), (B,a), (B,b),
// or with kColumnsFirst (A,a), (B,a), (A,b), (B,b)), continued from the
// carry the last run left, through the whole call. A pixel's field rises
// where its carry plus its bits reach the step.
//
// Eight columns of a band's two rows are sixteen 16-bit lanes (the indexes
// lie in -2048 to 2047): per 128-bit half four columns of the upper row,
// then the same four of the lower row. The three carries and bits share a
// lane: red in bits 0-2, green 4-5, blue 8-10; a sum of two never reaches
// the next field (bits 3, 6 and 11 take the overflow).
enum : short { kCarryFields = 0x737, kCarrySteps = 0x848 };

// Carries over sixteen pixels in run order (eight per 128-bit half, the low
// half first): `bits` their bits, `carry` the carry before them in every
// lane (left as the carry after them); gives each pixel's carry-plus-bits
// sum, whose bits 3, 6 and 11 lift its fields. The running sums are made in
// each half, then the low half's total joins the high half. A pixel's sum
// overflowed exactly where the carry after it is below its own bits (both
// below the step), which the borrow of (after + step) - bits shows in the
// step's bit.
QM_AVX2_INLINE __m256i RunCarries(__m256i bits, __m256i &carry) {
  const __m256i fields = _mm256_set1_epi16(kCarryFields), steps = _mm256_set1_epi16(kCarrySteps);
  __m256i q = _mm256_and_si256(_mm256_add_epi16(bits, _mm256_slli_si256(bits, 2)), fields);
  q = _mm256_and_si256(_mm256_add_epi16(q, _mm256_slli_si256(q, 4)), fields);
  q = _mm256_and_si256(_mm256_add_epi16(q, _mm256_slli_si256(q, 8)), fields);
  const __m256i top = _mm256_shufflehi_epi16(q, 0xFF);
  const __m256i last = _mm256_unpackhi_epi64(top, top);  // each half's total in all its lanes
  q = _mm256_and_si256(_mm256_add_epi16(q, _mm256_permute2x128_si256(last, last, 0x08)), fields);
  const __m256i total = _mm256_and_si256(_mm256_add_epi16(last, _mm256_permute2x128_si256(last, last, 0x01)), fields);
  const __m256i after = _mm256_and_si256(_mm256_add_epi16(q, carry), fields);
  carry = _mm256_and_si256(_mm256_add_epi16(carry, total), fields);
  return _mm256_xor_si256(_mm256_sub_epi16(_mm256_or_si256(after, steps), bits), steps);
}

static inline __m256i Clamp16(__m256i v, short offset, short max) {
  return _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(v, _mm256_set1_epi16(offset)), _mm256_setzero_si256()),
                          _mm256_set1_epi16(max));
}

// Eight columns of both rows of a band (indexes of the upper row a and the
// lower row b): the carries run over them (with `on`), the pixels stored.
template <bool kColumnsFirst>
QM_AVX2_INLINE void DitherEight(__m256i Ra, __m256i Ga, __m256i Ba, __m256i Rb, __m256i Gb, __m256i Bb, bool on,
                                __m256i &carry, MByte *out, const Advance &adv) {
  const __m256i R = _mm256_packs_epi32(Ra, Rb), G = _mm256_packs_epi32(Ga, Gb), B = _mm256_packs_epi32(Ba, Bb);
  __m256i lift = _mm256_setzero_si256();
  if (on) {
    const __m256i seven = _mm256_set1_epi16(7);
    const __m256i bits = _mm256_or_si256(
        _mm256_and_si256(R, seven), _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(G, _mm256_set1_epi16(3)), 4),
                                                    _mm256_slli_epi16(_mm256_and_si256(B, seven), 8)));
    // Four columns of a then of b, to the cells' order and back.
    const __m256i toRun = kColumnsFirst ? _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1,
                                                           8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15)
                                        : _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15, 0, 1,
                                                           2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m256i fromRun = kColumnsFirst ? _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0,
                                                             1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15)
                                          : toRun;
    lift = _mm256_shuffle_epi8(RunCarries(_mm256_shuffle_epi8(bits, toRun), carry), fromRun);
  }
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i r = Clamp16(_mm256_add_epi16(_mm256_srai_epi16(R, 3), _mm256_and_si256(_mm256_srli_epi16(lift, 3), one)), 64, 31);
  const __m256i g = Clamp16(_mm256_add_epi16(_mm256_srai_epi16(G, 2), _mm256_and_si256(_mm256_srli_epi16(lift, 6), one)), 288, 63);
  const __m256i b = Clamp16(_mm256_add_epi16(_mm256_srai_epi16(B, 3), _mm256_and_si256(_mm256_srli_epi16(lift, 11), one)), 64, 31);
  const __m256i px = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 11), _mm256_slli_epi16(g, 5)), b);
  const __m128i rowA = _mm256_castsi256_si128(_mm256_permute4x64_epi64(px, 0x08));
  const __m128i rowB = _mm256_castsi256_si128(_mm256_permute4x64_epi64(px, 0x0D));
  if (adv.col == 2) {
    _mm_storeu_si128((__m128i *)out, rowA);
    _mm_storeu_si128((__m128i *)(out + adv.row), rowB);
    return;
  }
  alignas(16) uint16_t lanes[16];
  _mm_store_si128((__m128i *)lanes, rowA);
  _mm_store_si128((__m128i *)(lanes + 8), rowB);
  for (int i = 0; i < 8; ++i) {
    mpp::Store16(out + i * adv.col, lanes[i]);
    mpp::Store16(out + i * adv.col + adv.row, lanes[8 + i]);
  }
}

template <bool kColumnsFirst>
static MVoid DitherCells565(const MRECT *rect, MByte *const src[3], MByte *const dst[3], const MLong srcPitch[3],
                            const MLong dstPitch[3], const MPPContext *ctx) {
  if (mpp::Empty(rect)) return;
  const mpp::YuvTables t(ctx);
  const Lanes l(ctx);
  const Advance a = DstAdvance(ctx, dstPitch, 0);
  const UnitSource s(rect, src, srcPitch, ctx);
  const MLong n = rect->right - rect->left;
  const bool on = ctx->lDither != 0;
  // Red 3, green 1, blue 3 at the start.
  __m256i carry = _mm256_set1_epi16(on ? 0x313 : 0);
  for (MLong r = rect->top; r < rect->bottom; r += 2) {
    const UnitSource::Row rows[2] = {s.RowOf(r), s.RowOf(r + 1)};
    MByte *out = dst[0] + (r - rect->top) * a.row;
    MLong k = 0;
    // Sixteen columns of both rows: chroma words once per sample (once for
    // both rows when they share the chroma row).
    const bool shared = rows[0].u == rows[1].u && rows[0].v == rows[1].v;
    if (s.pairs)
      for (; k + 16 <= n; k += 16) {
        __m256i tb0, tr0, tb1, tr1;
        s.Chroma16(l, rows[0], k, tb0, tr0);
        if (shared)
          tb1 = tb0, tr1 = tr0;
        else
          s.Chroma16(l, rows[1], k, tb1, tr1);
        const __m128i ya = _mm_loadu_si128((const __m128i *)(rows[0].y + k));
        const __m128i yb = _mm_loadu_si128((const __m128i *)(rows[1].y + k));
        for (int h = 0; h < 2; ++h, out += 8 * a.col) {
          const __m256i twice = h == 0 ? _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3) : _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
          __m256i Ra, Ga, Ba, Rb, Gb, Bb;
          l.Index(_mm256_cvtepu8_epi32(h == 0 ? ya : _mm_srli_si128(ya, 8)), _mm256_permutevar8x32_epi32(tb0, twice),
                  _mm256_permutevar8x32_epi32(tr0, twice), Ra, Ga, Ba);
          l.Index(_mm256_cvtepu8_epi32(h == 0 ? yb : _mm_srli_si128(yb, 8)), _mm256_permutevar8x32_epi32(tb1, twice),
                  _mm256_permutevar8x32_epi32(tr1, twice), Rb, Gb, Bb);
          DitherEight<kColumnsFirst>(Ra, Ga, Ba, Rb, Gb, Bb, on, carry, out, a);
        }
      }
    for (; k + 8 <= n; k += 8, out += 8 * a.col) {
      __m256i Ra, Ga, Ba, Rb, Gb, Bb;
      s.Indexes(l, rows[0], k, Ra, Ga, Ba);
      s.Indexes(l, rows[1], k, Rb, Gb, Bb);
      DitherEight<kColumnsFirst>(Ra, Ga, Ba, Rb, Gb, Bb, on, carry, out, a);
    }
    // The last cells one pixel at a time, the carries taken out of the lanes and back.
    if (k == n) continue;
    MDWord c = (MDWord)_mm256_cvtsi256_si32(carry) & 0xffffu;
    for (; k < n; k += 2, out += 2 * a.col)
      for (int m = 0; m < 4; ++m) {
        const int i = kColumnsFirst ? m >> 1 : m & 1, j = kColumnsFirst ? m & 1 : m >> 1;
        MLong x[3];
        s.Indexes(t, rows[j], k + i, x);
        mpp::Store16(out + i * a.col + j * a.row, mpp::DitherPixel(t, x, c, on));
      }
    carry = _mm256_set1_epi16((short)c);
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
MVoid YUV2RGBFast_NORESAMPLE_Avx2(MPP_RGB_ARGS) {
  rgb_avx2::UnitYuvRows<rgb_avx2::kBgr24>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
}
MVoid YUV2RGBFast_NORESAMPLE_B8G8R8_Avx2(MPP_RGB_ARGS) {
  rgb_avx2::UnitYuvRows<rgb_avx2::kRgb24>(rect, srcPlanes, dstPlanes, srcPitches, dstPitches, ctx);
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
  RgbNearestFillAvx2(t);
  RgbBilinearFillAvx2(t);
  RgbToYuvFillAvx2(t);
  t->rgb32[kR32_I420toRGB32_Fast_NORESAMPLE] = I420toRGB32_Fast_NORESAMPLE_Avx2;
  t->rgb32[kR32_I420toRGB32_Fast_NORESAMPLE_90] = I420toRGB32_Fast_NORESAMPLE_Avx2;
  t->rgb32[kR32_YUYVtoRGB32_Fast_NORESAMPLE] = YUYVtoRGB32_Fast_NORESAMPLE_Avx2;
  t->rgb24[kR24_YUV2RGBFast_NORESAMPLE] = YUV2RGBFast_NORESAMPLE_Avx2;
  t->rgb24[kR24_YUV2RGBFast_NORESAMPLE_B8G8R8] = YUV2RGBFast_NORESAMPLE_B8G8R8_Avx2;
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

QM_TARGET_AVX2_END
#endif
