// The vector variants of the camera members against their C references:
// random sizes, origins, pitches, block modes and rectangles (the leftovers
// of every vector loop and the fallbacks included), every plane against a
// guard page, byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/cpu_features.h"
#include "support/padded_image.h"
#include "support/pp_fast.h"

namespace {

using qmtest::GuardedBuffer;
using qmtest::PaddedImage;
using qmtest::Rng;

struct Case {
  MDWord src, dst;
  MLong orientation;
  int scale;  // 1: unit; 2: halved (nearest, or bilinear with resample 2)
  MLong resample;
};

const MDWord kI420 = 0x50000811u, kYUYV = 0x50000010u, kGrey = 0x64000000u, kNV21 = 0x70000002u,
             kNV12 = 0x70000003u;

TEST(ConverterFastVariants, VariantsEqualTheirReferences) {
  const Case cases[] = {
      {kNV21, kI420, 0, 1, 0}, {kNV12, kI420, 0, 1, 0}, {kNV21, kI420, 5, 1, 0}, {kNV12, kI420, 5, 1, 0},
      {kI420, kNV21, 0, 1, 0}, {kI420, kNV12, 0, 1, 0}, {kGrey, kNV21, 0, 1, 0}, {kYUYV, kI420, 0, 1, 0},
      {kI420, kYUYV, 0, 1, 0}, {kI420, kYUYV, 4, 1, 0}, {kI420, kI420, 3, 1, 0}, {kI420, kI420, 5, 1, 0},
      {kI420, kI420, 1, 1, 0}, {kI420, kI420, 7, 1, 0}, {kI420, kI420, 0, 2, 0}, {kI420, kI420, 0, 2, 2},
      {kNV21, kNV21, 3, 1, 0}, {kNV21, kNV21, 5, 1, 0}, {kNV12, kNV12, 3, 1, 0}, {kNV21, kNV21, 7, 1, 0},
  };
  const MDWord cpu = qm::ReadCpuFeatures();
  Rng rng = {0x2545F491u};
  const MLong modes[] = {256, 256, 3, 2, 1};
  for (int iter = 0; iter < 600; ++iter) {
    const Case &c = cases[iter % (sizeof cases / sizeof cases[0])];
    const bool swap = c.orientation & 1;
    // Mostly even sizes and origins (the vector paths), sometimes odd ones (the fallbacks).
    const bool odd = rng.Below(4) == 0;
    const int w = 2 * (1 + rng.Below(40)) + (odd ? rng.Below(2) : 0), h = 2 * (1 + rng.Below(30)) + (odd ? rng.Below(2) : 0);
    const int sx = odd ? rng.Below(5) : 2 * rng.Below(3), sy = odd ? rng.Below(5) : 2 * rng.Below(3);
    const int sw = w * c.scale, sh = h * c.scale;
    const int dw = swap ? h : w, dh = swap ? w : h;
    MPPParam p = qmtest::FastParams(c.resample, c.orientation, modes[rng.Below(5)]);
    p.lSrcX = sx;
    p.lSrcY = sy;
    const int pad = rng.Below(9);
    const GuardedBuffer::Placement where = (iter & 1) ? GuardedBuffer::kEndAtGuard : GuardedBuffer::kStartAfterGuard;
    PaddedImage src(c.src, sx + sw, sy + sh, pad, where, rng.Next());
    PaddedImage ref(c.dst, dw, dh, pad, where, 0), fast(c.dst, dw, dh, pad, where, 0);
    PaddedImage narrow(c.dst, dw, dh, pad, where, 0);
    MPPImageInfo di = {c.dst, dw, dh, nullptr}, si = {c.src, sw, sh, nullptr};
    MRECT r = {0, 0, dw, dh};
    const bool sub = rng.Below(3) == 0;
    if (sub) {
      r.left = rng.Below(dw);
      r.top = rng.Below(dh);
      r.right = r.left + 1 + rng.Below(dw - r.left);
      r.bottom = r.top + 1 + rng.Below(dh - r.top);
    }
    // The C references, the CPU's variants, and those without AVX2 (SSE2 alone on the host).
    PaddedImage *outs[3] = {&ref, &fast, &narrow};
    const MDWord kernels[3] = {0, cpu, cpu & ~(MDWord)qm::kCpuAvx2};
    for (int k = 0; k < 3; ++k) {
      MPPHandle *hd = nullptr;
      ASSERT_EQ(MPPCreateWithKernels(&di, &si, &p, kernels[k], &hd), 0) << iter;
      ASSERT_EQ(MPProcess(hd, outs[k]->planes, sub ? &r : nullptr, outs[k]->pitches, src.planes, src.pitches), 0);
      MPPDestroy(hd);
    }
    ASSERT_TRUE(narrow.Same(ref)) << "without AVX2, iteration " << iter;
    ASSERT_TRUE(fast.Same(ref)) << "iteration " << iter << " " << qmtest::FormatName(c.src) << " to "
                                << qmtest::FormatName(c.dst) << " orientation " << c.orientation << " " << w << "x"
                                << h << " origin " << sx << "," << sy << " mode " << p.lBlockMode;
  }
}

}  // namespace

namespace {

// Every member reachable from MPPCreate: the YUV families' formats in every
// pairing, orientation, sampling and block mode, small sizes whose planes end
// at (or start after) a guard page; the CPU's handle equals the C one.
TEST(ConverterFastVariants, EveryMemberStaysInsideItsPlanes) {
  const MDWord sources[] = {kI420, 0x50000810u, 0x50000801u, 0x50000800u, kGrey, kNV21, kNV12, 0x70000004u, kYUYV,
                            0x16000777u};
  const MDWord dests[] = {kI420, 0x50000810u, 0x50000801u, 0x50000800u, kNV21, kNV12, 0x70000004u, kYUYV};
  const int sizes[][2] = {{16, 12}, {10, 7}};
  const MLong modes[] = {256, 3, 2};
  const MDWord cpu = qm::ReadCpuFeatures();
  int iter = 0;
  for (MDWord s : sources)
    for (MDWord d : dests)
      for (MLong o = 0; o < 8; ++o)
        for (int scale = 0; scale < 3; ++scale)  // 1:1, nearest 2:1, bilinear 1:2
          for (const auto &sz : sizes) {
            const MLong mode = modes[iter % 3];
            const int w = sz[0], h = sz[1];
            const int sw = scale == 1 ? 2 * w : scale == 2 ? w / 2 : w, sh = scale == 1 ? 2 * h : scale == 2 ? h / 2 : h;
            const bool swap = o & 1;
            const int dw = swap ? h : w, dh = swap ? w : h;
            const GuardedBuffer::Placement where =
                (++iter & 1) ? GuardedBuffer::kEndAtGuard : GuardedBuffer::kStartAfterGuard;
            PaddedImage src(s, sw, sh, 0, where, (uint32_t)iter);
            PaddedImage ref(d, dw, dh, 0, where, 0), fast(d, dw, dh, 0, where, 0);
            MPPImageInfo di = {d, dw, dh, nullptr}, si = {s, sw, sh, nullptr};
            const MPPParam p = qmtest::FastParams(scale == 2 ? 2 : 0, o, mode);
            for (int k = 0; k < 2; ++k) {
              PaddedImage &out = k == 0 ? ref : fast;
              MPPHandle *hd = nullptr;
              ASSERT_EQ(MPPCreateWithKernels(&di, &si, &p, k == 0 ? 0 : cpu, &hd), 0);
              ASSERT_EQ(MPProcess(hd, out.planes, nullptr, out.pitches, src.planes, src.pitches), 0);
              MPPDestroy(hd);
            }
            ASSERT_TRUE(fast.Same(ref)) << qmtest::FormatName(s) << " to " << qmtest::FormatName(d)
                                        << " orientation " << o << " scale " << scale << " " << w << "x" << h;
          }
}

}  // namespace
