/*
 * window_lanes_avx2.cpp - eight windows side by side on AVX2: one lane
 * per window, each corner fetched for all lanes by two loads and a
 * shuffle when the windows lie two columns apart on a row, by two or three
 * loads and a pick per lane when they lie within 23 columns of each other
 * on a row; the bins' scores gathered. Windows farther apart are left to
 * the one-window code (a gather per corner costs more than it saves). The words wrap and shift exactly
 * as in the one-window code.
 */
#include "smileblink/cascade/window_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include "platform/simd_target.h"
#include <immintrin.h>

QM_TARGET_AVX2_BEGIN

namespace qsb {

namespace {

/* Corner words of the eight windows two columns apart from the first. */
struct PairsFetch {
  intptr_t first;
  __attribute__((always_inline)) __m256i operator()(const MLong *cell) const {
    const MLong *p = cell + first;
    const __m256i a = _mm256_loadu_si256((const __m256i *)p);
    /* Words 7 to 14, so nothing past the eighth window's word is read. */
    const __m256i b = _mm256_loadu_si256((const __m256i *)(p + 7));
    /* Words 0, 2, 8, 10 | 4, 6, 12, 14, then in order. */
    const __m256i even = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 2, 0)));
    return _mm256_permute4x64_epi64(even, _MM_SHUFFLE(3, 1, 2, 0));
  }
};

/* Corner words of eight windows on one row within 23 columns of the
 * first (the last at `last` columns, at least 7): words 0 to 7 and the
 * eight ending at the last window's, with words 8 to 15 between them when
 * the last lies 16 or more on; each lane picks its word. */
template <bool kThree>
struct SpanFetch {
  intptr_t first, tail; /* tail: last - 7 */
  __m256i pick, fromMiddle, fromTail;
  __attribute__((always_inline)) __m256i operator()(const MLong *cell) const {
    const MLong *p = cell + first;
    __m256i r = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i *)p), pick);
    if (kThree)
      r = _mm256_blendv_epi8(
          r, _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i *)(p + 8)), pick),
          fromMiddle);
    return _mm256_blendv_epi8(
        r, _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i *)(p + tail)), pick),
        fromTail);
  }
};

template <class Fetch>
__attribute__((always_inline)) inline __m256i RectSum(const Fetch &f, MLong *const *c) {
  return _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(f(c[0]), f(c[1])), f(c[2])), f(c[3]));
}

template <int kType, class Fetch>
__attribute__((always_inline)) inline __m256i FeatureValue(const Fetch &f, MLong *const *b) {
  const __m256i W = RectSum(f, b), P = RectSum(f, b + 4);
  switch (kType) {
    case 0: return _mm256_sub_epi32(_mm256_slli_epi32(P, 1), W);
    case 1:
    case 4: return _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(P, 1), P), W);
    case 2:
      return _mm256_sub_epi32(_mm256_slli_epi32(_mm256_add_epi32(P, RectSum(f, b + 8)), 1), W);
    case 3: return _mm256_sub_epi32(P, W);
    default: return _mm256_sub_epi32(_mm256_slli_epi32(P, 2), W);
  }
}

template <int kType, class Fetch>
__attribute__((always_inline)) inline __m256i TypeScores(const Fetch &f,
                                                         const ScaledHaarClassifier *cl,
                                                         MLong count, __m256i invDev) {
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(kBins - 1);
  __m256i total = zero;
  for (MLong k = 0; k < count; ++k, ++cl) {
    const __m256i value = FeatureValue<kType>(f, cl->corners);
    const __m256i t = _mm256_srai_epi32(
        _mm256_sub_epi32(_mm256_mullo_epi32(value, invDev), _mm256_set1_epi32(cl->binOffset)), 14);
    __m256i bin = _mm256_srai_epi32(_mm256_mullo_epi32(t, _mm256_set1_epi32(cl->binScale)), 20);
    bin = _mm256_min_epi32(_mm256_max_epi32(bin, zero), top);
    total = _mm256_add_epi32(total, _mm256_i32gather_epi32((const int *)cl->scores, bin, 4));
  }
  return total;
}

template <class Fetch>
__attribute__((always_inline)) inline __m256i StageScores(const Fetch &f, const ScaledHaarStage &st,
                                                          __m256i invDev) {
  const ScaledHaarClassifier *cl = st.classifiers;
  const MLong *n = st.typeCounts;
  __m256i total = TypeScores<0>(f, cl, n[0], invDev);
  total = _mm256_add_epi32(total, TypeScores<1>(f, cl += n[0], n[1], invDev));
  total = _mm256_add_epi32(total, TypeScores<2>(f, cl += n[1], n[2], invDev));
  total = _mm256_add_epi32(total, TypeScores<3>(f, cl += n[2], n[3], invDev));
  total = _mm256_add_epi32(total, TypeScores<4>(f, cl += n[3], n[4], invDev));
  return _mm256_add_epi32(total, TypeScores<5>(f, cl += n[4], n[5], invDev));
}

template <class Fetch>
MLong RunLanes(const Fetch &f, const ScaledHaarCascade *c, __m256i invDev, MLong live,
               MLong *passed, MInt64 *margins) {
  MLong liveCount = __builtin_popcount((unsigned)live);
  for (MLong s = 0; s < c->stageCount; ++s) {
    if (liveCount < kLanesKeepGoing) return live;
    const ScaledHaarStage &st = c->stages[s];
    alignas(32) MLong totals[kWindowLanes];
    _mm256_store_si256((__m256i *)totals, StageScores(f, st, invDev));
    for (MLong k = 0; k < kWindowLanes; ++k) {
      if (!(live & (1 << k))) continue;
      if (totals[k] <= st.threshold) {
        live &= ~(1 << k);
        --liveCount;
        continue;
      }
      margins[k] += (MInt64)totals[k] - st.threshold;
      passed[k] = s + 1;
    }
  }
  return 0; /* every lane was rejected or passed every stage */
}

MLong WindowLanesAvx2(const ScaledHaarCascade *c, const MLong *positions, const MLong *invDevs,
                      MLong live, MLong *passed, MInt64 *margins) {
  live &= (1 << kWindowLanes) - 1;
  if (!live) return 0;
  for (MLong k = 0; k < kWindowLanes; ++k)
    if (live & (1 << k)) passed[k] = 0, margins[k] = 0;
  const __m256i invDev = _mm256_loadu_si256((const __m256i *)invDevs);
  bool pairs = true;
  for (MLong k = 1; k < kWindowLanes; ++k) pairs = pairs && positions[k] == positions[0] + 2 * k;
  if (pairs) return RunLanes(PairsFetch{positions[0]}, c, invDev, live, passed, margins);
  /* Lanes not run take the first running lane's window. */
  const MLong base = positions[__builtin_ctz((unsigned)live)];
  MLong offsets[kWindowLanes], last = 0;
  for (MLong k = 0; k < kWindowLanes; ++k) {
    offsets[k] = (live & (1 << k)) ? positions[k] - base : 0;
    if (offsets[k] < 0 || offsets[k] > kLaneSpan) return live; /* not on one short span */
    if (offsets[k] > last) last = offsets[k];
  }
  if (last < 7) return live;
  const MLong tail = last - 7;
  alignas(32) MLong pick[kWindowLanes], middle[kWindowLanes], fromTail[kWindowLanes];
  const bool three = last >= 16;
  for (MLong k = 0; k < kWindowLanes; ++k) {
    const MLong o = offsets[k];
    const bool inTail = three ? o >= 16 : o >= 8;
    middle[k] = three && o >= 8 && o < 16 ? -1 : 0;
    fromTail[k] = inTail ? -1 : 0;
    pick[k] = inTail ? o - tail : o & 7;
  }
  const __m256i pv = _mm256_load_si256((const __m256i *)pick);
  const __m256i mv = _mm256_load_si256((const __m256i *)middle);
  const __m256i tv = _mm256_load_si256((const __m256i *)fromTail);
  if (three) return RunLanes(SpanFetch<true>{base, tail, pv, mv, tv}, c, invDev, live, passed, margins);
  return RunLanes(SpanFetch<false>{base, tail, pv, mv, tv}, c, invDev, live, passed, margins);
}

}  // namespace

const WindowLanesFn kWindowLanesAvx2 = WindowLanesAvx2;

}  // namespace qsb

QM_TARGET_AVX2_END

#else

namespace qsb {
const WindowLanesFn kWindowLanesAvx2 = MNull;
}  // namespace qsb

#endif
