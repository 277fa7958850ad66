// The scaled inverse DCTs: the kernels against their plain references on
// random blocks of every shortcut class, the SIMD form bit-exact to the
// plain kernel (even on wrapping crafted values), and the fixed points.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "codecs/jpeg/jpg_idct.h"
#include "codecs/jpeg/jpg_tables.h"
#include "platform/cpu_features.h"

namespace {

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

struct Case {
  int16_t block[64];
  int32_t dequant[64];
  int last;
};

// Coefficients at zig-zag 0 to last (the last one non-zero), table of scale s.
Case RandomCase(Rng &rng, int scale, int last, int magnitude) {
  Case c;
  memset(c.block, 0, sizeof c.block);
  MWord q[64];
  for (int k = 0; k < 64; ++k) q[k] = static_cast<MWord>(rng.Range(1, 60));
  JpgBuildDequant(c.dequant, q, scale);
  for (int k = 0; k <= last; ++k)
    c.block[jpg_natural_order[k]] = static_cast<int16_t>(rng.Range(-magnitude, magnitude));
  if (c.block[jpg_natural_order[last]] == 0) c.block[jpg_natural_order[last]] = 1;
  c.last = last;
  return c;
}

struct Kernel {
  const char *name;
  JpgIdctFn fast, reference;
  int scale;
  int classes[4];  // largest last position of each shortcut class
  int inexactClass;  // the class whose folded multipliers round differently (-1 none)
};

std::vector<MByte> Transform(JpgIdctFn fn, const Case &c, int n) {
  Case copy = c;
  std::vector<MByte> out(static_cast<size_t>(n) * n + 16, 0xA5);
  int32_t work[64];
  fn(out.data(), copy.block, 1, n, copy.dequant, 0, copy.last, work);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(copy.block[k], 0) << "coefficient " << k << " left";
  for (size_t i = static_cast<size_t>(n) * n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5);
  return out;
}

TEST(JpegIdct, KernelsMatchTheirReferencesInEveryShortcutClass) {
  const Kernel kernels[] = {
      {"8", JpgDQIDCT8_ARMV5, JpgDQIDCT8, 0, {0, 2, 9, 63}, 1},
      {"4", JpgDQIDCT4_ARMV5, JpgDQIDCT4, 1, {0, 2, 24, 24}, -1},
      {"2", JpgDQIDCT2_ARMV5, JpgDQIDCT2, 2, {0, 4, 4, 4}, -1},
  };
  Rng rng{12345};
  for (const Kernel &k : kernels) {
    const int n = 8 >> k.scale;
    for (int cls = 0; cls < 4; ++cls)
      for (int i = 0; i < 300; ++i) {
        const int lo = cls == 0 ? 0 : k.classes[cls - 1] + 1;
        if (lo > k.classes[cls]) break;
        Case c = RandomCase(rng, k.scale, rng.Range(lo, k.classes[cls]), 40);
        std::vector<MByte> a = Transform(k.fast, c, n), b = Transform(k.reference, c, n);
        for (int p = 0; p < n * n; ++p) {
          int d = a[p] - b[p];
          EXPECT_LE(d < 0 ? -d : d, cls == k.inexactClass ? 1 : 0) << k.name << " class " << cls << " sample " << p;
        }
      }
  }
}

// Each form against the plain kernel on random blocks of every last
// position: small, realistic and crafted (wrapping) magnitudes.
void ExpectFormsMatch(const std::vector<JpgIdctFn> &forms, JpgIdctFn plain, int scale, uint32_t seed) {
  const int n = 8 >> scale;
  for (JpgIdctFn simd : forms) {
    Rng rng{seed};
    for (int i = 0; i < 4000; ++i) {
      const int last = i % 64;
      const int magnitude = i % 3 == 0 ? 20 : i % 3 == 1 ? 1000 : 32767;
      Case c = RandomCase(rng, scale, last, magnitude);
      if (i % 3 == 2)
        for (int k = 0; k < 64; ++k) c.dequant[k] = static_cast<int32_t>(rng.Next() << 8);
      ASSERT_EQ(Transform(simd, c, n), Transform(plain, c, n)) << "case " << i << " last " << last;
    }
  }
}

TEST(JpegIdct, SimdFormsEqualThePlainKernels) {
  std::vector<JpgIdctFn> full, half;
  const MDWord features = qm::ReadCpuFeatures();
#if defined(__x86_64__) || defined(__i386__)
  if (features & qm::kCpuSse2) {
    full.push_back(JpgDQIDCT8_SSE2);
    half.push_back(JpgDQIDCT4_SSE2);
  }
  if (features & qm::kCpuAvx2) {
    full.push_back(JpgDQIDCT8_AVX2);
    half.push_back(JpgDQIDCT4_AVX2);
  }
#elif defined(__arm__) || defined(__aarch64__)
  if (features & qm::kCpuNeon) {
    full.push_back(JpgDQIDCT8_NEON);
    half.push_back(JpgDQIDCT4_NEON);
  }
#endif
  if (full.empty()) GTEST_SKIP() << "no SIMD kernel on this processor";
  ExpectFormsMatch(full, JpgDQIDCT8_ARMV5, 0, 777);
  ExpectFormsMatch(half, JpgDQIDCT4_ARMV5, 1, 31337);
}

// A block of only a DC of 10 with quantiser 16 gives 148 at every scale; DC
// terms beyond the range clamp.
TEST(JpegIdct, FlatBlocksAtEveryScale) {
  const JpgIdctFn kernels[4] = {JpgDQIDCT8_ARMV5, JpgDQIDCT4_ARMV5, JpgDQIDCT2_ARMV5, JpgDQIDCT1};
  const struct {
    int16_t dc;
    MByte want;
  } cases[] = {{10, 148}, {100, 255}, {-100, 0}, {0, 128}};
  for (int s = 0; s < 4; ++s)
    for (const auto &tc : cases) {
      MWord q[64];
      for (int k = 0; k < 64; ++k) q[k] = 16;
      Case c;
      memset(c.block, 0, sizeof c.block);
      JpgBuildDequant(c.dequant, q, s);
      c.block[0] = tc.dc;
      c.last = 0;
      const int n = 8 >> s;
      std::vector<MByte> out = Transform(kernels[s], c, n);
      for (int p = 0; p < n * n; ++p) EXPECT_EQ(out[p], tc.want) << "scale " << s << " dc " << tc.dc;
    }
  EXPECT_EQ(jpg_idct_scale_tbl[3][0], 64);  // 1/8: entry 0 = q[0] * 64
}

TEST(JpegIdct, LineShiftWritesEveryRowTwice) {
  Rng rng{99};
  Case c = RandomCase(rng, 0, 30, 30);
  Case copy = c;
  std::vector<MByte> once = Transform(JpgDQIDCT8_ARMV5, c, 8);
  std::vector<MByte> twice(16 * 8, 0);
  int32_t work[64];
  JpgDQIDCT8_ARMV5(twice.data(), copy.block, 1, 16, copy.dequant, 1, copy.last, work);
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(twice[16 * r + x], once[8 * r + x]);
      EXPECT_EQ(twice[16 * r + 8 + x], once[8 * r + x]);
    }
}

// The same digest on every target: the kernels' arithmetic is fixed-width.
TEST(JpegIdct, DigestIsTheSameOnEveryTarget) {
  JpgIdctSet set;
  JpgIdctChoose(&set, qm::ReadCpuFeatures());
  Rng rng{4242};
  uint32_t digest = 2166136261u;
  for (int i = 0; i < 2000; ++i) {
    const int s = i % 4;
    Case c = RandomCase(rng, s, s == 3 ? 0 : rng.Range(0, 63 >> s), i % 5 == 0 ? 30000 : 60);
    const int n = 8 >> s;
    std::vector<MByte> out = Transform(set.byScale[s], c, n);
    for (int p = 0; p < n * n; ++p) digest = (digest ^ out[p]) * 16777619u;
  }
  EXPECT_EQ(digest, 1894501696u);
}

}  // namespace
