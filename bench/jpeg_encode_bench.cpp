// The JPEG encoder against TurboJPEG's tjCompressFromYUVPlanes on one
// picture: ImageMagick's plasma (seed 42) at 4000x3000, turned into 4:2:0
// planes by TurboJPEG, coded at quality 90 in 4:2:0 and as grey. Both write
// into memory; the ratio printed is TurboJPEG's time over ours (above 1: we
// are faster). Run with JSIMD_FORCENONE=1 for TurboJPEG without its SIMD.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "qjljpeg.h"

#if defined(QM_BENCH_HAVE_TURBOJPEG)
#include <turbojpeg.h>

namespace {

// Times whole-image encodes of one shared picture by two encoders and prints how they compare.
// ThePicture builds the planes on first use, ahead of the timed loop, and Ours and Peer both read
// them, so the two sides code the same pixels. The BM_ templates fix the grey switch for each
// registration. RatioReporter sorts the reported times into g_ours and g_peer by benchmark name,
// and Finalize divides them once the runs are over.
constexpr int kW = 4000, kH = 3000, kQuality = 90;

struct Picture {
  bool ok = false;
  std::vector<unsigned char> y, u, v;
};

// The pointer is set before any step can fail, so a failure is remembered too: later calls return
// the same Picture with ok false and do not run convert again.
const Picture &ThePicture() {
  static Picture *pic = nullptr;
  if (pic) return *pic;
  pic = new Picture;
  const std::string path = "/tmp/qm_jpeg_encode_bench_plasma.ppm";
  const std::string cmd = "convert -seed 42 -size 4000x3000 plasma: -depth 8 " + path + " 2>/dev/null";
  if (system(cmd.c_str()) != 0) return *pic;
  tjhandle tj = tjInitCompress();
  int w = 0, h = 0, pf = TJPF_RGB;
  // Alignment 1 asks for rows without padding, which is what the pitch of 0 tells
  // tjEncodeYUVPlanes below (width times pixel size, 12000 bytes).
  unsigned char *rgb = tjLoadImage(path.c_str(), &w, 1, &h, &pf, 0);
  remove(path.c_str());
  if (rgb && w == kW && h == kH) {
    pic->y.resize(size_t(kW) * kH);
    // Chroma is halved both ways: 2000 x 1500 is 3,000,000 bytes per plane, beside 12,000,000 for
    // luma.
    pic->u.resize(size_t(kW / 2) * (kH / 2));
    pic->v.resize(pic->u.size());
    unsigned char *planes[3] = {pic->y.data(), pic->u.data(), pic->v.data()};
    int strides[3] = {kW, kW / 2, kW / 2};
    pic->ok = tjEncodeYUVPlanes(tj, rgb, kW, 0, kH, pf, planes, strides, TJSAMP_420, 0) == 0;
  }
  tjFree(rgb);
  tjDestroy(tj);
  return *pic;
}

struct MemoryOut {
  std::vector<unsigned char> buf;
  long pos = 0;
};

// Stream callback of our encoder, with hStream coming back as the stream argument. A write that
// would pass the end of buf is refused whole with 0; buf never grows here, so no reallocation
// enters the timing.
MLong WriteToMemory(MLong op, MVoid *stream, MVoid *args) {
  MemoryOut *m = static_cast<MemoryOut *>(stream);
  if (op == QJL_JPG_STREAM_WRITE) {
    auto *io = static_cast<JpgStreamIoArgs *>(args);
    if (m->pos + io->lCount > static_cast<long>(m->buf.size())) return 0;
    memcpy(m->buf.data() + m->pos, io->pBuffer, io->lCount);
    m->pos += io->lCount;
    return io->lCount;
  }
  return op == QJL_JPG_STREAM_TELL ? m->pos : 0;
}

// Indexed by the grey flag, false being 0 and true 1. A slot still at zero means that no time was
// recorded for it.
double g_ours[2], g_peer[2];  // seconds per image: 4:2:0, grey

void Ours(benchmark::State &state, bool grey) {
  const Picture &pic = ThePicture();
  if (!pic.ok) {
    state.SkipWithError("no plasma picture (ImageMagick convert)");
    return;
  }
  MemoryOut out;
  // Two bytes per pixel give 24,000,000 bytes, more than the 18,000,000 of the raw 4:2:0 planes.
  out.buf.resize(size_t(kW) * kH * 2);
  for (auto _ : state) {
    // Each image overwrites the last, so the bytes counter reports one image and not the sum.
    out.pos = 0;
    JpgEncCreateParams p = {};
    p.hStream = &out;
    p.fnStream = WriteToMemory;
    p.lWidth = kW;
    p.lHeight = kH;
    p.dwBufSize = 65536;
    p.byLayout = grey ? QJL_JPGENC_GREY : QJL_JPGENC_YUV420;
    QJLJPGENC enc = nullptr;
    if (qjlJpgEncoderCreate(&enc, &p) != 0) {
      state.SkipWithError("create failed");
      return;
    }
    MLong q = kQuality;
    qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_QUALITY, &q, 4);
    // The casts only fit the array's non-const type. The planes are shared with Peer, so a write
    // through them would change its input.
    MByte *planes[3] = {const_cast<MByte *>(pic.y.data()), const_cast<MByte *>(pic.u.data()),
                        const_cast<MByte *>(pic.v.data())};
    MLong pitches[3] = {kW, kW / 2, kW / 2};
    MLong start = 0, lines = kH;
    const MRESULT r = qjlJpgEncoderScanlines(enc, planes, pitches, &start, &lines);
    // Destroyed before r is tested, so that the error return leaves no encoder behind.
    qjlJpgEncoderDestroy(enc);
    if (r != 0) {
      state.SkipWithError("encode failed");
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(out.pos);
}

void Peer(benchmark::State &state, bool grey) {
  const Picture &pic = ThePicture();
  if (!pic.ok) {
    state.SkipWithError("no plasma picture (ImageMagick convert)");
    return;
  }
  tjhandle tj = tjInitCompress();
  const int samp = grey ? TJSAMP_GRAY : TJSAMP_420;
  // tjBufSize gives the largest size the JPEG can take, which TJFLAG_NOREALLOC needs because the
  // library may not enlarge buf.
  unsigned long cap = tjBufSize(kW, kH, samp), size = 0;
  unsigned char *buf = tjAlloc(static_cast<int>(cap));
  const unsigned char *planes[3] = {pic.y.data(), pic.u.data(), pic.v.data()};
  int strides[3] = {kW, kW / 2, kW / 2};
  for (auto _ : state) {
    // size carries the capacity in and the coded length out, so it is set back before each call.
    size = cap;
    if (tjCompressFromYUVPlanes(tj, planes, kW, strides, kH, samp, &buf, &size, kQuality, TJFLAG_NOREALLOC) != 0) {
      state.SkipWithError(tjGetErrorStr2(tj));
      // Leaves the loop instead of returning, so that buf and the handle are still released below.
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(size);
  tjFree(buf);
  tjDestroy(tj);
}

template <int Grey>
void BM_Ours(benchmark::State &state) {
  Ours(state, Grey);
}
template <int Grey>
void BM_TurboJpeg(benchmark::State &state) {
  Peer(state, Grey);
}


}  // namespace

// ReportRuns reads these names: the prefix "Ours" picks the side and "grey" the slot, so
// Ours/4000x3000_grey_q90 lands in g_ours[1]. Renaming one can misfile its time.
BENCHMARK_TEMPLATE(BM_Ours, 0)->Name("Ours/4000x3000_420_q90")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TurboJpeg, 0)->Name("TurboJpeg/4000x3000_420_q90")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Ours, 1)->Name("Ours/4000x3000_grey_q90")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TurboJpeg, 1)->Name("TurboJpeg/4000x3000_grey_q90")->Unit(benchmark::kMillisecond);

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      // Time per iteration in the run's display unit. Both sides register milliseconds, so the
      // unit cancels in the ratio; giving one side another unit would skew it.
      const double t = r.GetAdjustedRealTime();
      const bool grey = r.benchmark_name().find("grey") != std::string::npos;
      if (r.benchmark_name().rfind("Ours", 0) == 0) g_ours[grey] = t;
      else g_peer[grey] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints a ratio only when both sides have a time, so a pair half removed by a benchmark filter
  // is left out and nothing is divided by zero.
  void Finalize() override {
    ConsoleReporter::Finalize();
    const char *names[2] = {"4:2:0", "grey"};
    for (int k = 0; k < 2; ++k)
      if (g_ours[k] > 0 && g_peer[k] > 0)
        printf("speed ratio %s (TurboJPEG time / ours): %.2f\n", names[k], g_peer[k] / g_ours[k]);
    printf("TurboJPEG SIMD: %s\n", getenv("JSIMD_FORCENONE") ? "off (JSIMD_FORCENONE)" : "on");
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

#else
int main() {
  printf("jpeg_encode_bench needs libturbojpeg\n");
  return 0;
}
#endif
