// Palette work of the GIF path, single thread, with its peers in the same
// program: 8-bit palette rows to B, G, R through the line converter against
// OpenCV's applyColorMap with a 256-entry user map, and the 128-colour
// quantiser on a 1 MP colour frame against giflib's GifQuantizeBuffer. The
// ratios (peer time / our time) are printed after the runs.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "face_opencv_peer.h"  // RunRecorder (no OpenCV needed)
#include "imaging/line_convert.h"
#include "imaging/palette_quantize.h"

#ifdef QM_PALETTE_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef QM_PALETTE_BENCH_GIFLIB
#include <gif_lib.h>
#endif

namespace {

constexpr int kW = 1024, kH = 1024;

uint32_t Next(uint32_t &s) { return s = s * 1664525u + 1013904223u, s >> 8; }

const std::vector<uint8_t> &IndexFrame() {
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> f(size_t(kW) * kH);
    uint32_t s = 5;
    for (auto &v : f) v = uint8_t(Next(s));
    return f;
  }();
  return frame;
}

// B, G, R, A entries.
const std::vector<uint8_t> &Palette() {
  static const std::vector<uint8_t> pal = [] {
    std::vector<uint8_t> p(1024);
    uint32_t s = 9;
    for (auto &v : p) v = uint8_t(Next(s));
    return p;
  }();
  return pal;
}

// A colourful frame: smooth gradients with a little noise, rows of 3 x kW
// bytes (a multiple of 4).
const std::vector<uint8_t> &ColourFrame() {
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> f(size_t(kW) * kH * 3);
    uint32_t s = 3;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        uint8_t *p = &f[(size_t(y) * kW + x) * 3];
        const int n = int(Next(s) % 17) - 8;
        auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
        p[0] = clamp(x * 255 / kW + n);
        p[1] = clamp(y * 255 / kH - n);
        p[2] = clamp(((x + y) * 255 / (kW + kH) + (x * y) % 97) + n);
      }
    }
    return f;
  }();
  return frame;
}

void BM_LineIndex8ToBGR(benchmark::State &state) {
  MdConvertContext *ctx = nullptr;
  if (MdInitConvert(25u << 16 | 2u, &ctx) != 0 || MdSetPallette(ctx, Palette().data(), nullptr) != 0) {
    state.SkipWithError("no line converter");
    return;
  }
  std::vector<uint8_t> out(size_t(kW) * kH * 3);
  const uint8_t *src = IndexFrame().data();
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) MdConvertLine(src + size_t(y) * kW, out.data() + size_t(y) * kW * 3, kW, ctx);
    benchmark::DoNotOptimize(out.data());
  }
  MdUninitConvert(ctx);
}
BENCHMARK(BM_LineIndex8ToBGR)->Unit(benchmark::kMillisecond);

void BM_Quantize128(benchmark::State &state) {
  std::vector<uint8_t> indices(size_t(kW) * kH), palette(4 * 128);
  for (auto _ : state) {
    if (convert_RGB24_to_palette(ColourFrame().data(), indices.data(), kW, kH, 128, palette.data()) != 0) {
      state.SkipWithError("quantiser failed");
      return;
    }
    benchmark::DoNotOptimize(indices.data());
  }
}
BENCHMARK(BM_Quantize128)->Unit(benchmark::kMillisecond);

#ifdef QM_PALETTE_BENCH_OPENCV
void BM_OpenCvApplyColorMap(benchmark::State &state) {
  cv::setNumThreads(1);
  const cv::Mat src(kH, kW, CV_8UC1, const_cast<uint8_t *>(IndexFrame().data()));
  cv::Mat map(256, 1, CV_8UC3);
  for (int i = 0; i < 256; ++i) {
    cv::Vec3b &e = map.at<cv::Vec3b>(i, 0);  // OpenCV's B, G, R
    e[0] = Palette()[4 * i], e[1] = Palette()[4 * i + 1], e[2] = Palette()[4 * i + 2];
  }
  cv::Mat out;
  for (auto _ : state) {
    cv::applyColorMap(src, out, map);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvApplyColorMap)->Unit(benchmark::kMillisecond);
#endif

#ifdef QM_PALETTE_BENCH_GIFLIB
void BM_GiflibQuantizeBuffer(benchmark::State &state) {
  const size_t n = size_t(kW) * kH;
  std::vector<GifByteType> r(n), g(n), b(n), out(n);
  for (size_t i = 0; i < n; ++i) {
    r[i] = ColourFrame()[3 * i], g[i] = ColourFrame()[3 * i + 1], b[i] = ColourFrame()[3 * i + 2];
  }
  std::vector<GifColorType> map(256);
  for (auto _ : state) {
    int size = 128;
    if (GifQuantizeBuffer(kW, kH, &size, r.data(), g.data(), b.data(), out.data(), map.data()) != GIF_OK) {
      state.SkipWithError("GifQuantizeBuffer failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_GiflibQuantizeBuffer)->Unit(benchmark::kMillisecond);
#endif

const char *const kRatioPairs[][2] = {{"BM_LineIndex8ToBGR", "BM_OpenCvApplyColorMap"},
                                      {"BM_Quantize128", "BM_GiflibQuantizeBuffer"}};

}  // namespace

int main(int argc, char **argv) {
  return face_bench::RunAndPrintRatios(argc, argv, kRatioPairs, sizeof kRatioPairs / sizeof kRatioPairs[0]);
}
