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

// Both are even, so a quarter of the luma size is exactly one chroma plane: 4032 * 3024 = 12192768
// and 3048192. The largest product, 4 * kW * kH = 48771072, still fits an int.
const int kW = 4032, kH = 3024;

// Source pictures for both directions, without row padding. The Y, U and V patterns are filled on
// their own and are not a conversion of bgrx.
struct Planes {
  std::vector<unsigned char> y, u, v, bgrx;
  Planes() : y(kW * kH), u(kW * kH / 4), v(kW * kH / 4), bgrx(4 * kW * kH) {
    // i * 31 alone repeats every 256 bytes; the shifted term adds one more every 2048 bytes, so
    // the pattern drifts along the picture.
    for (size_t i = 0; i < bgrx.size(); ++i) bgrx[i] = (unsigned char)(i * 31 + (i >> 11));
    for (size_t i = 0; i < y.size(); ++i) y[i] = (unsigned char)(i * 7 + (i >> 12));
    for (size_t i = 0; i < u.size(); ++i) u[i] = (unsigned char)(i * 3), v[i] = (unsigned char)(i * 5 + 9);
  }
};

// Built on the first call, which each benchmark makes before its timed loop. All the benchmarks
// here read the same planes, so none may write to them.
Planes &Frame() {
  static Planes planes;
  return planes;
}

// The caller owns the handle and must pass it to MPPDestroy; null means the converter could not be
// created. Parameters other than the block mode stay zero.
MPPHandle *Create(MDWord dst, MDWord src) {
  MPPImageInfo d = {dst, kW, kH, nullptr}, s = {src, kW, kH, nullptr};
  MPPParam p = {};
  p.lBlockMode = 256;
  MPPHandle *h = nullptr;
  return MPPCreate(&d, &s, &p, &h) == 0 ? h : nullptr;
}

// Runs one conversion of the whole frame per iteration.
void RunConverter(benchmark::State &state, MDWord dstFormat, MByte *dst[3], const MLong dstPitch[3],
                  MDWord srcFormat, MByte *src[3], const MLong srcPitch[3]) {
  // Created and destroyed outside the loop, so the time covers the conversions alone.
  MPPHandle *h = Create(dstFormat, srcFormat);
  if (h == nullptr) return state.SkipWithError("MPPCreate failed");
  for (auto _ : state) {
    MPProcess(h, dst, nullptr, dstPitch, src, srcPitch);
    benchmark::DoNotOptimize(dst[0]);
  }
  MPPDestroy(h);
}

void BM_GenericBGRXToI420(benchmark::State &state) {
  Planes &f = Frame();
  // The vectors are zero-filled, so the output memory has been written once before timing starts.
  std::vector<unsigned char> y(kW * kH), u(kW * kH / 4), v(kW * kH / 4);
  MByte *dst[3] = {y.data(), u.data(), v.data()}, *src[3] = {f.bgrx.data(), nullptr, nullptr};
  // Pitches are in bytes: 16128 for the packed rows, 4032 for luma and 2016 for chroma.
  const MLong dp[3] = {kW, kW / 2, kW / 2}, sp[3] = {4 * kW, 0, 0};
  RunConverter(state, 0x50000811u, dst, dp, 0x17000777u, src, sp);
}
BENCHMARK(BM_GenericBGRXToI420)->Unit(benchmark::kMillisecond);

// libyuv's ARGB names a little-endian word, so its bytes in memory are B,G,R,A, the order of bgrx.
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

// The reverse direction starts from the shared Y, U and V planes, as its libyuv partner does, and
// writes to a buffer of its own.
void BM_GenericI420ToBGRX(benchmark::State &state) {
  Planes &f = Frame();
  std::vector<unsigned char> out(4 * kW * kH);
  MByte *dst[3] = {out.data(), nullptr, nullptr}, *src[3] = {f.y.data(), f.u.data(), f.v.data()};
  const MLong dp[3] = {4 * kW, 0, 0}, sp[3] = {kW, kW / 2, kW / 2};
  RunConverter(state, 0x17000777u, dst, dp, 0x50000811u, src, sp);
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

// Our benchmark comes first and its peer second. The strings must equal the function names given
// to BENCHMARK.
const char *const kRatioPairs[][2] = {{"BM_GenericBGRXToI420", "BM_LibyuvARGBToI420"},
                                      {"BM_GenericI420ToBGRX", "BM_LibyuvI420ToARGB"}};

}  // namespace

int main(int argc, char **argv) {
  return face_bench::RunAndPrintRatios(argc, argv, kRatioPairs, sizeof kRatioPairs / sizeof kRatioPairs[0]);
}
