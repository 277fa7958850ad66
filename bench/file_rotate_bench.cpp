// The lossless JPEG turn by 90 of the 12 MP bench picture cut to 4000 x 2992
// (a multiple of its 16 x 16 MCU): MdFileRotateFlip through the transform
// plug-in against TurboJPEG's tjTransform (perfect) in the same program.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <map>
#include <string>

#include "bench/jpeg_bench_picture.h"
#include "imaging/jpeg_transform_abi.h"
#include "qmcm.h"
#include "qmimgfile.h"

#ifdef QM_BENCH_HAVE_TURBOJPEG
#include <turbojpeg.h>

namespace {

std::map<std::string, double> g_times;

// The picture's top 2992 rows, cut without decoding by TurboJPEG.
const std::string &Aligned() {
  static std::string *cut = nullptr;
  if (cut) return *cut;
  const std::string &src = jpegbench::Picture(0);
  cut = new std::string();
  tjhandle tj = tjInitTransform();
  tjtransform xf = {};
  xf.r = {0, 0, 4000, 2992};
  xf.op = TJXOP_NONE;
  xf.options = TJXOPT_CROP | TJXOPT_PERFECT;
  unsigned char *out = nullptr;
  unsigned long size = 0;
  if (!src.empty() && tjTransform(tj, (const unsigned char *)src.data(), src.size(), 1, &out, &size, &xf, 0) == 0)
    cut->assign((const char *)out, size);
  tjFree(out);
  tjDestroy(tj);
  return *cut;
}

void TurnOurs(benchmark::State &state) {
  const std::string &src = Aligned();
  const std::string reg = std::string(QM_BENCH_BINARY_DIR) + "/file_rotate_registry.ini";
  FILE *f = fopen(reg.c_str(), "wb");
  if (f == nullptr || src.empty()) {
    state.SkipWithError("no picture or registry");
    if (f) fclose(f);
    return;
  }
  fprintf(f, "[%u]\r\nMAIN_TYPE=%u\r\nSUB_TYPE=%u\r\nPRIORITY=1\r\npath=%s\r\n", QM_JPEG_TRANSFORM_ID,
          QM_JPEG_TRANSFORM_MAINTYPE, QM_JPEG_TRANSFORM_SUBTYPE, QM_JPEG_TRANSFORM_PLUGIN);
  fclose(f);
  hQMCM mgr = nullptr;
  QMCM_Create(nullptr, &mgr);
  QMCM_SetDynComponentRegPath(mgr, reg.c_str());
  for (auto _ : state) {
    HMSTREAM in = MStreamOpenFromMemoryBlock((MVoid *)src.data(), (MLong)src.size());
    HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
    if (MdFileRotateFlip(mgr, in, out, 90, 0) != QM_OK) state.SkipWithError("turn failed");
    MStreamClose(in);
    MStreamClose(out);
  }
  QMCM_Destroy(mgr);
}

void TurnTurbo(benchmark::State &state) {
  const std::string &src = Aligned();
  tjhandle tj = tjInitTransform();
  tjtransform xf = {};
  xf.op = TJXOP_ROT90;
  xf.options = TJXOPT_PERFECT;
  for (auto _ : state) {
    unsigned char *out = nullptr;
    unsigned long size = 0;
    if (tjTransform(tj, (const unsigned char *)src.data(), src.size(), 1, &out, &size, &xf, 0) != 0)
      state.SkipWithError("tjTransform failed");
    tjFree(out);
  }
  tjDestroy(tj);
}

class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) g_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double ours = g_times["Turn90Aligned/ours"], turbo = g_times["Turn90Aligned/tjTransform"];
    if (ours > 0 && turbo > 0) printf("aligned turn by 90: TurboJPEG time / our time %.2f\n", turbo / ours);
  }
};

}  // namespace

BENCHMARK(TurnOurs)->Name("Turn90Aligned/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TurnTurbo)->Name("Turn90Aligned/tjTransform")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

#else
int main() {
  printf("file_rotate_bench needs libturbojpeg\n");
  return 0;
}
#endif
