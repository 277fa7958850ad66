// The converter's RGB-side fast families on display and save conversions at
// 1920 x 1080 and 4032 x 3024 against libyuv in the same program (single
// thread, libyuv loaded at run time, with its SIMD). One handle per case,
// created once before the timed loop. The ratios (libyuv time / our time)
// are printed after the runs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "converter_bench_image.h"
#include "face_opencv_peer.h"  // RunRecorder (no OpenCV needed)
#include "tests/support/libyuv_peer.h"

namespace {

using namespace pp_bench;

// The values index kCases, so both lists must keep the same order; LibyuvOnce picks its call by
// this number. kCaseCount stays last because it sizes the tables.
enum CaseId { kI420ToRGB565, kNV21ToRGB565, kI420ToRGB565Dither, kI420ToRGB24, kI420ToARGB, kI420ToARGBRotate90,
              kYUY2ToARGB, kRGB24ToI420, kARGBHalfNearest, kCaseCount };
// One conversion, described once for both sides: RunOurs copies the fields into MPPParam, while
// LibyuvOnce goes by the entry's position in the table.
struct Case {
  const char *name;
  MDWord src, dst;
  MLong orientation, dither, blockMode;
  int scale;  // source pixels per destination pixel along each axis
};
// Orientation 3 is odd, so OutputSize swaps width and height; the libyuv side turns by 90 for it.
// The last entry is the only one with a scale of 2 and another block mode.
const Case kCases[kCaseCount] = {
    {"I420ToRGB565", kI420, kR565, 0, 0, 256, 1},     {"NV21ToRGB565", kNV21, kR565, 0, 0, 256, 1},
    {"I420ToRGB565Dither", kI420, kR565, 0, 1, 256, 1}, {"I420ToRGB24", kI420, kBGR24, 0, 0, 256, 1},
    {"I420ToARGB", kI420, kBGR32, 0, 0, 256, 1},      {"I420ToARGBRotate90", kI420, kBGR32, 3, 0, 256, 1},
    {"YUY2ToARGB", kYUYV, kBGR32, 0, 0, 256, 1},      {"RGB24ToI420", kBGR24, kI420, 0, 0, 256, 1},
    {"ARGBHalfNearest", kBGR32, kBGR32, 0, 0, 3, 2},
};

void RunOurs(benchmark::State &state, const Case &c, int w, int h) {
  MPPParam p = {};
  p.lBlockMode = c.blockMode;
  p.dwOrientation = c.orientation;
  p.lDither = c.dither;
  TimeConverter(state, c.src, c.dst, c.scale, w, h, p);
}

// These types must match libyuv's C signatures exactly. The functions are found by name at run
// time and cast, so the compiler cannot notice a wrong parameter.
typedef int (*I420ToRgbFn)(const u8 *y, int ys, const u8 *u, int us, const u8 *v, int vs, u8 *dst, int ds, int w,
                           int h);
typedef int (*I420ToRgbDitherFn)(const u8 *y, int ys, const u8 *u, int us, const u8 *v, int vs, u8 *dst, int ds,
                                 const u8 *dither4x4, int w, int h);
typedef int (*BiplanarToRgbFn)(const u8 *y, int ys, const u8 *uv, int uvs, u8 *dst, int ds, int w, int h);
typedef int (*PackedToRgbFn)(const u8 *src, int ss, u8 *dst, int ds, int w, int h);
typedef int (*ArgbScaleFn)(const u8 *src, int ss, int sw, int sh, u8 *dst, int ds, int dw, int dh, int filtering);

// One libyuv call of the case (with `tmp` for a turn first); false when a function is missing.
bool LibyuvOnce(const Case &c, int w, int h, Image &s, Image &d, Image &tmp) {
  const int hw = w / 2;
  // Takes the input and its size as arguments because the rotated case passes tmp, which is h wide
  // and w high, instead of s. The input pitches follow from iw, as Image adds no row padding.
  auto rgb = [&](const char *name, const Image &in, int iw, int ih) {
    auto fn = (I420ToRgbFn)qmtest::LibYuvFunction(name);
    if (fn) fn(in.p[0].data(), iw, in.p[1].data(), iw / 2, in.p[2].data(), iw / 2, d.p[0].data(), (int)d.pitches[0], iw, ih);
    return fn != nullptr;
  };
  // The case number is the distance from the start of the table, so c must refer to an element of
  // kCases and not to a copy: &kCases[3] gives 3, kI420ToRGB24.
  switch ((CaseId)(&c - kCases)) {
    case kI420ToRGB565: return rgb("I420ToRGB565", s, w, h);
    case kI420ToRGB24: return rgb("I420ToRGB24", s, w, h);
    case kI420ToARGB: return rgb("I420ToARGB", s, w, h);
    case kNV21ToRGB565: {
      // NV12 and NV21 differ only in the byte order within a chroma pair, so plane layout and
      // pitch are the same for both.
      auto fn = (BiplanarToRgbFn)qmtest::LibYuvFunction("NV12ToRGB565");
      if (fn) fn(s.p[0].data(), w, s.p[1].data(), w, d.p[0].data(), (int)d.pitches[0], w, h);
      return fn != nullptr;
    }
    case kI420ToRGB565Dither: {
      auto fn = (I420ToRgbDitherFn)qmtest::LibYuvFunction("I420ToRGB565Dither");
      if (fn)
        fn(s.p[0].data(), w, s.p[1].data(), hw, s.p[2].data(), hw, d.p[0].data(), (int)d.pitches[0], nullptr, w, h);
      return fn != nullptr;
    }
    case kI420ToARGBRotate90: {
      // Done in two passes, a turn into tmp and then the colour conversion, and both are timed.
      // For 1920 x 1080, tmp has 1920 rows with pitches of 1080 for luma and 540 for chroma.
      auto turn = (qmtest::I420RotateFn)qmtest::LibYuvFunction("I420Rotate");
      if (!turn) return false;
      turn(s.p[0].data(), w, s.p[1].data(), hw, s.p[2].data(), hw, tmp.p[0].data(), h, tmp.p[1].data(), h / 2,
           tmp.p[2].data(), h / 2, w, h, 90);
      return rgb("I420ToARGB", tmp, h, w);
    }
    case kYUY2ToARGB: {
      auto fn = (PackedToRgbFn)qmtest::LibYuvFunction("YUY2ToARGB");
      if (fn) fn(s.p[0].data(), 2 * w, d.p[0].data(), (int)d.pitches[0], w, h);
      return fn != nullptr;
    }
    case kRGB24ToI420: {
      auto fn = (qmtest::PackedToI420Fn)qmtest::LibYuvFunction("RGB24ToI420");
      if (fn) fn(s.p[0].data(), 3 * w, d.p[0].data(), w, d.p[1].data(), hw, d.p[2].data(), hw, w, h);
      return fn != nullptr;
    }
    case kARGBHalfNearest: {
      auto fn = (ArgbScaleFn)qmtest::LibYuvFunction("ARGBScale");
      // Filtering 0 is point sampling, the counterpart of our nearest case: 1920 x 1080 becomes
      // 960 x 540 with a pitch of 3840 bytes.
      if (fn) fn(s.p[0].data(), 4 * w, w, h, d.p[0].data(), (int)d.pitches[0], w / 2, h / 2, 0);
      return fn != nullptr;
    }
    default: return false;
  }
}

void RunLibyuv(benchmark::State &state, const Case &c, int w, int h) {
  const bool swap = c.orientation & 1;
  int dw = 0, dh = 0;
  OutputSize(c.orientation, c.scale, w, h, &dw, &dh);
  // Only the turned case uses tmp, as a 4:2:0 frame with the sides swapped. For the others it is a
  // 2 x 2 packed image of 8 bytes that merely fills the parameter.
  Image src(c.src, w, h), dst(c.dst, dw, dh), tmp(swap ? kI420 : kYUYV, swap ? h : 2, swap ? w : 2);
  for (auto _ : state) {
    // The lookup by name is part of LibyuvOnce and therefore lies inside the timed loop.
    if (!LibyuvOnce(c, w, h, src, dst, tmp)) {
      state.SkipWithError(QM_LIBYUV_MISSING);
      break;
    }
    benchmark::DoNotOptimize(dst.p[0].data());
  }
  // Counts source pixels, not bytes, just as TimeConverter does, so the rates of both sides can be
  // compared.
  state.SetBytesProcessed(state.iterations() * (int64_t)w * h);
}

}  // namespace

int main(int argc, char **argv) {
  const int sizes[2][2] = {{1920, 1080}, {4032, 3024}};
  static std::vector<std::string> names;
  // pairs and the registration keep c_str() pointers into these strings. The reserve covers all 2
  // * 2 * 9 = 36 names, so the vector does not reallocate and move them; a further name per case
  // needs a larger reserve.
  names.reserve(2 * 2 * kCaseCount);
  static const char *pairs[2 * kCaseCount][2];
  size_t n = 0;
  for (const auto &sz : sizes)
    for (int i = 0; i < kCaseCount; ++i) {
      // Refers to the constant table, so the lambdas may capture it by reference and run after
      // this loop has ended. w and h are locals and are captured by value.
      const Case &c = kCases[i];
      const int w = sz[0], h = sz[1];
      const std::string tail = std::string(c.name) + "/" + std::to_string(w) + "x" + std::to_string(h);
      names.push_back("Ours/" + tail);
      const char *ours = names.back().c_str();
      benchmark::RegisterBenchmark(ours, [&c, w, h](benchmark::State &s) { RunOurs(s, c, w, h); })
          ->Unit(benchmark::kMillisecond);
      names.push_back("Libyuv/" + tail);
      const char *peer = names.back().c_str();
      benchmark::RegisterBenchmark(peer, [&c, w, h](benchmark::State &s) { RunLibyuv(s, c, w, h); })
          ->Unit(benchmark::kMillisecond);
      // One pair per case and size, 2 * 9 = 18 in the end, which fills the array exactly.
      pairs[n][0] = ours, pairs[n][1] = peer, ++n;
    }
  return face_bench::RunAndPrintRatios(argc, argv, pairs, n);
}
