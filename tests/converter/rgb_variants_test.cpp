// The RGB-side families' vector variants against their C references:
// random sizes, source origins, padded pitches, block modes, rectangles,
// adjustments and dither switches (row leftovers and odd origins included),
// every plane against a guard page, byte for byte: a handle of the C
// references against one of the CPU's variants.
#include <gtest/gtest.h>

#include <memory>
#include <string.h>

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
  int scale;  // 1 unit, 2 halved, 3 two thirds up (nearest); 4 halved, 5 two thirds up, 6 25:16 down (bilinear)
  MLong blockMode;  // 0: random
  int cell;  // 4: sizes and rectangles of whole 4x4 cells (the turned 32-bit blocks run on them)
};

const MDWord kI420 = 0x50000811u, kNV21 = 0x70000002u, kYUYV = 0x50000010u, kR565 = 0x15000454u,
             kBGR24 = 0x16000777u, kBGR32 = 0x17000777u, kI422H = 0x50000810u, kRGB24 = 0x16001777u;

TEST(ConverterRgbVariants, VariantsEqualTheirReferences) {
  const Case cases[] = {
      {kI420, kBGR32, 0, 1, 0},  {kI420, kBGR32, 3, 1, 0},  {kI420, kBGR32, 7, 1, 0}, {kI420, kBGR24, 0, 1, 0},
      {kI420, kBGR24, 6, 1, 0},  {kI420, kBGR24, 5, 1, 0},  {kI420, kR565, 0, 1, 0},  {kI420, kR565, 3, 1, 0},
      {kI422H, kR565, 2, 1, 0},  {kNV21, kR565, 0, 1, 0},   {kNV21, kR565, 4, 1, 0},  {kNV21, kR565, 5, 1, 0},   {kNV21, kR565, 5, 1, 2},  {kI420, kR565, 6, 1, 3},
      {kNV21, kR565, 0, 1, 2},
      {kYUYV, kBGR32, 0, 1, 0},  {kBGR32, kBGR32, 0, 2, 3}, {kBGR32, kBGR32, 3, 2, 3}, {kBGR32, kBGR32, 0, 3, 3},
      {kBGR32, kBGR32, 6, 3, 3},  {kBGR24, kI420, 0, 1, 0},  {kBGR24, kI420, 0, 1, 3},
      {kI420, kBGR32, 3, 1, 3, 4}, {kI420, kBGR32, 7, 1, 3, 4}, {kNV21, kBGR32, 3, 1, 3, 4},
      // Nearest resizes of 24- and 16-bit pixels (24-bit also with red and blue exchanged).
      {kBGR24, kBGR24, 0, 2, 0}, {kBGR24, kBGR24, 3, 3, 3}, {kBGR24, kBGR24, 6, 3, 0}, {kRGB24, kBGR24, 0, 3, 3}, {kRGB24, kBGR24, 0, 2, 3},
      {kR565, kR565, 0, 2, 0},   {kR565, kR565, 5, 3, 0},   {kR565, kR565, 0, 3, 3},
      // Planar YUV into 32- and 24-bit RGB, nearest (and unit into R,G,B).
      {kI420, kBGR32, 0, 3, 0},  {kI420, kBGR32, 0, 2, 3},  {kI420, kBGR32, 3, 3, 3, 4}, {kI420, kBGR24, 0, 3, 0},
      {kI422H, kBGR24, 6, 2, 0}, {kI420, kRGB24, 0, 3, 0},  {kI420, kRGB24, 7, 1, 0},
      // Planar YUV into 32- and 24-bit RGB, bilinear.
      {kI420, kBGR32, 0, 4, 0},  {kI420, kBGR32, 0, 5, 0},  {kI420, kBGR24, 0, 5, 0},  {kI420, kBGR24, 6, 4, 0},
      {kI422H, kBGR24, 3, 5, 0}, {kI420, kRGB24, 0, 5, 0},  {kI420, kRGB24, 5, 4, 0},
      // Full-range 4:2:0 into B,G,R at 25:16 down: a 1/4 JPEG decode loaded at 640 x 480.
      {kI420 | MPAF_CS_BT601_FULL, kBGR24, 0, 6, 0},
      // Planar YUV into 5-6-5, nearest and bilinear (dithered calls stay with the walk).
      {kI420, kR565, 0, 3, 0},   {kI422H, kR565, 6, 2, 0},  {kI420, kR565, 0, 5, 0},  {kI420, kR565, 3, 4, 0},
      // B,G,R,spare into YUYV in its members' four orientations.
      {kBGR32, kYUYV, 0, 1, 3, 4}, {kBGR32, kYUYV, 3, 1, 3, 4}, {kBGR32, kYUYV, 5, 1, 3, 4}, {kBGR32, kYUYV, 6, 1, 3, 4},
  };
  const MDWord cpu = qm::ReadCpuFeatures();
  Rng rng = {0x51ED270Bu};
  const MLong modes[] = {256, 256, 3, 2, 1};
  for (int iter = 0; iter < 1400; ++iter) {
    const Case &c = cases[iter % (sizeof cases / sizeof cases[0])];
    const bool swap = c.orientation & 1;
    const bool odd = c.cell == 0 && rng.Below(4) == 0;
    int w = 2 * (1 + rng.Below(40)) + (odd ? rng.Below(2) : 0), h = 2 * (1 + rng.Below(24)) + (odd ? rng.Below(2) : 0);
    if (c.cell) w = (w + 3) / 4 * 4, h = (h + 3) / 4 * 4;
    const int sx = odd ? rng.Below(5) : 2 * rng.Below(3), sy = odd ? rng.Below(5) : 2 * rng.Below(3);
    const int up = c.scale == 3 || c.scale == 5, down = c.scale == 2 || c.scale == 4;
    const int sw = down ? 2 * w : up ? (2 * w + 2) / 3 : c.scale == 6 ? (25 * w + 15) / 16 : w;
    const int sh = down ? 2 * h : up ? (2 * h + 2) / 3 : c.scale == 6 ? (25 * h + 15) / 16 : h;
    const int dw = swap ? h : w, dh = swap ? w : h;
    MPPParam p = qmtest::FastParams(c.scale >= 4 ? 2 : 0, c.orientation, c.blockMode ? c.blockMode : modes[rng.Below(5)]);
    p.lSrcX = sx;
    p.lSrcY = sy;
    p.lDither = rng.Below(2);
    const MLong adj[] = {0, 0, -128, 128, -60, 77};
    p.lBrightness = adj[rng.Below(6)];
    p.lContrast = adj[rng.Below(6)];
    p.lSaturation = adj[rng.Below(6)];
    const int pad = rng.Below(9);
    const GuardedBuffer::Placement where = (iter & 1) ? GuardedBuffer::kEndAtGuard : GuardedBuffer::kStartAfterGuard;
    PaddedImage src(c.src, sx + sw, sy + sh, pad, where, rng.Next());
    PaddedImage ref(c.dst, dw, dh, pad, where, 0), fast(c.dst, dw, dh, pad, where, 0);
    MPPImageInfo di = {c.dst, dw, dh, nullptr}, si = {c.src, sw, sh, nullptr};
    MRECT r = {0, 0, dw, dh};
    const bool sub = rng.Below(3) == 0;
    if (sub) {
      const int q = c.cell ? 4 : 1;
      r.left = q * rng.Below(dw / q);
      r.top = q * rng.Below(dh / q);
      r.right = r.left + q * (1 + rng.Below((dw - r.left) / q));
      r.bottom = r.top + q * (1 + rng.Below((dh - r.top) / q));
    }
    PaddedImage *outs[2] = {&ref, &fast};
    const MDWord kernels[2] = {0, cpu};
    for (int k = 0; k < 2; ++k) {
      MPPHandle *hd = nullptr;
      ASSERT_EQ(MPPCreateWithKernels(&di, &si, &p, kernels[k], &hd), 0) << iter;
      ASSERT_EQ(MPProcess(hd, outs[k]->planes, sub ? &r : nullptr, outs[k]->pitches, src.planes, src.pitches), 0);
      MPPDestroy(hd);
    }
    ASSERT_TRUE(fast.Same(ref)) << "iteration " << iter << " " << qmtest::FormatName(c.src) << " to "
                                << qmtest::FormatName(c.dst) << " orientation " << c.orientation << " " << w << "x"
                                << h << " origin " << sx << "," << sy << " mode " << p.lBlockMode;
  }
}

}  // namespace

namespace {

// Every RGB-side member reachable from MPPCreate: the families' formats in
// every pairing, orientation, sampling, block mode and dither switch, small
// sizes whose planes end at (or start after) a guard page, on the C
// references and on the CPU's variants (which must agree).
TEST(ConverterRgbVariants, EveryMemberStaysInsideItsPlanes) {
  const MDWord kB565 = 0x15001454u, kI444 = 0x50000800u;
  const MDWord sources[] = {kI420, kI422H, kI444, kNV21, kYUYV, kBGR24, kRGB24, kBGR32, kR565, kB565};
  const MDWord dests[] = {kBGR24, kRGB24, kBGR32, kR565, kB565, kI420, kI422H, kYUYV};
  const int sizes[][2] = {{16, 12}, {10, 7}};
  const MLong modes[] = {256, 3, 2, 1};
  const MDWord cpu = qm::ReadCpuFeatures();
  int iter = 0;
  for (MDWord s : sources)
    for (MDWord d : dests)
      for (MLong o = 0; o < 8; ++o)
        for (int scale = 0; scale < 3; ++scale)  // 1:1, nearest 2:1, bilinear 1:2
          for (const auto &sz : sizes) {
            ++iter;
            const int w = sz[0], h = sz[1];
            const int sw = scale == 1 ? 2 * w : scale == 2 ? w / 2 : w, sh = scale == 1 ? 2 * h : scale == 2 ? h / 2 : h;
            const bool swap = o & 1;
            const int dw = swap ? h : w, dh = swap ? w : h;
            const GuardedBuffer::Placement where = (iter & 1) ? GuardedBuffer::kEndAtGuard : GuardedBuffer::kStartAfterGuard;
            PaddedImage src(s, sw, sh, 0, where, (uint32_t)iter);
            PaddedImage ref(d, dw, dh, 0, where, 0), fast(d, dw, dh, 0, where, 0);
            MPPImageInfo di = {d, dw, dh, nullptr}, si = {s, sw, sh, nullptr};
            MPPParam p = qmtest::FastParams(scale == 2 ? 2 : 0, o, modes[iter % 4]);
            p.lDither = (iter >> 2) & 1;
            for (int k = 0; k < 2; ++k) {
              PaddedImage &out = k == 0 ? ref : fast;
              MPPHandle *hd = nullptr;
              ASSERT_EQ(MPPCreateWithKernels(&di, &si, &p, k == 0 ? 0 : cpu, &hd), 0);
              ASSERT_EQ(MPProcess(hd, out.planes, nullptr, out.pitches, src.planes, src.pitches), 0);
              MPPDestroy(hd);
            }
            ASSERT_TRUE(fast.Same(ref)) << qmtest::FormatName(s) << " to " << qmtest::FormatName(d) << " orientation "
                                        << o << " scale " << scale << " " << w << "x" << h;
          }
}

}  // namespace
