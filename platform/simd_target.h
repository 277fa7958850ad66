/*
 * simd_target.h - the file-wide instruction-set target of an AVX2 variant:
 * the functions between QM_TARGET_AVX2_BEGIN and QM_TARGET_AVX2_END are
 * compiled for AVX2 whatever the build's baseline (the variant is chosen at
 * run time from the CPU's features). clang (the fuzz build) and GCC spell
 * it differently.
 */
#ifndef QM_PLATFORM_SIMD_TARGET_H
#define QM_PLATFORM_SIMD_TARGET_H

#if defined(__clang__)
#define QM_TARGET_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define QM_TARGET_AVX2_END _Pragma("clang attribute pop")
#else
#define QM_TARGET_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define QM_TARGET_AVX2_END _Pragma("GCC pop_options")
#endif

#endif
