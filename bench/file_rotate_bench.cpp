// The JPEG turn by 90 of the 12 MP bench picture, in memory, against
// TurboJPEG in the same program: cut to 4000 x 2992 (a multiple of its
// 16 x 16 MCU) MdFileRotateFlip turns the blocks through the transform
// plug-in, beside tjTransform (perfect); at 4000 x 3000 it decodes, turns
// and encodes band by band, beside tjDecompress2, a turn of the RGB pixels
// and tjCompress2 (4:2:0, quality 85, as ours).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <map>
#include <vector>
#include <string>

#include "bench/jpeg_bench_picture.h"
#include "imaging/jpeg_transform_abi.h"
#include "qmcm.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"

#ifdef QM_BENCH_HAVE_TURBOJPEG
#include <turbojpeg.h>

namespace {

// Filled by Ratios::ReportRuns under the registered benchmark names and read in Finalize. Reading
// a name that never ran inserts 0, which the checks there rely on.
std::map<std::string, double> g_times;

// The picture's top 2992 rows, cut without decoding by TurboJPEG.
const std::string &Aligned() {
  // Made on the first call and kept for the rest of the run, so the returned reference stays
  // valid. A failed cut is kept too, as an empty string, which TurnOurs reports as no picture.
  static std::string *cut = nullptr;
  if (cut) return *cut;
  const std::string &src = jpegbench::Picture(0);
  cut = new std::string();
  tjhandle tj = tjInitTransform();
  tjtransform xf = {};
  // 4000 is 250 x 16 and 2992 is 187 x 16, so the cut holds whole MCUs only. The full 3000 rows
  // would leave 8 over, half an MCU row.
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

void TurnOurs(benchmark::State &state, const std::string &src) {
  const std::string reg = std::string(QM_BENCH_BINARY_DIR) + "/file_rotate_registry.ini";
  FILE *f = fopen(reg.c_str(), "wb");
  if (f == nullptr || src.empty()) {
    state.SkipWithError("no picture or registry");
    if (f) fclose(f);
    return;
  }
  fprintf(f, "[%u]\r\nMAIN_TYPE=%u\r\nSUB_TYPE=%u\r\nPRIORITY=1\r\npath=%s\r\n", QM_JPEG_TRANSFORM_ID,
          QM_JPEG_TRANSFORM_MAINTYPE, QM_JPEG_TRANSFORM_SUBTYPE, QM_JPEG_TRANSFORM_PLUGIN);
  // Closing the file flushes the buffered text, so the whole registry is on disk before its path
  // goes to the manager below.
  fclose(f);
  hQMCM mgr = nullptr;
  QMCM_Create(nullptr, &mgr);
  QMCM_SetDynComponentRegPath(mgr, reg.c_str());
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_JPEG, 3, MDecoder_QJL2Create);
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_JPEG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_JPEG, 3, MEncoder_QJL2Create);
  for (auto _ : state) {
    // Both streams are opened anew in each round: the input starts at its first byte and the
    // output starts empty, so no round appends to the last one's result.
    HMSTREAM in = MStreamOpenFromMemoryBlock((MVoid *)src.data(), (MLong)src.size());
    HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
    if (MdFileRotateFlip(mgr, in, out, 90, 0) != QM_OK) state.SkipWithError("turn failed");
    MStreamClose(in);
    MStreamClose(out);
  }
  QMCM_Destroy(mgr);
}

// The picture is an argument, so it is cut or loaded before TurnOurs reaches its timed loop. The
// same holds for the unaligned turn below.
void TurnOursAligned(benchmark::State &state) { TurnOurs(state, Aligned()); }
void TurnOursUnaligned(benchmark::State &state) { TurnOurs(state, jpegbench::Picture(0)); }

void TurnTurbo(benchmark::State &state) {
  const std::string &src = Aligned();
  tjhandle tj = tjInitTransform();
  tjtransform xf = {};
  xf.op = TJXOP_ROT90;
  // With this option tjTransform returns an error when edge blocks cannot be turned, instead of
  // leaving them unturned. The aligned cut has no partial MCUs, so the turn goes through.
  xf.options = TJXOPT_PERFECT;
  for (auto _ : state) {
    // A null buffer with size 0 makes TurboJPEG allocate the output itself. Each round therefore
    // pays for one allocation and frees it again.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    if (tjTransform(tj, (const unsigned char *)src.data(), src.size(), 1, &out, &size, &xf, 0) != 0)
      state.SkipWithError("tjTransform failed");
    tjFree(out);
  }
  tjDestroy(tj);
}

// Decoded to R,G,B, turned clockwise by 90, encoded again.
void ReencodeTurbo(benchmark::State &state) {
  const std::string &src = jpegbench::Picture(0);
  tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
  int w = 0, h = 0, sub = 0, space = 0;
  if (src.empty() ||
      tjDecompressHeader3(dec, (const unsigned char *)src.data(), src.size(), &w, &h, &sub, &space) != 0) {
    state.SkipWithError("no picture");
    return;
  }
  // The turn swaps the sides but keeps the byte count, 4000 x 3000 x 3 = 36000000, so both buffers
  // have one size. The cast comes first so that the product is worked out in size_t.
  std::vector<unsigned char> rgb((size_t)w * h * 3), turned((size_t)w * h * 3);
  for (auto _ : state) {
    if (tjDecompress2(dec, (const unsigned char *)src.data(), src.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) != 0)
      state.SkipWithError("tjDecompress2 failed");
    // Output row y, column x is source row h - 1 - x, column y.
    for (int y = 0; y < w; ++y) {
      // An output row is h pixels long, since the turned picture is h wide and w high.
      unsigned char *o = &turned[(size_t)y * h * 3];
      for (int x = 0; x < h; ++x) {
        // With h = 3000, output row 0, column 0 takes source row 2999, column 0: the bottom left
        // corner moves to the top left, which is a clockwise turn. Column 2999 of that row takes
        // source row 0.
        const unsigned char *p = &rgb[((size_t)(h - 1 - x) * w + y) * 3];
        o[3 * x] = p[0];
        o[3 * x + 1] = p[1];
        o[3 * x + 2] = p[2];
      }
    }
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // Width and height are passed swapped, 3000 by 4000 for this picture. Pitch 0 means tightly
    // packed rows, which is how the loop above filled them.
    if (tjCompress2(enc, turned.data(), h, 0, w, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0) != 0)
      state.SkipWithError("tjCompress2 failed");
    tjFree(out);
  }
  tjDestroy(dec);
  tjDestroy(enc);
}

class Ratios : public benchmark::ConsoleReporter {
 public:
  // Keeps only the plain iteration runs and leaves out aggregates such as a mean or median. The
  // times come in each benchmark's own unit, so the two sides of a ratio must be registered with
  // the same one.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) g_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double ours = g_times["Turn90Aligned/ours"], turbo = g_times["Turn90Aligned/tjTransform"];
    // Printed only when both sides ran, so a run filtered to one of them prints no ratio and never
    // divides by 0. With 60 ms for TurboJPEG and 30 ms for ours it prints 2.00.
    if (ours > 0 && turbo > 0) printf("aligned turn by 90: TurboJPEG time / our time %.2f\n", turbo / ours);
    const double ours2 = g_times["Turn90Unaligned/ours"], turbo2 = g_times["Turn90Unaligned/tjDecompress2+turn+tjCompress2"];
    if (ours2 > 0 && turbo2 > 0) printf("unaligned turn by 90: TurboJPEG time / our time %.2f\n", turbo2 / ours2);
  }
};

}  // namespace

// These names are the keys that Ratios::Finalize looks up. Renaming one here without changing it
// there silently drops its ratio line.
BENCHMARK(TurnOursAligned)->Name("Turn90Aligned/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TurnTurbo)->Name("Turn90Aligned/tjTransform")->Unit(benchmark::kMillisecond);
BENCHMARK(TurnOursUnaligned)->Name("Turn90Unaligned/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ReencodeTurbo)->Name("Turn90Unaligned/tjDecompress2+turn+tjCompress2")->Unit(benchmark::kMillisecond);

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
