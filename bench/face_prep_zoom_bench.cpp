// Whole-frame zooms against libyuv (loaded at run time from libyuv.so.0, the
// Debian runtime package): the nearest-neighbour luma zoom of a VGA frame to
// the 160 x 120 detection image against ScalePlane with kFilterNone, and the
// B8G8R8 zoom at 1:1 against RGB24ToI420 (BGR bytes to 4:2:0 at one size).
// Each pair runs in one program; compare the times as a ratio.
#include <benchmark/benchmark.h>

#include <vector>

#include "face/prep/zoom_planes.h"
#include "tests/support/libyuv_peer.h"

namespace {

using qmtest::ScalePlaneFn;
typedef qmtest::PackedToI420Fn Rgb24ToI420Fn;

// The libyuv function of that name, or null with the run marked skipped.
void *LibYuvFunction(benchmark::State &state, const char *name) {
  void *fn = qmtest::LibYuvFunction(name);
  if (fn == nullptr) state.SkipWithError(QM_LIBYUV_MISSING);
  return fn;
}

const int kW = 640, kH = 480;

std::vector<unsigned char> Frame(size_t bytes) {
  std::vector<unsigned char> f(bytes);
  for (size_t i = 0; i < bytes; ++i) f[i] = (unsigned char)(i * 31 + (i >> 9));
  return f;
}

void BM_ZoomYUV420Y_Vga_To_160x120(benchmark::State &state) {
  auto src = Frame(kW * kH);
  std::vector<unsigned char> dst(160 * 120);
  for (auto _ : state) {
    ZoomYUV420Y(dst.data(), kW, 4096, 160, src.data(), 160, 120);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_ZoomYUV420Y_Vga_To_160x120);

void BM_LibYuvScalePlaneNone_Vga_To_160x120(benchmark::State &state) {
  ScalePlaneFn scale = (ScalePlaneFn)LibYuvFunction(state, "ScalePlane");
  if (scale == nullptr) return;
  auto src = Frame(kW * kH);
  std::vector<unsigned char> dst(160 * 120);
  for (auto _ : state) {
    scale(src.data(), kW, kW, kH, dst.data(), 160, 160, 120, 0);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_LibYuvScalePlaneNone_Vga_To_160x120);

void BM_ZoomYUV_B8G8R8_Vga_OneToOne(benchmark::State &state) {
  auto src = Frame(kW * kH * 3);
  std::vector<unsigned char> y(kW * kH), u(kW * kH / 4), v(kW * kH / 4);
  for (auto _ : state) {
    ZoomYUV_B8G8R8(y.data(), u.data(), v.data(), kW * 3, 1024, kW, src.data(), kW, kH, kW / 2);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_ZoomYUV_B8G8R8_Vga_OneToOne);

void BM_LibYuvRGB24ToI420_Vga(benchmark::State &state) {
  Rgb24ToI420Fn conv = (Rgb24ToI420Fn)LibYuvFunction(state, "RGB24ToI420");
  if (conv == nullptr) return;
  auto src = Frame(kW * kH * 3);
  std::vector<unsigned char> y(kW * kH), u(kW * kH / 4), v(kW * kH / 4);
  for (auto _ : state) {
    conv(src.data(), kW * 3, y.data(), kW, u.data(), kW / 2, v.data(), kW / 2, kW, kH);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_LibYuvRGB24ToI420_Vga);

}  // namespace
