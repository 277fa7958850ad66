// The encoder's per-block kernels: the forward DCT with quantisation (SIMD
// forms bit-exact with the reference; accuracy against the float DCT of
// T.81 A.3.3) and the block coder (codes, runs, stuffing, range errors).
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "codecs/jpeg/enc_block.h"
#include "codecs/jpeg/enc_fdct.h"
#include "codecs/jpeg/enc_setup.h"
#include "codecs/jpeg/enc_writer.h"
#include "platform/cpu_features.h"
#include "support/jpeg_enc_rig.h"

using namespace jpegrig;

namespace {

// Divisor table of a quantisation table, as the set-up builds it.
std::vector<MWord> Divisors(const MWord *q) {
  std::vector<MWord> d(64);
  for (int i = 0; i < 64; ++i) d[i] = static_cast<MWord>((jpg_aanscale_tbl[i] * JpgEncReciprocal(q[i])) >> 15);
  return d;
}
std::vector<MWord> QualityTable(int quality, bool chroma) {
  std::vector<MWord> q(64);
  const int s = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  GetStdQuantTable(q.data(), chroma ? jpg_std_chrominance_quant_tbl : jpg_std_luminance_quant_tbl, s);
  return q;
}

std::vector<JpgFDCTQFn> SimdForms() {
  std::vector<JpgFDCTQFn> f;
  const MDWord cpu = qm::ReadCpuFeatures();
#if defined(__SSE2__)
  if (cpu & qm::kCpuSse2) f.push_back(JpgFDCTQ_SSE2);
#endif
#if defined(__arm__) || defined(__aarch64__)
  if (cpu & qm::kCpuNeon) f.push_back(JpgFDCTQ_NEON);
#endif
  (void)cpu;
  return f;
}

// Random, flat, extreme and alternating blocks: the ones that push every
// intermediate to its range.
std::vector<std::vector<MByte>> TestBlocks() {
  std::vector<std::vector<MByte>> blocks;
  Bytes noise = Noise(64, 3000, 1, 11);
  for (int b = 0; b < 3000; ++b) blocks.emplace_back(noise.begin() + 64 * b, noise.begin() + 64 * b + 64);
  for (int v : {0, 1, 127, 128, 254, 255}) blocks.emplace_back(64, static_cast<MByte>(v));
  for (int pattern = 0; pattern < 256; ++pattern) {
    std::vector<MByte> blk(64);
    for (int i = 0; i < 64; ++i) {
      const int r = i / 8, c = i % 8;
      const int bit = ((pattern >> (c % 8)) ^ (pattern >> ((r + 3) % 8))) & 1;
      blk[i] = bit ? 255 : 0;
    }
    blocks.push_back(blk);
  }
  return blocks;
}

TEST(JpegEncFdct, SimdFormsEqualTheReference) {
  const auto forms = SimdForms();
  if (forms.empty()) GTEST_SKIP() << "no SIMD form for this CPU";
  const auto blocks = TestBlocks();
  std::vector<std::vector<MWord>> tables;
  for (int q : {1, 50, 90, 100}) tables.push_back(Divisors(QualityTable(q, false).data()));
  std::vector<MWord> ones(64, 1);
  tables.push_back(Divisors(ones.data()));
  for (auto fn : forms)
    for (const auto &div : tables)
      for (const auto &blk : blocks)
        for (int step : {1, 3}) {
          std::vector<MByte> src(64 * step * 2);
          for (int i = 0; i < 64; ++i) src[(i / 8) * 8 * step * 2 + (i % 8) * step] = blk[i];
          int16_t ref[64], got[64];
          JpgFDCTQ_ARMV5(ref, src.data(), step, 8 * step * 2, div.data());
          fn(got, src.data(), step, 8 * step * 2, div.data());
          ASSERT_EQ(0, memcmp(ref, got, sizeof(ref))) << "step " << step;
        }
}

// The two-block form: each half as the reference, the two blocks apart in
// memory with their own pitches and divisor tables.
TEST(JpegEncFdct, TwoBlockFormEqualsTheReference) {
#if defined(__x86_64__) || defined(__i386__)
  if (!(qm::ReadCpuFeatures() & qm::kCpuAvx2)) GTEST_SKIP() << "no AVX2";
  const auto blocks = TestBlocks();
  const auto luma = Divisors(QualityTable(90, false).data()), chroma = Divisors(QualityTable(50, true).data());
  std::vector<MWord> ones(64, 1);
  const auto unit = Divisors(ones.data());
  const std::vector<MWord> *tables[3] = {&luma, &chroma, &unit};
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    std::vector<MByte> a(8 * 24), b(8 * 40);
    for (int k = 0; k < 64; ++k) {
      a[(k / 8) * 24 + k % 8] = blocks[i][k];
      b[(k / 8) * 40 + k % 8] = blocks[i + 1][k];
    }
    const MWord *da = tables[i % 3]->data(), *db = tables[(i + 1) % 3]->data();
    int16_t ref[128], got[128];
    JpgFDCTQ_ARMV5(ref, a.data(), 1, 24, da);
    JpgFDCTQ_ARMV5(ref + 64, b.data(), 1, 40, db);
    JpgFDCTQ2_AVX2(got, a.data(), 24, da, b.data(), 40, db);
    ASSERT_EQ(0, memcmp(ref, got, sizeof(ref))) << i;
  }
#else
  GTEST_SKIP() << "no two-block form on this CPU";
#endif
}

TEST(JpegEncFdct, FlatBlocksAndTruncation) {
  std::vector<MWord> q16(64, 16);
  const auto div = Divisors(q16.data());
  int16_t out[64];
  std::vector<MByte> flat(64, 128);
  JpgFDCTQ_ARMV5(out, flat.data(), 1, 8, div.data());
  for (int16_t v : out) EXPECT_EQ(v, 0);
  std::fill(flat.begin(), flat.end(), 255);
  JpgFDCTQ_ARMV5(out, flat.data(), 1, 8, div.data());
  EXPECT_EQ(out[0], 63);  // 127 * 8 / 16 = 63.5, truncated
  std::fill(flat.begin(), flat.end(), 0);
  JpgFDCTQ_ARMV5(out, flat.data(), 1, 8, div.data());
  EXPECT_EQ(out[0], -64);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(out[i], 0);
}

// Float DCT of T.81 A.3.3 truncated to quantiser steps against ours, over
// the 3072 luma blocks of the rig's picture. The maxima and the shares of
// coefficients off are the values measured there, rounded up.
TEST(JpegEncFdct, StaysNearTheFloatDct) {
  const int w = 512, h = 384;
  const Planes444 pic = ToYCbCr(Picture(w, h, 4), w, h);
  double cosines[8][8];
  for (int x = 0; x < 8; ++x)
    for (int u = 0; u < 8; ++u) cosines[x][u] = cos((2 * x + 1) * u * M_PI / 16);
  struct Case {
    int quality, maxSteps;
    double maxShareOff;
  } cases[] = {{50, 1, 0.0014}, {75, 1, 0.0039}, {90, 1, 0.0193}, {95, 2, 0.0525}, {100, 4, 0.2257}};
  for (const Case &c : cases) {
    const auto q = QualityTable(c.quality, false);
    const auto div = Divisors(q.data());
    int worst = 0;
    long off = 0, total = 0;
    for (int by = 0; by < h; by += 8)
      for (int bx = 0; bx < w; bx += 8) {
        const MByte *src = &pic.y[by * w + bx];
        int16_t ours[64];
        JpgFDCTQ_ARMV5(ours, src, 1, w, div.data());
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y)
              for (int x = 0; x < 8; ++x) s += (src[y * w + x] - 128.0) * cosines[x][u] * cosines[y][v];
            s *= 0.25 * (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2);
            const int ref = static_cast<int>(trunc(s / q[8 * v + u]));
            const int d = abs(ref - ours[8 * v + u]);
            worst = std::max(worst, d);
            off += d != 0;
            ++total;
          }
      }
    printf("quality %d: at most %d steps off, %.4f of coefficients off\n", c.quality, worst, double(off) / total);
    EXPECT_LE(worst, c.maxSteps) << c.quality;
    EXPECT_LE(double(off) / total, c.maxShareOff) << c.quality;
  }
}

// Whole pictures through the kernels chosen for this CPU and through the
// plain ones give the same bytes: 4:2:0 (pairs of luma and of chroma
// blocks), 4:4:4 (a luma block paired with a chroma one), grey (no pairs),
// packed YUYV and NV21 (samples a step apart), with edge MCUs and qualities
// up to 100.
TEST(JpegEncKernels, PicturesEqualThroughThePlainKernels) {
  struct Case {
    int layout, w, h, quality;
  } cases[] = {
      {QJL_JPGENC_YUV420, 320, 240, 90}, {QJL_JPGENC_YUV420, 203, 157, 100}, {QJL_JPGENC_YUV444, 203, 157, 75},
      {QJL_JPGENC_GREY, 203, 157, 90},   {QJL_JPGENC_YUYV, 120, 88, 90},     {QJL_JPGENC_NV21, 203, 157, 95},
  };
  for (const Case &c : cases) {
    const Planes444 pic = ToYCbCr(Picture(c.w, c.h, 7), c.w, c.h);
    const LayoutPlanes in = MakeLayout(pic, c.layout, 0);
    EncodeOptions o;
    o.width = c.w;
    o.height = c.h;
    o.layout = c.layout;
    o.quality = c.quality;
    const EncodeResult chosen = Encode(o, in);
    o.afterCreate = [](QJLJPGENC h) {
      JpgEncoder *enc = static_cast<JpgEncoder *>(h);
      enc->fdct = JpgFDCTQ_ARMV5;
      enc->fdct2 = nullptr;
      enc->block = JpgEncBlock_ARMV5;
    };
    const EncodeResult plain = Encode(o, in);
    ASSERT_EQ(chosen.destroy, 0) << c.layout;
    ASSERT_GT(plain.jpeg.size(), 1000u) << c.layout;
    EXPECT_EQ(chosen.jpeg, plain.jpeg) << "layout " << c.layout << " at " << c.w << "x" << c.h;
  }
}

// A grey encoder whose writer and component the block coder tests drive.
struct CoderRig {
  Sink sink;
  JpgEncoder *enc = nullptr;
  CoderRig(MDWord bufSize = 4096) {
    JpgEncCreateParams p = SinkParams(&sink, 8, 8);
    p.dwBufSize = bufSize;
    EXPECT_EQ(JpgEncInit(&enc, &p, nullptr, 0), 0);
  }
  ~CoderRig() { JpgEncUninit(enc); }
  JpgHufWriter *w() { return &enc->writer; }
  JpgEncComp *comp() { return enc->comp[0]; }
  // The coded bits as a string of 0 and 1 (stuffing dropped, the pending
  // bits included).
  std::string Bits() {
    std::string out;
    for (MByte *p = w()->buf; p < w()->ptr; ++p) {
      for (int b = 7; b >= 0; --b) out += ((*p >> b) & 1) ? '1' : '0';
      if (*p == 0xFF) ++p;
    }
    for (int b = 7; b >= 8 - w()->bits; --b) out += ((*w()->ptr >> b) & 1) ? '1' : '0';
    return out;
  }
};

TEST(JpegEncBlock, CodesOfTheTypicalTables) {
  struct Case {
    const char *name;
    int dcPred;
    std::vector<std::pair<int, int>> coefs;  // zig-zag position, value
    const char *bits;
    int lastPos;
  } cases[] = {
      // DC size 0 (00), end of block (1010)
      {"flat after the same DC", 5, {{0, 5}}, "001010", 0},
      // DC diff -3: size 2 (011), bits 00; AC 1 at position 1: 00 then 1; EOB
      {"small values", 0, {{0, -3}, {1, 1}}, "01100" "001" "1010", 2},
      // 20 zeros before position 21: F0 (11111111001), run 4 size 1 (111011) then 0 for -1
      {"run of twenty", 0, {{21, -1}}, "00" "11111111001" "111011" "0" "1010", 22},
      // position 63 non-zero: three F0, run 14 size 1 (1111111111101011), no end of block
      {"last position", 0, {{63, 1}}, "00" "11111111001" "11111111001" "11111111001" "1111111111101011" "1", 64},
  };
  for (const Case &c : cases) {
    CoderRig rig;
    rig.comp()->dcPred = c.dcPred;
    int16_t coef[64] = {};
    for (auto &zv : c.coefs) coef[jpg_natural_order[zv.first]] = static_cast<int16_t>(zv.second);
    ASSERT_EQ(JpgEncBlock_ARMV5(rig.w(), coef, rig.comp()), 0) << c.name;
    EXPECT_EQ(rig.Bits(), c.bits) << c.name;
    EXPECT_EQ(rig.comp()->lastPos, c.lastPos) << c.name;
    EXPECT_EQ(rig.comp()->dcPred, coef[0]) << c.name;
  }
}

TEST(JpegEncBlock, StuffsEveryCodedFF) {
  CoderRig rig(1 << 20);
  Bytes noise = Noise(64, 200, 2, 5);
  int ffs = 0;
  for (int b = 0; b < 200; ++b) {
    int16_t coef[64];
    for (int i = 0; i < 64; ++i) {
      const int v = (noise[128 * b + 2 * i] | (noise[128 * b + 2 * i + 1] << 8)) % 2047 - 1023;
      coef[i] = static_cast<int16_t>(i && (v & 3) ? 0 : v);  // three quarters zero
    }
    ASSERT_EQ(JpgEncBlock_ARMV5(rig.w(), coef, rig.comp()), 0);
  }
  for (MByte *p = rig.w()->buf; p < rig.w()->ptr; ++p)
    if (*p == 0xFF) {
      ++ffs;
      ASSERT_EQ(p[1], 0);
      ++p;
    }
  EXPECT_GT(ffs, 10);
}

// A value out of baseline range, or a symbol the table has no code for,
// refuses the block and keeps nothing of it.
TEST(JpegEncBlock, RefusedBlocksLeaveTheWriterAsItWas) {
  struct Case {
    const char *name;
    bool reduced;
    int dcPred;
    std::vector<std::pair<int, int>> coefs;
  } cases[] = {
      {"AC 1024", false, 0, {{5, 1024}}},
      {"AC -1024", false, 0, {{1, -1024}}},
      {"DC difference 2048", false, -1024, {{0, 1024}}},
      {"run of 4 in the reduced table", true, 0, {{5, 1}}},
      {"sixteen zeros in the reduced table", true, 0, {{20, 1}}},
  };
  for (const Case &c : cases) {
    CoderRig rig;
    if (c.reduced) {
      JpgEncSetStdHuffTables(rig.enc, 1);
      ASSERT_EQ(JpgEncCreateHuffTable(rig.enc), 0);
    }
    int16_t pre[64] = {};
    pre[0] = static_cast<int16_t>(c.dcPred);
    pre[1] = 3;
    rig.comp()->dcPred = 0;
    ASSERT_EQ(JpgEncBlock_ARMV5(rig.w(), pre, rig.comp()), 0);
    const std::string before = rig.Bits();
    int16_t coef[64] = {};
    for (auto &zv : c.coefs) coef[jpg_natural_order[zv.first]] = static_cast<int16_t>(zv.second);
    EXPECT_EQ(JpgEncBlock_ARMV5(rig.w(), coef, rig.comp()), 0x8004) << c.name;
    EXPECT_EQ(rig.Bits(), before) << c.name;
    EXPECT_EQ(rig.comp()->dcPred, c.dcPred) << c.name;
  }
}

std::vector<JpgEncBlockFn> BlockCoders() {
  std::vector<JpgEncBlockFn> f = {JpgEncBlock_Fast};
  const MDWord cpu = qm::ReadCpuFeatures();
#if defined(__SSE2__)
  if (cpu & qm::kCpuSse2) f.push_back(JpgEncBlock_SSE2);
#endif
#if defined(__x86_64__) || defined(__i386__)
  if (cpu & qm::kCpuAvx2) f.push_back(JpgEncBlock_AVX2);
#endif
#if defined(__arm__) || defined(__aarch64__)
  if (cpu & qm::kCpuNeon) f.push_back(JpgEncBlock_NEON);
#endif
  (void)cpu;
  return f;
}

// Sparse, dense, out-of-range and reduced-table blocks in a row: every form
// writes the reference's bytes and leaves the same writer and component.
TEST(JpegEncBlock, FastFormsWriteTheReferenceBytes) {
  Bytes noise = Noise(64, 2000, 2, 9);
  for (JpgEncBlockFn fn : BlockCoders())
    for (bool reduced : {false, true}) {
      CoderRig ref(256), got(256);
      if (reduced) {
        for (CoderRig *r : {&ref, &got}) {
          JpgEncSetStdHuffTables(r->enc, 1);
          ASSERT_EQ(JpgEncCreateHuffTable(r->enc), 0);
        }
      }
      for (int b = 0; b < 2000; ++b) {
        int16_t coef[64];
        const int density = b % 7;  // 0: flat ... 6: dense
        for (int i = 0; i < 64; ++i) {
          const uint8_t *n = &noise[128 * b + 2 * i];
          const int v = (n[0] | (n[1] << 8)) % (b % 50 == 0 ? 2200 : 300) - (b % 50 == 0 ? 1100 : 150);
          coef[i] = static_cast<int16_t>((n[0] % 7) < density ? v : 0);
        }
        const MLong a = JpgEncBlock_ARMV5(ref.w(), coef, ref.comp());
        const MLong c = fn(got.w(), coef, got.comp());
        ASSERT_EQ(a, c) << b;
        ASSERT_EQ(ref.comp()->dcPred, got.comp()->dcPred) << b;
        ASSERT_EQ(ref.comp()->lastPos, got.comp()->lastPos) << b;
        ASSERT_EQ(ref.w()->bits, got.w()->bits) << b;
        ASSERT_EQ(ref.w()->freeBytes, got.w()->freeBytes) << b;
      }
      ASSERT_EQ(JpgHufFlush(ref.w()), 0);
      ASSERT_EQ(JpgHufFlush(got.w()), 0);
      EXPECT_EQ(ref.sink.data, got.sink.data);
      EXPECT_GT(ref.sink.data.size(), 10000u);
    }
}

}  // namespace
