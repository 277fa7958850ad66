// The JPEG resize to a byte budget: the 12 MP bench picture resized to
// 1600 x 1200 within 300 KB by MdFileResizeStream, in memory, against one
// decode and encode at that size by TurboJPEG in the same program
// (tjDecompress2 at 1/2, OpenCV's bilinear cv::resize, tjCompress2 in 4:2:0
// at the quality our search kept). The search encodes several trials; the
// ratio printed is per trial: TurboJPEG's time x our trial count / our time.
// A second budget of 200 KB takes more than one trial of the whole picture
// (the later ones encode the picture the first decoded).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "bench/jpeg_bench_picture.h"
#include "qmcm.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"
#include "support/wrapped_codec.h"

#if defined(QM_BENCH_HAVE_TURBOJPEG) && defined(QM_BENCH_HAVE_OPENCV)
#include <turbojpeg.h>

#include <opencv2/imgproc.hpp>

namespace {

constexpr MLong kWidth = 1600, kHeight = 1200;

// Per budget in KB: our trial count and the quality kept; the times by name.
struct Found {
  double trials = 0;
  MLong quality = 90;
};
std::map<long, Found> g_found;
std::map<std::string, double> g_times;

void ResizeOurs(benchmark::State &state) {
  const std::string &src = jpegbench::Picture(0);
  const MLong budget = static_cast<MLong>(state.range(0)) * 1024;
  hQMCM mgr = nullptr;
  QMCM_Create(nullptr, &mgr);
  // The encoder behind a recording shell, to count the trials.
  qmtest::WrapPlan plan;
  plan.create = MEncoder_QJL2Create;
  qmtest::RegisterWrapped(mgr, 0, QMCM_COMPONENT_JPEG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_JPEG, 3, &plan);
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_JPEG, 3, MDecoder_QJL2Create);
  MLong size = 0;
  for (auto _ : state) {
    plan.qualities.clear();
    plan.created = 0;
    HMSTREAM in = MStreamOpenFromMemoryBlock((MVoid *)src.data(), (MLong)src.size());
    HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
    if (src.empty() || MdFileResizeStream(mgr, in, kWidth, kHeight, budget, out) != QM_OK)
      state.SkipWithError("resize failed");
    size = MStreamGetSize(out);
    MStreamClose(in);
    MStreamClose(out);
  }
  Found &found = g_found[static_cast<long>(state.range(0))];
  found.trials = plan.created;
  if (!plan.qualities.empty()) found.quality = plan.qualities.back();
  state.counters["trials"] = found.trials;
  state.counters["quality"] = found.quality;
  state.counters["bytes"] = size;
  QMCM_Destroy(mgr);
}

void ResizeTurbo(benchmark::State &state) {
  const std::string &src = jpegbench::Picture(0);
  const int quality = static_cast<int>(g_found[static_cast<long>(state.range(0))].quality);
  tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
  int w = 0, h = 0, sub = 0, space = 0;
  if (src.empty() ||
      tjDecompressHeader3(dec, (const unsigned char *)src.data(), src.size(), &w, &h, &sub, &space) != 0) {
    state.SkipWithError("no picture");
    return;
  }
  cv::Mat half(h / 2, w / 2, CV_8UC3), out(kHeight, kWidth, CV_8UC3);
  for (auto _ : state) {
    if (tjDecompress2(dec, (const unsigned char *)src.data(), src.size(), half.data, w / 2, 0, h / 2, TJPF_RGB, 0))
      state.SkipWithError("tjDecompress2 failed");
    cv::resize(half, out, out.size(), 0, 0, cv::INTER_LINEAR);
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(enc, out.data, kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality, 0))
      state.SkipWithError("tjCompress2 failed");
    tjFree(jpeg);
  }
  tjDestroy(dec);
  tjDestroy(enc);
}

class PerTrial : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) g_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto &f : g_found) {
      const std::string kb = std::to_string(f.first);
      const double ours = g_times["ResizeToBudget/ours/" + kb], turbo = g_times["ResizeToBudget/peer/" + kb];
      if (ours > 0 && turbo > 0)
        printf("resize to 1600x1200 within %ld KB: %.0f trials, quality %ld; per trial TurboJPEG time x trials / "
               "our time %.2f (whole: %.2f)\n",
               f.first, f.second.trials, (long)f.second.quality, turbo * f.second.trials / ours, turbo / ours);
    }
  }
};

}  // namespace

// Ours first: the peer encodes at the quality our search kept.
BENCHMARK(ResizeOurs)->Name("ResizeToBudget/ours")->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeTurbo)->Name("ResizeToBudget/peer")->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  PerTrial reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

#else
int main() {
  printf("file_resize_bench needs libturbojpeg and OpenCV\n");
  return 0;
}
#endif
