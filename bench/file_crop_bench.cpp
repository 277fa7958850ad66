// The JPEG crop of the 12 MP bench picture's centre (1600 x 1200 at 1200,
// 900, and at 1200, 896 on the MCU grid; quality 90, the source's 4:2:0 kept): MdBitmapJpgFileCrop against
// TurboJPEG in the same program doing the same work its fastest way (a
// lossless cut to the iMCU rows around the rectangle, a decode to YUV
// planes, an encode of the rectangle's rows from them).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/codec_ratio_reporter.h"
#include "bench/jpeg_bench_picture.h"
#include "qmcm.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"

#ifdef QM_BENCH_HAVE_TURBOJPEG
#include <turbojpeg.h>

namespace {

// Argument 0: the centre, 4 rows into an MCU row; 1: on the MCU grid.
const MRECT kRects[2] = {{1200, 900, 2800, 2100}, {1200, 896, 2800, 2096}};

void CropOurs(benchmark::State &state) {
  const MRECT &kRect = kRects[state.range(0)];
  const std::string &src = jpegbench::Picture(0);
  if (src.empty()) {
    state.SkipWithError("no picture");
    return;
  }
  hQMCM mgr = nullptr;
  QMCM_Create(nullptr, &mgr);
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_JPEG, 3, MDecoder_QJL2Create);
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_JPEG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_JPEG, 3, MEncoder_QJL2Create);
  for (auto _ : state) {
    HMSTREAM in = MStreamOpenFromMemoryBlock((MVoid *)src.data(), (MLong)src.size());
    HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
    MRECT rect = kRect;
    if (MdBitmapJpgFileCrop(mgr, in, 4000, 3000, &rect, FILETYPE_JPEG, out) != QM_OK) state.SkipWithError("crop failed");
    MStreamClose(in);
    MStreamClose(out);
  }
  QMCM_Destroy(mgr);
}

void CropTurbo(benchmark::State &state) {
  const MRECT &kRect = kRects[state.range(0)];
  const std::string &src = jpegbench::Picture(0);
  if (src.empty()) {
    state.SkipWithError("no picture");
    return;
  }
  const int w = kRect.right - kRect.left, h = kRect.bottom - kRect.top;
  const int top = kRect.top / 16 * 16, shift = kRect.top - top;  // iMCU rows of 16
  const int cutH = (kRect.bottom - top + 15) / 16 * 16;
  tjhandle xf = tjInitTransform(), dec = tjInitDecompress(), enc = tjInitCompress();
  tjtransform cut = {};
  cut.r = {kRect.left, top, w, cutH};
  cut.op = TJXOP_NONE;
  cut.options = TJXOPT_CROP;
  std::vector<unsigned char> yuv(tjBufSizeYUV2(w, 1, cutH, TJSAMP_420));
  for (auto _ : state) {
    unsigned char *part = nullptr, *jpeg = nullptr;
    unsigned long partSize = 0, jpegSize = 0;
    bool ok = tjTransform(xf, (const unsigned char *)src.data(), src.size(), 1, &part, &partSize, &cut, 0) == 0 &&
              tjDecompressToYUV2(dec, part, partSize, yuv.data(), w, 1, cutH, 0) == 0;
    if (ok) {
      // The rectangle's rows inside the decoded planes.
      const unsigned char *planes[3] = {yuv.data() + (size_t)shift * w,
                                        yuv.data() + (size_t)w * cutH + (size_t)(shift / 2) * (w / 2),
                                        yuv.data() + (size_t)w * cutH + (size_t)(w / 2) * (cutH / 2) +
                                            (size_t)(shift / 2) * (w / 2)};
      const int strides[3] = {w, w / 2, w / 2};
      ok = tjCompressFromYUVPlanes(enc, planes, w, strides, h, TJSAMP_420, &jpeg, &jpegSize, 90, 0) == 0;
    }
    if (!ok) state.SkipWithError(tjGetErrorStr());
    tjFree(part);
    tjFree(jpeg);
  }
  tjDestroy(xf);
  tjDestroy(dec);
  tjDestroy(enc);
}

}  // namespace

BENCHMARK(CropOurs)->Name("JpegCrop1600x1200/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CropTurbo)->Name("JpegCrop1600x1200/peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  CodecRatioReporter reporter("TurboJPEG");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

#else
int main() {
  printf("file_crop_bench needs libturbojpeg\n");
  return 0;
}
#endif
