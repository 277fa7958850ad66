// The JPEG codec components against the bare codec calls and TurboJPEG's
// planar calls, both ways, on one picture: ImageMagick's plasma (seed 42) at
// 4000x3000 saved as a 4:2:0 JPEG at quality 90; its planes (decoded by
// TurboJPEG) are what the encoders code. Everything reads from and writes to
// memory. Printed: bare time / component time (goal at least 0.95) and
// TurboJPEG time / ours for the component and for the bare calls.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "qjljpeg.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"
#include "qmstream.h"

#if defined(QM_BENCH_HAVE_TURBOJPEG)
#include <turbojpeg.h>

namespace {

// Both sides are even, so in 4:2:0 each chroma plane is exactly 2000 x 1500, with no rounding.
constexpr int kW = 4000, kH = 3000, kQuality = 90;

// One picture in both forms: the JPEG bytes feed the decoders and the planes feed the encoders.
// Unless ok is true the planes may be empty or unfilled and must not be used.
struct Source {
  bool ok = false;
  std::string jpeg;
  std::vector<unsigned char> planes[3];
};

// Builds the source on the first call and keeps it for the whole run. A failure is kept as well:
// later calls return the same object with ok false and do not run the command again.
const Source &TheSource() {
  static Source *src = nullptr;
  if (src != nullptr) return *src;
  src = new Source;
  const std::string path = "/tmp/qm_jpeg_components_bench.jpg";
  // The fixed seed gives the same plasma in each run, and a sampling factor of 2x2 means 4:2:0.
  // Error output is dropped; a failed command shows in its exit status, which is tested next.
  const std::string cmd = "convert -seed 42 -size 4000x3000 plasma: -sampling-factor 2x2 -quality 90 " + path +
                          " 2>/dev/null";
  if (system(cmd.c_str()) != 0) return *src;
  std::ifstream f(path, std::ios::binary);
  src->jpeg.assign((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  remove(path.c_str());
  tjhandle tj = tjInitDecompress();
  // 12000000 luma bytes and 3000000 for each chroma plane, or 1.5 bytes per pixel together. The
  // strides below equal the plane widths, so there is no padding between rows.
  src->planes[0].resize(size_t(kW) * kH);
  src->planes[1].resize(size_t(kW / 2) * (kH / 2));
  src->planes[2].resize(src->planes[1].size());
  unsigned char *p[3] = {src->planes[0].data(), src->planes[1].data(), src->planes[2].data()};
  int strides[3] = {kW, kW / 2, kW / 2};
  // The planes count as usable only if this call returns 0, so a missing or unreadable JPEG ends
  // with ok false and the benchmarks are skipped.
  src->ok = tjDecompressToYUVPlanes(tj, reinterpret_cast<const unsigned char *>(src->jpeg.data()),
                                    static_cast<unsigned long>(src->jpeg.size()), p, kW, strides, kH, 0) == 0;
  tjDestroy(tj);
  return *src;
}

// Creates a manager and one component in it, and releases them in reverse: the component first,
// then the manager it was created with.
struct Component {
  hQMCM mgr = nullptr;
  MHandle h = nullptr;
  explicit Component(QMCMCreateFn create) {
    QMCM_Create(nullptr, &mgr);
    create(mgr, &h);
  }
  ~Component() {
    // The handle stays null if the create function never set it. Ops() reads through the handle,
    // so it must not be called then.
    if (h != nullptr) Ops()->Destroy(h);
    QMCM_Destroy(mgr);
  }
  // The handle is taken as a pointer to the component's structure, and its table of functions is
  // what the benchmarks call. Valid only while h is not null.
  const QMCMCodecOps *Ops() const { return static_cast<QMCMCodecComponent *>(h)->pOps; }
};

// Each benchmark calls this first. The first call also builds the source, so running convert and
// decoding the planes fall outside the timed loops.
bool Ready(benchmark::State &state) {
  if (TheSource().ok) return true;
  state.SkipWithError("no plasma picture (ImageMagick convert, TurboJPEG)");
  return false;
}

// Each round covers a component's whole life: manager, component, Init, the queries for sizes and
// pitches, decoding and destruction. The time therefore includes the setup around the codec, not
// just the decoding.
void DecodeComponent(benchmark::State &state) {
  if (!Ready(state)) return;
  // The stream is opened on a non-const pointer, hence the cast. The source is shared by all the
  // benchmarks and must keep its contents.
  Source &src = const_cast<Source &>(TheSource());
  std::vector<MByte> out[3];
  for (auto _ : state) {
    HMSTREAM in = MStreamOpenFromMemoryBlock(&src.jpeg[0], static_cast<MLong>(src.jpeg.size()));
    Component c(MDecoder_QJL2Create);
    MLong sizes[3], pitches[3], first = 0, count = 1;
    // Init has to come first because the plane sizes depend on the picture in the stream. The
    // chain stops at the first failure, so sizes and pitches are used only when both were read. 12
    // is the byte size of three 4-byte MLong values.
    if (c.Ops()->Init(c.h, in) != 0 || c.Ops()->GetProp(c.h, CODEC_PROP_PLANE_SIZES, sizes, 12) != 0 ||
        c.Ops()->GetProp(c.h, CODEC_PROP_PLANE_PITCHES, pitches, 12) != 0) {
      state.SkipWithError("component init failed");
      MStreamClose(in);
      return;
    }
    // Allocates in the first round only; later rounds ask for the same sizes and the vectors stay
    // as they are.
    for (int i = 0; i < 3; ++i) out[i].resize(static_cast<size_t>(sizes[i]));
    MByte *planes[3] = {out[0].data(), out[1].data(), out[2].data()};
    if (c.Ops()->Scanlines.Decode(c.h, planes, pitches, &first, &count) != 0) state.SkipWithError("decode failed");
    MStreamClose(in);
  }
}

void DecodeBare(benchmark::State &state) {
  if (!Ready(state)) return;
  Source &src = const_cast<Source &>(TheSource());
  std::vector<MByte> out[3];
  // Each plane gets 65536 bytes more than the picture needs. 3000 rows are 187 MCU rows of 16 and
  // half of another, so finishing the last one would take 8 more luma rows, or 32000 bytes, which
  // fits.
  for (int i = 0; i < 3; ++i) out[i].resize(src.planes[i].size() + 65536);
  for (auto _ : state) {
    HMSTREAM in = MStreamOpenFromMemoryBlock(&src.jpeg[0], static_cast<MLong>(src.jpeg.size()));
    JpgDecCreateParams p = {};
    p.hStream = in;
    p.dwBufSize = 0x20000;
    QJLJPGDEC dec = nullptr;
    MByte *planes[3] = {out[0].data(), out[1].data(), out[2].data()};
    // The line count is passed by address, so it is set again in every round.
    MLong pitches[3] = {kW, kW / 2, kW / 2}, lines = kH;
    if (qjlJpgDecoderCreate(&dec, &p) != 0 || qjlJpgDecoderScanlines(dec, planes, pitches, 0, &lines) != 0)
      state.SkipWithError("decode failed");
    // The decoder was given the stream when it was created, so it is destroyed before the stream
    // is closed.
    qjlJpgDecoderDestroy(dec);
    MStreamClose(in);
  }
}

// The TurboJPEG handle is created once and reused, while both of our decode benchmarks create
// their decoder in every round. Our times thus include a setup that TurboJPEG's leave out.
void DecodeTurbo(benchmark::State &state) {
  if (!Ready(state)) return;
  const Source &src = TheSource();
  std::vector<unsigned char> out[3];
  for (int i = 0; i < 3; ++i) out[i].resize(src.planes[i].size());
  tjhandle tj = tjInitDecompress();
  unsigned char *p[3] = {out[0].data(), out[1].data(), out[2].data()};
  int strides[3] = {kW, kW / 2, kW / 2};
  for (auto _ : state)
    if (tjDecompressToYUVPlanes(tj, reinterpret_cast<const unsigned char *>(src.jpeg.data()),
                                static_cast<unsigned long>(src.jpeg.size()), p, kW, strides, kH, 0) != 0)
      state.SkipWithError(tjGetErrorStr2(tj));
  tjDestroy(tj);
}

void EncodeComponent(benchmark::State &state) {
  if (!Ready(state)) return;
  Source &src = const_cast<Source &>(TheSource());
  for (auto _ : state) {
    HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
    {
      // The inner block destroys the component before the stream is measured and closed, so bytes
      // written during destruction count and the component never outlives its stream.
      Component c(MEncoder_QJL2Create);
      MCodecEncParams params = {out, kW, kH, PAF_YUV420PL, 0, 0};
      MLong q = kQuality, lines = kH;
      MByte *planes[3] = {src.planes[0].data(), src.planes[1].data(), src.planes[2].data()};
      MLong pitches[3] = {kW, kW / 2, kW / 2};
      // The quality is set after Init and before Encode, as it must be in place before the first
      // lines are coded. The 4 is the size of one MLong.
      if (c.Ops()->Init(c.h, &params) != 0 || c.Ops()->SetProp(c.h, CODEC_PROP_JPEG_QUALITY, &q, 4) != 0 ||
          c.Ops()->Scanlines.Encode(c.h, planes, pitches, &lines) != 0)
        state.SkipWithError("encode failed");
    }
    // Set again in each round, so the report shows the last one. Comparing it across the three
    // encoders shows whether they did similar work at the same nominal quality.
    state.counters["bytes"] = static_cast<double>(MStreamGetSize(out));
    MStreamClose(out);
  }
}

// Uses the same planes, pitches, quality and 4:2:0 layout as EncodeComponent, so the difference
// between the two times is the cost of going through the component.
void EncodeBare(benchmark::State &state) {
  if (!Ready(state)) return;
  Source &src = const_cast<Source &>(TheSource());
  for (auto _ : state) {
    HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
    JpgEncCreateParams p = {};
    p.hStream = out;
    p.lWidth = kW;
    p.lHeight = kH;
    p.dwBufSize = 65536;
    p.byLayout = QJL_JPGENC_YUV420;
    QJLJPGENC enc = nullptr;
    // The start line and the line count go in by address, so each round begins again with 0 and
    // 3000.
    MLong q = kQuality, start = 0, lines = kH;
    MByte *planes[3] = {src.planes[0].data(), src.planes[1].data(), src.planes[2].data()};
    MLong pitches[3] = {kW, kW / 2, kW / 2};
    if (qjlJpgEncoderCreate(&enc, &p) != 0 || qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_QUALITY, &q, 4) != 0 ||
        qjlJpgEncoderScanlines(enc, planes, pitches, &start, &lines) != 0)
      state.SkipWithError("encode failed");
    // Destroyed before the size is read and the stream closed, so whatever the encoder still
    // writes at its end is counted.
    qjlJpgEncoderDestroy(enc);
    state.counters["bytes"] = static_cast<double>(MStreamGetSize(out));
    MStreamClose(out);
  }
}

void EncodeTurbo(benchmark::State &state) {
  if (!Ready(state)) return;
  const Source &src = TheSource();
  tjhandle tj = tjInitCompress();
  // tjBufSize gives the largest size a JPEG of these dimensions can need. TJFLAG_NOREALLOC below
  // requires a buffer that large, as TurboJPEG may then not replace it.
  unsigned long cap = tjBufSize(kW, kH, TJSAMP_420), size = 0;
  unsigned char *buf = tjAlloc(static_cast<int>(cap));
  const unsigned char *planes[3] = {src.planes[0].data(), src.planes[1].data(), src.planes[2].data()};
  int strides[3] = {kW, kW / 2, kW / 2};
  for (auto _ : state) {
    // The size goes in as the buffer's capacity and comes back as the length of the JPEG. Without
    // this reset the second round would announce a buffer only as large as the last result.
    size = cap;
    if (tjCompressFromYUVPlanes(tj, planes, kW, strides, kH, TJSAMP_420, &buf, &size, kQuality, TJFLAG_NOREALLOC) != 0)
      state.SkipWithError(tjGetErrorStr2(tj));
  }
  state.counters["bytes"] = static_cast<double>(size);
  tjFree(buf);
  tjDestroy(tj);
}

// Times by benchmark name, stored as the runs are reported and read once all of them are done.
std::map<std::string, double> g_times;

class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) g_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The keys are put together from this word and the three suffixes, as in Decode/bare, so they
    // must match the names registered below.
    for (const char *way : {"Decode", "Encode"}) {
      const double comp = g_times[std::string(way) + "/component"], bare = g_times[std::string(way) + "/bare"],
                   turbo = g_times[std::string(way) + "/turbojpeg"];
      // One missing time drops the whole line for this direction, which avoids dividing by 0 when
      // a filter leaves some benchmarks out.
      if (comp <= 0 || bare <= 0 || turbo <= 0) continue;
      // With 19 ms bare and 20 ms for the component the first ratio is 0.950, just at the goal.
      // The other two are above 1 when our code is faster.
      printf("%s: bare time / component time %.3f; TurboJPEG time / component %.2f; TurboJPEG time / bare %.2f\n",
             way, bare / comp, turbo / comp, turbo / bare);
    }
  }
};

}  // namespace

BENCHMARK(DecodeComponent)->Name("Decode/component")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBare)->Name("Decode/bare")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeTurbo)->Name("Decode/turbojpeg")->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeComponent)->Name("Encode/component")->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeBare)->Name("Encode/bare")->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeTurbo)->Name("Encode/turbojpeg")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

#else
int main() {
  printf("jpeg_components_bench needs libturbojpeg\n");
  return 0;
}
#endif
