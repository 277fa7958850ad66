// The smile engine's per-face preparation: a 140 x 110 mouth band of a
// 640 x 480 frame cropped to its 72 x 57 grey work image (afCvtSizeColor)
// and integrated with squares (qafIntegral), for a YUV layout (planar 4:2:0,
// luma plane) and an RGB one (B, G, R bytes); against OpenCV on one thread:
// cvtColor to grey (RGB only), resize with INTER_LINEAR and integral with
// squares. Ratios (OpenCV's time / ours) are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "face_opencv_peer.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/detect/band_crop.h"

#ifdef QM_BENCH_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kW = 640, kH = 480, kBandX = 250, kBandY = 260, kBandW = 140, kBandH = 110;

std::vector<unsigned char> Frame(int bytesPerPixel) {
  std::mt19937 rng(7);
  std::vector<unsigned char> px((size_t)kW * kH * bytesPerPixel);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (unsigned char)((i * 7 + (rng() & 15)) & 255);
  return px;
}

void Ours(benchmark::State &state, MLong code, int bytesPerPixel) {
  std::vector<unsigned char> px = Frame(bytesPerPixel);
  DetectorFrame f = {kW, kH, code, kW * bytesPerPixel, px.data(), nullptr, nullptr, px.data()};
  afImage *work = qsb::qafCreateImage(72, 57, AF_DEPTH_8U, 1, nullptr);
  afImage *sum = qsb::qafCreateImage(73, 58, AF_DEPTH_32S, 1, nullptr);
  afImage *sq = qsb::qafCreateImage(73, 58, AF_DEPTH_32S, 1, nullptr);
  for (auto _ : state) {
    qsb::afCvtSizeColor(work, kBandX, kBandY, kBandW, kBandH, &f, 0, 1);
    qsb::qafIntegral(work, sum, sq);
    benchmark::DoNotOptimize(sum->data[4 * 72]);
  }
  qsb::qafReleaseImage(&work, nullptr);
  qsb::qafReleaseImage(&sum, nullptr);
  qsb::qafReleaseImage(&sq, nullptr);
}

void BM_OursYuv420(benchmark::State &state) { Ours(state, 5, 1); }
void BM_OursBgr24(benchmark::State &state) { Ours(state, 1, 3); }
BENCHMARK(BM_OursYuv420);
BENCHMARK(BM_OursBgr24);

#ifdef QM_BENCH_HAVE_OPENCV
void Peer(benchmark::State &state, bool rgb) {
  cv::setNumThreads(1);
  std::vector<unsigned char> px = Frame(rgb ? 3 : 1);
  cv::Mat frame(kH, kW, rgb ? CV_8UC3 : CV_8UC1, px.data());
  cv::Mat grey, work, sum, sq;
  const cv::Rect band(kBandX, kBandY, kBandW, kBandH);
  for (auto _ : state) {
    if (rgb) {
      cv::cvtColor(frame(band), grey, cv::COLOR_BGR2GRAY);
      cv::resize(grey, work, cv::Size(72, 57), 0, 0, cv::INTER_LINEAR);
    } else {
      cv::resize(frame(band), work, cv::Size(72, 57), 0, 0, cv::INTER_LINEAR);
    }
    cv::integral(work, sum, sq, CV_32S, CV_32S);  // 32-bit squares, as ours
    benchmark::DoNotOptimize(sum.data[4 * 72]);
  }
}

void BM_OpenCvYuv420(benchmark::State &state) { Peer(state, false); }
void BM_OpenCvBgr24(benchmark::State &state) { Peer(state, true); }
BENCHMARK(BM_OpenCvYuv420);
BENCHMARK(BM_OpenCvBgr24);
#endif

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  face_bench::RunRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  bool any = false;
  for (const char *layout : {"Yuv420", "Bgr24"}) {
    const auto *ours = recorder.Find(std::string("BM_Ours") + layout);
    const auto *peer = recorder.Find(std::string("BM_OpenCv") + layout);
    if (!ours || !peer || ours->realTime <= 0) continue;
    if (!any) printf("\nratio (OpenCV's time / ours, crop to 72x57 grey plus integral, one thread):\n");
    any = true;
    printf("  %-7s %.2f  (%.0f vs %.0f ns)\n", layout, peer->realTime / ours->realTime,
           peer->realTime, ours->realTime);
  }
  if (!any) printf("\nno ratio: the OpenCV side did not run (built without OpenCV, or filtered out)\n");
  benchmark::Shutdown();
  return 0;
}
