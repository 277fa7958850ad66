// The converter's fast YUV families on camera conversions at 1920 x 1080 and
// 4032 x 3024 against libyuv in the same program (single thread, libyuv
// loaded at run time): libyuv with its SIMD, and with MaskCpuFlags(1) for its
// C paths as context. One handle per case, created once before the timed
// loop. The ratios (libyuv time / our time) are printed after the runs.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "converter_bench_image.h"
#include "face_opencv_peer.h"  // RunRecorder (no OpenCV needed)
#include "tests/support/libyuv_peer.h"

namespace {

using namespace pp_bench;

// The order must be that of kCases, since LibyuvOnce turns an entry's position back into one of
// these values.
enum CaseId { kNV21ToI420, kI420Rotate90, kI420Rotate270, kNV21ToI420Rotate270, kYUYVToI420, kI420ToYUYV,
              kI420HalfNearest, kI420HalfBilinear, kCaseCount };
// The orientation and resample codes go unchanged into MPPParam; LibyuvOnce translates them into
// an angle and a filter mode for libyuv.
struct Case {
  const char *name;
  MDWord src, dst;
  MLong orientation, resample;
  int scale;  // source pixels per destination pixel along each axis
};
// Orientations 3 and 5 are both odd and so swap width and height; their peers turn by 90 and 270.
// The resample code is nonzero only in the two halved cases.
const Case kCases[kCaseCount] = {
    {"NV21ToI420", kNV21, kI420, 0, 0, 1},          {"I420Rotate90", kI420, kI420, 3, 0, 1},
    {"I420Rotate270", kI420, kI420, 5, 0, 1},       {"NV21ToI420Rotate270", kNV21, kI420, 5, 0, 1},
    {"YUYVToI420", kYUYV, kI420, 0, 0, 1},          {"I420ToYUYV", kI420, kYUYV, 0, 0, 1},
    {"I420HalfNearest", kI420, kI420, 0, 1, 2},     {"I420HalfBilinear", kI420, kI420, 0, 2, 2},
};

// Fields not set here stay zero. TimeConverter derives the destination size from the orientation
// and the scale.
void RunOurs(benchmark::State &state, const Case &c, int w, int h) {
  MPPParam p = {};
  p.lBlockMode = 256;
  p.dwOrientation = c.orientation;
  p.lResample = c.resample;
  TimeConverter(state, c.src, c.dst, c.scale, w, h, p);
}

using qmtest::BiplanarRotateFn;
using qmtest::I420RotateFn;
using qmtest::I420ScaleFn;
using qmtest::MaskCpuFlagsFn;

// One libyuv call of the case; false when the function is missing.
bool LibyuvOnce(const Case &c, int w, int h, Image &s, Image &d) {
  // Serves as the chroma width of a full-size frame and, in the halved cases, as the luma width of
  // the destination.
  const int hw = w / 2;
  // Works only while c refers to an element of kCases itself: the entry at offset 4 is
  // kYUYVToI420. A copied Case would give a meaningless number.
  switch ((CaseId)(&c - kCases)) {
    case kNV21ToI420: {
      auto fn = (qmtest::BiplanarToI420Fn)qmtest::LibYuvFunction("NV21ToI420");
      if (!fn) return false;
      // The chroma plane is passed from its first byte, the V of the first pair, with a pitch of w
      // because w / 2 pairs take w bytes.
      fn(s.p[0].data(), w, s.p[1].data(), w, d.p[0].data(), w, d.p[1].data(), hw, d.p[2].data(), hw, w, h);
      return true;
    }
    case kI420Rotate90:
    case kI420Rotate270: {
      auto fn = (I420RotateFn)qmtest::LibYuvFunction("I420Rotate");
      if (!fn) return false;
      // The turned picture is h wide, so the output pitches come from h: 1080 and 540 for a 1920 x
      // 1080 source. Width and height are still those of the source.
      fn(s.p[0].data(), w, s.p[1].data(), hw, s.p[2].data(), hw, d.p[0].data(), h, d.p[1].data(), h / 2,
         d.p[2].data(), h / 2, w, h, c.orientation == 3 ? 90 : 270);
      return true;
    }
    case kNV21ToI420Rotate270: {
      // NV12ToI420Rotate with the chroma outputs exchanged reads VU pairs.
      auto fn = (BiplanarRotateFn)qmtest::LibYuvFunction("NV12ToI420Rotate");
      if (!fn) return false;
      // The turn and the split of the chroma pairs happen in a single call, so no intermediate
      // frame is needed here.
      fn(s.p[0].data(), w, s.p[1].data(), w, d.p[0].data(), h, d.p[2].data(), h / 2, d.p[1].data(), h / 2, w, h, 270);
      return true;
    }
    case kYUYVToI420: {
      auto fn = (qmtest::PackedToI420Fn)qmtest::LibYuvFunction("YUY2ToI420");
      if (!fn) return false;
      fn(s.p[0].data(), 2 * w, d.p[0].data(), w, d.p[1].data(), hw, d.p[2].data(), hw, w, h);
      return true;
    }
    case kI420ToYUYV: {
      auto fn = (qmtest::I420ToPackedFn)qmtest::LibYuvFunction("I420ToYUY2");
      if (!fn) return false;
      fn(s.p[0].data(), w, s.p[1].data(), hw, s.p[2].data(), hw, d.p[0].data(), 2 * w, w, h);
      return true;
    }
    case kI420HalfNearest:
    case kI420HalfBilinear: {
      auto fn = (I420ScaleFn)qmtest::LibYuvFunction("I420Scale");
      if (!fn) return false;
      // Both sides are halved, so destination chroma is a quarter of the source width: 1920 gives
      // 960 for luma and 480 for chroma. Resample code 2 selects libyuv's bilinear filter, the
      // other code point sampling.
      fn(s.p[0].data(), w, s.p[1].data(), hw, s.p[2].data(), hw, w, h, d.p[0].data(), hw, d.p[1].data(), w / 4,
         d.p[2].data(), w / 4, hw, h / 2, c.resample == 2 ? 2 : 0);
      return true;
    }
    default: return false;
  }
}

// Runs a case with libyuv's SIMD or, with plainC, on its C paths. The CPU mask is state of the
// whole library, so it is set before the loop and put back after it.
void RunLibyuv(benchmark::State &state, const Case &c, int w, int h, bool plainC) {
  int dw = 0, dh = 0;
  OutputSize(c.orientation, c.scale, w, h, &dw, &dh);
  Image src(c.src, w, h), dst(c.dst, dw, dh);
  auto mask = (MaskCpuFlagsFn)qmtest::LibYuvFunction("MaskCpuFlags");
  if (mask == nullptr) return state.SkipWithError(QM_LIBYUV_MISSING);
  // -1 allows every CPU feature libyuv detects. 1 keeps only the bit that marks detection as done,
  // which leaves the C code.
  mask(plainC ? 1 : -1);
  for (auto _ : state) {
    if (!LibyuvOnce(c, w, h, src, dst)) {
      state.SkipWithError(QM_LIBYUV_MISSING);
      // Leaves by break and not by return, so that the mask is still restored below.
      break;
    }
    benchmark::DoNotOptimize(dst.p[0].data());
  }
  // Without this, libyuv benchmarks that run after a plain C one would start with SIMD off.
  mask(-1);
  state.SetBytesProcessed(state.iterations() * (int64_t)w * h);
}

}  // namespace

int main(int argc, char **argv) {
  const int sizes[2][2] = {{1920, 1080}, {4032, 3024}};
  static std::vector<std::string> names;
  // The pointers taken with c_str() below must stay valid until the report, so the vector may not
  // reallocate: 3 names * 2 sizes * 8 cases = 48.
  names.reserve(3 * 2 * kCaseCount);
  // Two pairs for each case and size, 2 * 2 * 8 = 32, which is the value n reaches.
  static const char *pairs[4 * kCaseCount][2];
  size_t n = 0;
  for (const auto &sz : sizes)
    for (int i = 0; i < kCaseCount; ++i) {
      // A reference into the constant table, still valid when the registered lambdas run later; w
      // and h end with the loop body and are copied.
      const Case &c = kCases[i];
      const int w = sz[0], h = sz[1];
      const std::string tail = std::string(c.name) + "/" + std::to_string(w) + "x" + std::to_string(h);
      names.push_back("Ours/" + tail);
      const char *ours = names.back().c_str();
      benchmark::RegisterBenchmark(ours, [&c, w, h](benchmark::State &s) { RunOurs(s, c, w, h); })
          ->Unit(benchmark::kMillisecond);
      names.push_back("Libyuv/" + tail);
      const char *simd = names.back().c_str();
      benchmark::RegisterBenchmark(simd, [&c, w, h](benchmark::State &s) { RunLibyuv(s, c, w, h, false); })
          ->Unit(benchmark::kMillisecond);
      names.push_back("LibyuvC/" + tail);
      const char *plain = names.back().c_str();
      benchmark::RegisterBenchmark(plain, [&c, w, h](benchmark::State &s) { RunLibyuv(s, c, w, h, true); })
          ->Unit(benchmark::kMillisecond);
      // Our one measurement stands in both pairs, so each case gets a ratio against SIMD and
      // another against plain C without being timed twice.
      pairs[n][0] = ours, pairs[n][1] = simd, ++n;
      pairs[n][0] = ours, pairs[n][1] = plain, ++n;
    }
  return face_bench::RunAndPrintRatios(argc, argv, pairs, n);
}
