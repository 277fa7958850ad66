// The smile and blink engines per face, one thread, against OpenCV's
// detectMultiScale (scale factor 1.15) over the same bands and range of
// window widths: QSSD_SmileDetect at one scale (scale 1, 35-pixel windows,
// the busiest: 272 windows) against haarcascade_smile.xml on the mouth
// band with 35-pixel windows only; QSBD_BlinkDetect (both eye bands when no
// eye is found on the first) against haarcascade_eye.xml on both eye bands
// with widths 29 to 58. The frame is grey noise (no smile, no eye: every
// window is evaluated until it is rejected). Ratios (OpenCV's time / ours)
// are printed after the runs. Without the trained cascades in the build the
// engines run stand-ins of their shapes (random content), and say so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "face_opencv_peer.h"
#include "qmsmileblink.h"
#include "smileblink/cascade_blob_builder.h"
#include "smileblink/engine/blink_engine.h"
#include "smileblink/engine/smile_engine.h"
#include "smileblink/model/trained_cascades.h"

#if defined(QM_BENCH_HAVE_OPENCV) && defined(QM_OPENCV_SMILE_CASCADE)
#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>
#define QM_BENCH_OPENCV_SMILE 1
#endif

namespace {

constexpr int kW = 640, kH = 480;
// Face boxes whose bands copy one to one into the work images: a 70 x 70
// face gives a 72 x 57 mouth band at (l - 1, t + 20); a 168 x 169 face
// gives 72 x 65 eye bands at (l + 12, t + 22) and (l + 84, t + 22).
constexpr int kSmileL = 200, kSmileT = 150, kEyeL = 200, kEyeT = 100;

std::vector<unsigned char> Frame() {
  std::vector<unsigned char> px((size_t)kW * kH * 3 / 2, 128);
  std::mt19937 rng(11);
  for (int i = 0; i < kW * kH; ++i) px[(size_t)i] = (unsigned char)(60 + rng() % 140);
  return px;
}

struct Blob {
  std::vector<uint8_t> bytes;
  const MByte *data = nullptr;
  MDWord length = 0;
  bool trained = false;
};

Blob Cascade(qsb::TrainedCascadeId id, int w, int h, const std::vector<int> &counts, int type2) {
  Blob b;
  const qsb::CascadeBlob t = qsb::TrainedCascade(id);
  if (t.data) {
    b.data = t.data, b.length = t.length, b.trained = true;
    return b;
  }
  b.bytes = sbtest::Write(sbtest::RandomBlob(97, w, h, counts, type2));
  b.data = b.bytes.data(), b.length = (MDWord)b.bytes.size();
  return b;
}

bool g_trained = true;

void BM_OursSmile(benchmark::State &state) {
  const Blob smile = Cascade(qsb::kCascSmile27, 20, 14, {10, 20, 25, 30, 40, 50, 60, 70, 55}, 33);
  const Blob kids = Cascade(qsb::kCascKidSmileOnly32, 20, 14, {8, 14, 17, 20, 26, 31, 33, 17}, 2);
  g_trained = g_trained && smile.trained && kids.trained;
  SmileEngine *e = nullptr;
  if (qsb::InitSmileEngineFromBlobs(nullptr, &e, 2, smile.data, smile.length, kids.data, kids.length) != 0) {
    state.SkipWithError("smile engine init failed");
    return;
  }
  QSSD_SetKidsPriority(e, 0);
  std::vector<unsigned char> px = Frame();
  DetectorFrame f = {kW, kH, 5, kW, px.data(), nullptr, nullptr, px.data()};
  MLong rect[4] = {kSmileL, kSmileT, kSmileL + 70, kSmileT + 70}, orientation = 1;
  DetectorFaceList faces = {rect, &orientation, 1};
  DetectorResult result{};
  QSSD_SmileDetect(nullptr, e, &f, &faces, &result, nullptr, nullptr);  // makes the track
  for (auto _ : state) {
    e->tracks->scaleIndex[0] = 1;  // hold the track at scale 1
    e->tracks->kidFlag[0] = 0;
    QSSD_SmileDetect(nullptr, e, &f, &faces, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.hits);
  }
  QSSD_UninitSmileEngine(nullptr, &e);
}
BENCHMARK(BM_OursSmile);

void BM_OursBlink(benchmark::State &state) {
  const Blob eye = Cascade(qsb::kCascEye, 19, 12, {10, 20, 25, 30, 35, 40, 50, 60, 70, 24}, 16);
  g_trained = g_trained && eye.trained;
  BlinkEngine *e = nullptr;
  if (qsb::InitBlinkEngineFromBlob(nullptr, &e, eye.data, eye.length) != 0) {
    state.SkipWithError("blink engine init failed");
    return;
  }
  std::vector<unsigned char> px = Frame();
  DetectorFrame f = {kW, kH, 5, kW, px.data(), nullptr, nullptr, px.data()};
  MLong rect[4] = {kEyeL, kEyeT, kEyeL + 168, kEyeT + 169}, orientation = 1;
  DetectorFaceList faces = {rect, &orientation, 1};
  DetectorResult result{};
  for (auto _ : state) {
    QSBD_BlinkDetect(nullptr, e, &f, &faces, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.hits);
  }
  QSBD_UninitBlinkEngine(nullptr, &e);
}
BENCHMARK(BM_OursBlink);

#ifdef QM_BENCH_OPENCV_SMILE
void BM_OpenCvSmile(benchmark::State &state) {
  cv::setNumThreads(1);
  cv::CascadeClassifier smile(QM_OPENCV_SMILE_CASCADE);
  std::vector<unsigned char> px = Frame();
  cv::Mat frame(kH, kW, CV_8UC1, px.data());
  const cv::Mat band = frame(cv::Rect(kSmileL - 1, kSmileT + 20, 72, 57));
  std::vector<cv::Rect> found;
  for (auto _ : state) {
    smile.detectMultiScale(band, found, 1.15, 3, 0, cv::Size(35, 18), cv::Size(35, 24));
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_OpenCvSmile);

void BM_OpenCvBlink(benchmark::State &state) {
  cv::setNumThreads(1);
  cv::CascadeClassifier eye(QM_OPENCV_EYE_CASCADE);
  std::vector<unsigned char> px = Frame();
  cv::Mat frame(kH, kW, CV_8UC1, px.data());
  std::vector<cv::Rect> found;
  for (auto _ : state) {
    for (int x : {kEyeL + 12, kEyeL + 84}) {
      eye.detectMultiScale(frame(cv::Rect(x, kEyeT + 22, 72, 65)), found, 1.15, 3, 0, cv::Size(29, 29),
                           cv::Size(58, 58));
      benchmark::DoNotOptimize(found.data());
    }
  }
}
BENCHMARK(BM_OpenCvBlink);
#endif

}  // namespace

int main(int argc, char **argv) {
  static const char *const kPairs[][2] = {{"BM_OursSmile", "BM_OpenCvSmile"},
                                          {"BM_OursBlink", "BM_OpenCvBlink"}};
  const int rc = face_bench::RunAndPrintRatios(argc, argv, kPairs, 2);
  printf("goals: smile at least 2.0, blink at least 1.0\n");
  if (!g_trained)
    printf("note: the trained cascades are not in this build; the engines ran stand-in cascades of "
           "their shapes (random content), so these figures only bound the scan's own cost\n");
  return rc;
}
