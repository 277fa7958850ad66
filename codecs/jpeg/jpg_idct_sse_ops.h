// jpg_idct_sse_ops.h - the 128-bit lane operations the SSE2 and AVX2 forms of
// the inverse DCT share (all but the multiplies). Included inside each
// form's own namespace, after <emmintrin.h>, so that each file compiles its
// own copy for its own target.
struct SseLaneOps {
  using V = __m128i;
  __attribute__((always_inline)) static V Add(V a, V b) { return _mm_add_epi32(a, b); }
  __attribute__((always_inline)) static V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
  __attribute__((always_inline)) static V Sra(V a, int n) { return _mm_sra_epi32(a, _mm_cvtsi32_si128(n)); }
  __attribute__((always_inline)) static V Splat(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  __attribute__((always_inline)) static void Transpose4(V *v) {
    const V t0 = _mm_unpacklo_epi32(v[0], v[1]), t1 = _mm_unpacklo_epi32(v[2], v[3]);
    const V t2 = _mm_unpackhi_epi32(v[0], v[1]), t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t1);
    v[1] = _mm_unpackhi_epi64(t0, t1);
    v[2] = _mm_unpacklo_epi64(t2, t3);
    v[3] = _mm_unpackhi_epi64(t2, t3);
  }
  // Saturating packs clamp to 0..255 exactly.
  __attribute__((always_inline)) static void Pack8(V lo, V hi, MByte *out) {
    const V w = _mm_packs_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(w, w));
  }
};
