// The bitmap transforms on a 12 MP capture (4000 x 3000; ImageMagick's plasma
// of seed 42, the picture of the JPEG benchmarks) against their peers in the
// same program, single thread: the frame filter's template roads
// (MdBitmapColorConvert of B,G,R into 4:2:0 against libyuv's RGB24ToI420;
// MdBitmapResample of a 1600 x 1200 B,G,R template into the 4:2:0 capture
// against RGB24ToI420 plus bilinear I420Scale, and of a B,G,R,A template,
// sampled nearest, against ARGBToI420 plus I420Scale without filtering), and
// MdBitmapRotate by 90 of B,G,R against OpenCV's cv::rotate. libyuv is
// loaded at run time. The ratios (peer time / our time) follow the runs.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "face_opencv_peer.h"  // RunRecorder
#include "qmbitmap.h"
#include "tests/support/libyuv_peer.h"
#include "tests/support/test_bitmap.h"

#ifdef QM_BENCH_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

const int kW = 4000, kH = 3000, kTW = 1600, kTH = 1200;

typedef int (*I420ScaleFn)(const qmtest::u8 *sy, int sys, const qmtest::u8 *su, int sus, const qmtest::u8 *sv,
                           int svs, int sw, int sh, qmtest::u8 *dy, int dys, qmtest::u8 *du, int dus,
                           qmtest::u8 *dv, int dvs, int dw, int dh, int filtering);

// The plasma picture as B,G,R rows (a gradient when ImageMagick is missing).
const std::vector<unsigned char> &Capture() {
  static std::vector<unsigned char> *bgr = nullptr;
  if (bgr != nullptr) return *bgr;
  bgr = new std::vector<unsigned char>(size_t(kW) * kH * 3);
  const std::string path = "/tmp/qm_bitmap_bench_plasma.ppm";
  const std::string cmd = "convert -seed 42 -size 4000x3000 plasma: -depth 8 " + path + " 2>/dev/null";
  FILE *f = system(cmd.c_str()) == 0 ? fopen(path.c_str(), "rb") : nullptr;
  bool ok = false;
  if (f != nullptr) {
    int w = 0, h = 0, maxv = 0;
    if (fscanf(f, "P6 %d %d %d", &w, &h, &maxv) == 3 && w == kW && h == kH && fgetc(f) != EOF)
      ok = fread(bgr->data(), 1, bgr->size(), f) == bgr->size();
    fclose(f);
    remove(path.c_str());
  }
  for (size_t i = 0; i < bgr->size(); i += 3) {
    if (ok) {
      std::swap((*bgr)[i], (*bgr)[i + 2]);  // R,G,B to B,G,R
    } else {
      const size_t p = i / 3;
      (*bgr)[i] = (unsigned char)(p % kW), (*bgr)[i + 1] = (unsigned char)(p / kW), (*bgr)[i + 2] = 128;
    }
  }
  if (!ok) fprintf(stderr, "ImageMagick's convert not found: a gradient stands in for the plasma\n");
  return *bgr;
}

// A bitmap of the benchmark (its allocation must succeed).
struct Bitmap : qmtest::TestBitmap {
  Bitmap(MDWord format, int w, int h) : TestBitmap(format, w, h) {
    if (status != 0) abort();
  }
};

// The capture's top-left w x h as a bitmap of 3 or 4 bytes per pixel.
void CopyIn(Bitmap &b, int bytes) {
  const std::vector<unsigned char> &src = Capture();
  for (int y = 0; y < b.bm.lHeight; ++y)
    for (int x = 0; x < b.bm.lWidth; ++x) {
      unsigned char *d = b.bm.pPlane[0] + y * b.bm.lPitch[0] + x * bytes;
      memcpy(d, &src[(size_t(y) * kW + x) * 3], 3);
      if (bytes == 4) d[3] = 255;
    }
}

void BM_ColorConvertBgrToI420_ours(benchmark::State &state) {
  Bitmap src(0x16000777u, kW, kH), dst(0x50000811u, kW, kH);
  CopyIn(src, 3);
  for (auto _ : state) {
    if (MdBitmapColorConvert(nullptr, &src.bm, &dst.bm) != 0) return state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(dst.bm.pPlane[0]);
  }
}
BENCHMARK(BM_ColorConvertBgrToI420_ours)->Unit(benchmark::kMillisecond);

void BM_ColorConvertBgrToI420_peer(benchmark::State &state) {
  auto fn = reinterpret_cast<qmtest::PackedToI420Fn>(qmtest::LibYuvFunction("RGB24ToI420"));
  if (fn == nullptr) return state.SkipWithError(QM_LIBYUV_MISSING);
  Bitmap src(0x16000777u, kW, kH), dst(0x50000811u, kW, kH);
  CopyIn(src, 3);
  for (auto _ : state) {
    fn(src.bm.pPlane[0], src.bm.lPitch[0], dst.bm.pPlane[0], dst.bm.lPitch[0], dst.bm.pPlane[1], dst.bm.lPitch[1],
       dst.bm.pPlane[2], dst.bm.lPitch[2], kW, kH);
    benchmark::DoNotOptimize(dst.bm.pPlane[0]);
  }
}
BENCHMARK(BM_ColorConvertBgrToI420_peer)->Unit(benchmark::kMillisecond);

void ResampleOurs(benchmark::State &state, MDWord format, int bytes) {
  Bitmap src(format, kTW, kTH), dst(0x50000811u, kW, kH);
  CopyIn(src, bytes);
  for (auto _ : state) {
    if (MdBitmapResample(nullptr, &src.bm, &dst.bm) != 0) return state.SkipWithError("resample failed");
    benchmark::DoNotOptimize(dst.bm.pPlane[0]);
  }
}

// libyuv: the template to 4:2:0 at its size, then scaled to the capture.
void ResamplePeer(benchmark::State &state, MDWord format, int bytes, const char *toI420, int filtering) {
  auto conv = reinterpret_cast<qmtest::PackedToI420Fn>(qmtest::LibYuvFunction(toI420));
  auto scale = reinterpret_cast<I420ScaleFn>(qmtest::LibYuvFunction("I420Scale"));
  if (conv == nullptr || scale == nullptr) return state.SkipWithError(QM_LIBYUV_MISSING);
  Bitmap src(format, kTW, kTH), mid(0x50000811u, kTW, kTH), dst(0x50000811u, kW, kH);
  CopyIn(src, bytes);
  const MBITMAP &m = mid.bm, &d = dst.bm;
  for (auto _ : state) {
    conv(src.bm.pPlane[0], src.bm.lPitch[0], m.pPlane[0], m.lPitch[0], m.pPlane[1], m.lPitch[1], m.pPlane[2],
         m.lPitch[2], kTW, kTH);
    scale(m.pPlane[0], m.lPitch[0], m.pPlane[1], m.lPitch[1], m.pPlane[2], m.lPitch[2], kTW, kTH, d.pPlane[0],
          d.lPitch[0], d.pPlane[1], d.lPitch[1], d.pPlane[2], d.lPitch[2], kW, kH, filtering);
    benchmark::DoNotOptimize(d.pPlane[0]);
  }
}

void BM_ResampleBgrTemplate_ours(benchmark::State &state) { ResampleOurs(state, 0x16000777u, 3); }
void BM_ResampleBgrTemplate_peer(benchmark::State &state) {
  ResamplePeer(state, 0x16000777u, 3, "RGB24ToI420", 2 /* kFilterBilinear */);
}
void BM_ResampleBgraTemplate_ours(benchmark::State &state) { ResampleOurs(state, 0x37000777u, 4); }
void BM_ResampleBgraTemplate_peer(benchmark::State &state) {
  ResamplePeer(state, 0x37000777u, 4, "ARGBToI420", 0 /* kFilterNone */);
}
BENCHMARK(BM_ResampleBgrTemplate_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleBgrTemplate_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleBgraTemplate_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleBgraTemplate_peer)->Unit(benchmark::kMillisecond);

void BM_RotateBgr90_ours(benchmark::State &state) {
  Bitmap src(0x16000777u, kW, kH), dst(0x16000777u, kH, kW);
  CopyIn(src, 3);
  for (auto _ : state) {
    if (MdBitmapRotate(nullptr, &src.bm, &dst.bm, 90) != 0) return state.SkipWithError("rotate failed");
    benchmark::DoNotOptimize(dst.bm.pPlane[0]);
  }
}
BENCHMARK(BM_RotateBgr90_ours)->Unit(benchmark::kMillisecond);

#ifdef QM_BENCH_HAVE_OPENCV
void BM_RotateBgr90_peer(benchmark::State &state) {
  cv::setNumThreads(1);
  Bitmap src(0x16000777u, kW, kH);
  CopyIn(src, 3);
  cv::Mat in(kH, kW, CV_8UC3, src.bm.pPlane[0], src.bm.lPitch[0]), out;
  for (auto _ : state) {
    cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_RotateBgr90_peer)->Unit(benchmark::kMillisecond);
#endif

const char *const kRatioPairs[][2] = {
    {"BM_ColorConvertBgrToI420_ours", "BM_ColorConvertBgrToI420_peer"},
    {"BM_ResampleBgrTemplate_ours", "BM_ResampleBgrTemplate_peer"},
    {"BM_ResampleBgraTemplate_ours", "BM_ResampleBgraTemplate_peer"},
    {"BM_RotateBgr90_ours", "BM_RotateBgr90_peer"},
};

}  // namespace

int main(int argc, char **argv) {
  return face_bench::RunAndPrintRatios(argc, argv, kRatioPairs, sizeof kRatioPairs / sizeof kRatioPairs[0]);
}
