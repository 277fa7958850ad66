// The JPEG decoder against TurboJPEG's tjDecompressToYUVPlanes on the shared
// benchmark picture: ImageMagick's plasma (seed 42) at 4000x3000, coded by
// cjpeg at quality 90 in 4:2:0, baseline and progressive, decoded from
// memory to planes at 1/1, 1/2, 1/4 and 1/8. The ratio printed is
// TurboJPEG's time over ours (above 1: we are faster). Run with
// JSIMD_FORCENONE=1 for TurboJPEG without its SIMD.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "codec_ratio_reporter.h"
#include "jpeg_bench_picture.h"
#include "qjljpeg.h"
#include "qmstream.h"

#if defined(QM_BENCH_HAVE_TURBOJPEG)
#include <turbojpeg.h>

namespace {

using jpegbench::kKinds;
using jpegbench::Picture;

// Output planes for either decoder, in the form both take: three pointers and three strides, each
// stride equal to the plane's width.
struct Planes {
  std::vector<std::vector<unsigned char>> data;
  unsigned char *ptr[3];
  int strides[3];
  // The outer vector gets its three entries before any address is taken. Calling this again may
  // move the buffers, but it also sets every pointer anew. Filling with zeros touches the memory
  // before timing starts.
  void Size(const int *w, const int *h) {
    data.resize(3);
    for (int i = 0; i < 3; ++i) {
      data[i].assign(size_t(w[i]) * h[i], 0);
      ptr[i] = data[i].data();
      strides[i] = w[i];
    }
  }
};

void Ours(benchmark::State &state, int kind, MLong scale) {
  const std::string &jpeg = Picture(kind);
  if (jpeg.empty()) {
    state.SkipWithError("no benchmark picture (needs ImageMagick and cjpeg)");
    return;
  }
  // Rounds up to whole pixels. At scale 8 this gives 500 x 375; all four scales divide 4000 and
  // 3000 exactly, so the rounding matters only for other sizes.
  const int w = (4000 + scale - 1) / scale, h = (3000 + scale - 1) / scale;
  Planes p;
  // Half plus one is enough for odd and even sizes: 375 gives 188, exactly the rounded half, and
  // 500 gives 251, one to spare. The pitches below use the same widths.
  const int pw[3] = {w, w / 2 + 1, w / 2 + 1}, ph[3] = {h, h / 2 + 1, h / 2 + 1};
  p.Size(pw, ph);
  MLong pitches[3] = {pw[0], pw[1], pw[2]};
  for (auto _ : state) {
    HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<char *>(jpeg.data()), static_cast<MLong>(jpeg.size()));
    JpgDecCreateParams params = {};
    params.hStream = s;
    params.dwBufSize = 0x20000;
    QJLJPGDEC dec = nullptr;
    // The scale is set between creating the decoder and asking for lines, because it decides the
    // size of the output rows.
    if (qjlJpgDecoderCreate(&dec, &params) != 0 ||
        qjlJpgDecoderSetProp(dec, QJL_JPGDEC_PROP_SCALE, &scale, 4) != 0) {
      state.SkipWithError("decoder create failed");
      break;
    }
    // The full height is passed at every scale, though a scaled picture has fewer rows. It goes in
    // by address and is set anew each round.
    MLong lines = 3000;
    if (qjlJpgDecoderScanlines(dec, p.ptr, pitches, 0, &lines) != 0) state.SkipWithError("decode failed");
    // The decoder goes before the stream it reads from.
    qjlJpgDecoderDestroy(dec);
    MStreamClose(s);
    benchmark::DoNotOptimize(p.ptr[0][0]);
  }
}

void Peer(benchmark::State &state, int kind, int scale) {
  const std::string &jpeg = Picture(kind);
  if (jpeg.empty()) {
    state.SkipWithError("no benchmark picture (needs ImageMagick and cjpeg)");
    return;
  }
  tjhandle tj = tjInitDecompress();
  tjscalingfactor sf = {1, scale};
  // TJSCALED rounds up just as our formula does, so both sides decode to the same size: 3000 at
  // 1/8 becomes 375.
  const int w = TJSCALED(4000, sf), h = TJSCALED(3000, sf);
  Planes p;
  int pw[3], ph[3];
  for (int i = 0; i < 3; ++i) {
    // Plane 0 is luma at full size; planes 1 and 2 are halved with rounding up, so a height of 375
    // gives chroma planes of 188 rows.
    pw[i] = tjPlaneWidth(i, w, TJSAMP_420);
    ph[i] = tjPlaneHeight(i, h, TJSAMP_420);
  }
  p.Size(pw, ph);
  for (auto _ : state) {
    // TurboJPEG has no scale argument here: it takes the factor from the width and height passed,
    // which are the scaled ones.
    if (tjDecompressToYUVPlanes(tj, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size(), p.ptr, w,
                                p.strides, h, 0) != 0) {
      state.SkipWithError(tjGetErrorStr2(tj));
      break;
    }
    benchmark::DoNotOptimize(p.ptr[0][0]);
  }
  tjDestroy(tj);
}

// Registers two kinds at four scales for both decoders, 16 benchmarks in all. Each pair shares a
// name up to the last part, as in decode_baseline_1/8/peer and decode_baseline_1/8/ours.
void Register() {
  for (int kind = 0; kind < 2; ++kind)
    for (int scale : {1, 2, 4, 8}) {
      const std::string name = std::string("decode_") + kKinds[kind] + "_1/" + std::to_string(scale);
      benchmark::RegisterBenchmark((name + "/peer").c_str(), [kind, scale](benchmark::State &st) { Peer(st, kind, scale); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.5);
      // Captured by value, because the lambda runs after this function has returned and its loop
      // variables are gone.
      benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                   [kind, scale](benchmark::State &st) { Ours(st, kind, scale); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.5);
    }
}

}  // namespace

int main(int argc, char **argv) {
  // The benchmarks are registered at run time, so this must come before the call that runs them.
  Register();
  return RunCodecBenchmarks(argc, argv, "TurboJPEG");
}

#else
int main() {
  printf("jpeg_decode_bench: built without libturbojpeg\n");
  return 0;
}
#endif
