// The converter's generic kernel on a 4032 x 3024 photo against libyuv in the
// same program (single thread; libyuv loaded at run time): B,G,R,spare to
// planar 4:2:0, the framed-photo conversion that no fast family takes,
// against ARGBToI420, and back against I420ToARGB. The ratios (libyuv time /
// our time) are printed after the runs.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <vector>

#include "face_opencv_peer.h"  // RunRecorder (no OpenCV needed)
#include "qmpp.h"
#include "tests/support/libyuv_peer.h"

namespace {

const int kW = 4032, kH = 3024;

struct Planes {
  std::vector<unsigned char> y, u, v, bgrx;
  Planes() : y(kW * kH), u(kW * kH / 4), v(kW * kH / 4), bgrx(4 * kW * kH) {
    for (size_t i = 0; i < bgrx.size(); ++i) bgrx[i] = (unsigned char)(i * 31 + (i >> 11));
    for (size_t i = 0; i < y.size(); ++i) y[i] = (unsigned char)(i * 7 + (i >> 12));
    for (size_t i = 0; i < u.size(); ++i) u[i] = (unsigned char)(i * 3), v[i] = (unsigned char)(i * 5 + 9);
  }
};

Planes &Frame() {
  static Planes planes;
  return planes;
}

MPPHandle *Create(MDWord dst, MDWord src) {
  MPPImageInfo d = {dst, kW, kH, nullptr}, s = {src, kW, kH, nullptr};
  MPPParam p = {};
  p.lBlockMode = 256;
  MPPHandle *h = nullptr;
  return MPPCreate(&d, &s, &p, &h) == 0 ? h : nullptr;
}

void BM_GenericBGRXToI420(benchmark::State &state) {
  Planes &f = Frame();
  std::vector<unsigned char> y(kW * kH), u(kW * kH / 4), v(kW * kH / 4);
  MPPHandle *h = Create(0x50000811u, 0x17000777u);
  MByte *dst[3] = {y.data(), u.data(), v.data()}, *src[3] = {f.bgrx.data(), nullptr, nullptr};
  MLong dp[3] = {kW, kW / 2, kW / 2}, sp[3] = {4 * kW, 0, 0};
  for (auto _ : state) {
    MPProcess(h, dst, nullptr, dp, src, sp);
    benchmark::DoNotOptimize(y.data());
  }
  MPPDestroy(h);
}
BENCHMARK(BM_GenericBGRXToI420)->Unit(benchmark::kMillisecond);

void BM_LibyuvARGBToI420(benchmark::State &state) {
  auto fn = reinterpret_cast<qmtest::PackedToI420Fn>(qmtest::LibYuvFunction("ARGBToI420"));
  if (fn == nullptr) return state.SkipWithError(QM_LIBYUV_MISSING);
  Planes &f = Frame();
  std::vector<unsigned char> y(kW * kH), u(kW * kH / 4), v(kW * kH / 4);
  for (auto _ : state) {
    fn(f.bgrx.data(), 4 * kW, y.data(), kW, u.data(), kW / 2, v.data(), kW / 2, kW, kH);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_LibyuvARGBToI420)->Unit(benchmark::kMillisecond);

void BM_GenericI420ToBGRX(benchmark::State &state) {
  Planes &f = Frame();
  std::vector<unsigned char> out(4 * kW * kH);
  MPPHandle *h = Create(0x17000777u, 0x50000811u);
  MByte *dst[3] = {out.data(), nullptr, nullptr}, *src[3] = {f.y.data(), f.u.data(), f.v.data()};
  MLong dp[3] = {4 * kW, 0, 0}, sp[3] = {kW, kW / 2, kW / 2};
  for (auto _ : state) {
    MPProcess(h, dst, nullptr, dp, src, sp);
    benchmark::DoNotOptimize(out.data());
  }
  MPPDestroy(h);
}
BENCHMARK(BM_GenericI420ToBGRX)->Unit(benchmark::kMillisecond);

void BM_LibyuvI420ToARGB(benchmark::State &state) {
  auto fn = reinterpret_cast<qmtest::I420ToPackedFn>(qmtest::LibYuvFunction("I420ToARGB"));
  if (fn == nullptr) return state.SkipWithError(QM_LIBYUV_MISSING);
  Planes &f = Frame();
  std::vector<unsigned char> out(4 * kW * kH);
  for (auto _ : state) {
    fn(f.y.data(), kW, f.u.data(), kW / 2, f.v.data(), kW / 2, out.data(), 4 * kW, kW, kH);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LibyuvI420ToARGB)->Unit(benchmark::kMillisecond);

void PrintRatios(const face_bench::RunRecorder &recorder) {
  const char *pairs[][2] = {{"BM_GenericBGRXToI420", "BM_LibyuvARGBToI420"},
                            {"BM_GenericI420ToBGRX", "BM_LibyuvI420ToARGB"}};
  printf("\nratio (libyuv time / our time, one thread; above 1: ours is faster):\n");
  for (const auto &p : pairs) {
    const auto *ours = recorder.Find(p[0]);
    const auto *peer = recorder.Find(p[1]);
    if (ours && peer && ours->realTime > 0)
      printf("  %-22s vs %-22s %.3f\n", p[0], p[1], peer->realTime / ours->realTime);
    else
      printf("  %-22s vs %-22s (not run)\n", p[0], p[1]);
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  face_bench::RunRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  PrintRatios(recorder);
  benchmark::Shutdown();
  return 0;
}
