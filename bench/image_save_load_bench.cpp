// Saving and loading photos through the codec components against TurboJPEG
// in the same run: the 4000x3000 bench picture saved from I420 at quality 90
// (tjCompressFromYUVPlanes; our NV21 save beside it) and loaded into a
// 640x480 B,G,R bitmap (tjDecompress2 at 1/4, then cv::resize bilinear).
// Run with JSIMD_FORCENONE=1 for TurboJPEG without its SIMD.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include "codec_ratio_reporter.h"
#include "jpeg_bench_picture.h"
#include "qmbitmap.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"

#if defined(QM_BENCH_HAVE_TURBOJPEG) && defined(QM_BENCH_HAVE_OPENCV)
#include <turbojpeg.h>

#include <opencv2/imgproc.hpp>

namespace {

// Owns one component manager with the JPEG decoder and encoder registered, and destroys it when it
// goes out of scope.
struct Library {
  hQMCM h = nullptr;
  Library() {
    QMCM_Create(nullptr, &h);
    QMCM_RegisterEx(h, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_JPEG, 3, MDecoder_QJL2Create);
    QMCM_RegisterEx(h, QMCM_COMPONENT_JPEG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_JPEG, 3, MEncoder_QJL2Create);
  }
  ~Library() { QMCM_Destroy(h); }
};

// The one manager shared by all of our benchmarks here. It is created on first use and never
// deleted, so the handle stays valid until the program ends.
Library &Lib() {
  static Library *lib = new Library;
  return *lib;
}

// The picture decoded once into the format (the save benchmarks' source).
MBITMAP *Source(MDWord format) {
  // Slot 1 holds NV21 and slot 0 any other format, which here is only planar 4:2:0. A third format
  // would share slot 0 and get back whichever bitmap was loaded there first, so it needs a slot of
  // its own.
  static MBITMAP *kept[2] = {nullptr, nullptr};
  const int slot = format == MPAF_YUV_NV21 ? 1 : 0;
  if (kept[slot] == nullptr) {
    const std::string &jpeg = jpegbench::Picture(0);
    HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<char *>(jpeg.data()), static_cast<MLong>(jpeg.size()));
    kept[slot] = new MBITMAP{};
    // Only the format is chosen here. The size, pitches and planes go in as zero, and SavePeer
    // reads them after the load.
    kept[slot]->dwPixelArrayFormat = format;
    if (MdBitmapLoad(Lib().h, s, FILETYPE_JPEG, kept[slot]) != QM_OK) fprintf(stderr, "source load failed\n");
    MStreamClose(s);
  }
  return kept[slot];
}

void SaveOurs(benchmark::State &st, MDWord format) {
  // Fetched before the loop, so decoding the source is not part of the measured save.
  MBITMAP *src = Source(format);
  for (auto _ : st) {
    HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
    // Quality and the last format argument are the same for both sources, so the I420 and NV21
    // figures differ only in the layout of the input.
    if (MdBitmapSaveEx(Lib().h, out, FILETYPE_JPEG, src, 90, MPAF_YUV_PLANAR_420) != QM_OK) st.SkipWithError("save");
    benchmark::DoNotOptimize(MStreamGetSize(out));
    MStreamClose(out);
  }
}

void SavePeer(benchmark::State &st) {
  // The same bitmap as our I420 save, so both encoders get identical samples. Its pitches are
  // passed as strides, since a row in memory may be longer than the picture is wide.
  MBITMAP *src = Source(MPAF_YUV_PLANAR_420);
  tjhandle tj = tjInitCompress();
  const unsigned char *planes[3] = {src->pPlane[0], src->pPlane[1], src->pPlane[2]};
  int strides[3] = {static_cast<int>(src->lPitch[0]), static_cast<int>(src->lPitch[1]), static_cast<int>(src->lPitch[2])};
  for (auto _ : st) {
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    if (tjCompressFromYUVPlanes(tj, planes, src->lWidth, strides, src->lHeight, TJSAMP_420, &buf, &size, 90, 0) != 0)
      st.SkipWithError("tjCompressFromYUVPlanes");
    benchmark::DoNotOptimize(size);
    tjFree(buf);
  }
  tjDestroy(tj);
}

// The bitmap is allocated once at the target size and reused, so the loop measures opening the
// stream, decoding and fitting the picture to 640 x 480, but not the allocation of the pixels.
void LoadOurs(benchmark::State &st) {
  const std::string &jpeg = jpegbench::Picture(0);
  MBITMAP bm = {};
  bm.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
  bm.lWidth = 640;
  bm.lHeight = 480;
  MdBitmapAlloc(&bm);
  for (auto _ : st) {
    HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<char *>(jpeg.data()), static_cast<MLong>(jpeg.size()));
    if (MdBitmapLoad(Lib().h, s, FILETYPE_JPEG, &bm) != QM_OK) st.SkipWithError("load");
    MStreamClose(s);
  }
  MdBitmapFree(&bm);
}

void LoadPeer(benchmark::State &st) {
  const std::string &jpeg = jpegbench::Picture(0);
  tjhandle tj = tjInitDecompress();
  // cv::Mat takes rows before columns, so this is 1000 x 750, a quarter of 4000 x 3000 each way,
  // and the output is 640 x 480.
  cv::Mat quarter(750, 1000, CV_8UC3), out(480, 640, CV_8UC3);
  for (auto _ : st) {
    // TurboJPEG picks its scaling from the size asked for, here exactly 1/4. Pitch 0 means packed
    // rows of 3000 bytes, which matches a newly created cv::Mat.
    if (tjDecompress2(tj, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size(), quarter.data, 1000, 0,
                      750, TJPF_BGR, 0) != 0)
      st.SkipWithError("tjDecompress2");
    // Covers the rest of the reduction, from 1000 to 640 and from 750 to 480, a factor of 1.5625
    // both ways.
    cv::resize(quarter, out, out.size(), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(out.data);
  }
  tjDestroy(tj);
}

}  // namespace

int main(int argc, char **argv) {
  // Asking for the picture here also makes it on first use, before any timing starts. Without it
  // the program ends with 0 rather than reporting a failure.
  if (jpegbench::Picture(0).empty()) {
    printf("image_save_load_bench: the bench picture could not be made\n");
    return 0;
  }
  benchmark::RegisterBenchmark("save_i420_q90/peer", SavePeer)->Unit(benchmark::kMillisecond)->MinTime(0.5);
  // The registered function receives only the state, so the lambda supplies the format. The NV21
  // entry does the same.
  benchmark::RegisterBenchmark("save_i420_q90/ours", [](benchmark::State &st) { SaveOurs(st, MPAF_YUV_PLANAR_420); })
      ->Unit(benchmark::kMillisecond)->MinTime(0.5);
  benchmark::RegisterBenchmark("save_nv21_q90/ours", [](benchmark::State &st) { SaveOurs(st, MPAF_YUV_NV21); })
      ->Unit(benchmark::kMillisecond)->MinTime(0.5);
  benchmark::RegisterBenchmark("load_640x480/peer", LoadPeer)->Unit(benchmark::kMillisecond)->MinTime(0.5);
  benchmark::RegisterBenchmark("load_640x480/ours", LoadOurs)->Unit(benchmark::kMillisecond)->MinTime(0.5);
  return RunCodecBenchmarks(argc, argv, "TurboJPEG");
}

#else
int main() {
  printf("image_save_load_bench: built without libturbojpeg or OpenCV\n");
  return 0;
}
#endif
