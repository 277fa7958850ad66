// Panning a 640x480 view over the 4000x3000 bench picture read at 1/4
// (1000x750) in B,G,R, in steps of 64 pixels (a serpentine over 30 views,
// one handle per pass including its creation): the decoder interface keeping
// one handle, whose two decode buffers let each step decode only the new
// strip, against libjpeg-turbo decoding each view at 1/4 with
// jpeg_crop_scanline and jpeg_skip_scanlines; with the JPEG decoder's
// random-access index (one entry per MCU, global data 0x92000005, as a
// panning host sets it) and with the library's defaults (no index: each
// strip entropy-decodes the rows above it again); and the reused handle
// against a fresh decoder-interface handle per view.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "codec_ratio_reporter.h"
#include "jpeg_bench_picture.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"

#if defined(QM_BENCH_HAVE_LIBJPEG)
#include <jpeglib.h>

namespace {

constexpr MLong kOutW = 1000, kOutH = 750, kViewW = 640, kViewH = 480, kStep = 64;

struct View {
  MLong x, y;
};

// Along each row of views and back along the next, one step at a time.
std::vector<View> Path() {
  std::vector<View> path;
  bool right = true;
  for (MLong y = 0; y + kViewH <= kOutH; y += kStep) {
    std::vector<View> row;
    for (MLong x = 0; x + kViewW <= kOutW; x += kStep) row.push_back(View{x, y});
    if (!right) row.assign(row.rbegin(), row.rend());
    path.insert(path.end(), row.begin(), row.end());
    right = !right;
  }
  return path;
}

struct Library {
  hQMCM h = nullptr;
  explicit Library(MLong indexInterval) {
    QMCM_Create(nullptr, &h);
    QMCM_RegisterEx(h, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_JPEG, 3, MDecoder_QJL2Create);
    if (indexInterval > 0) QMCM_SetGlobalData(h, QMCM_GLOBAL_JPEGDEC_OPTION, &indexInterval, 4);
  }
  ~Library() { QMCM_Destroy(h); }
};

// The manager with the random-access index (one entry per MCU) or without.
Library &Lib(bool indexed) {
  static Library *libs[2] = {nullptr, nullptr};
  if (libs[indexed] == nullptr) libs[indexed] = new Library(indexed ? 1 : 0);
  return *libs[indexed];
}

std::vector<MByte> &ViewPixels() {
  static std::vector<MByte> *pixels = new std::vector<MByte>(static_cast<size_t>(kViewW) * 3 * kViewH + 64);
  return *pixels;
}

// A handle reading the picture at 1000x750 in B,G,R.
MHandle OpenHandle(HMSTREAM s, bool indexed) {
  MHandle h = nullptr;
  if (MIDec_Create(Lib(indexed).h, s, FILETYPE_JPEG, &h) != QM_OK) return nullptr;
  MDWord bgr = MPAF_RGB24_B8G8R8;
  MLong size[2] = {kOutW, kOutH};
  if (MIDec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &bgr, 4) != QM_OK ||
      MIDec_SetProp(h, CODEC_PROP_OUTPUT_SIZE, size, 8) != QM_OK) {
    MIDec_Destroy(h);
    return nullptr;
  }
  return h;
}

bool ReadView(MHandle h, const View &v) {
  MRECT region = {v.x, v.y, v.x + kViewW, v.y + kViewH};
  if (MIDec_SetProp(h, CODEC_PROP_ZOOM_REGION, &region, 16) != QM_OK) return false;
  MByte *planes[3] = {ViewPixels().data(), nullptr, nullptr};
  MLong pitches[3] = {kViewW * 3, 0, 0};
  MLong first = 0, count = kViewH;
  return MIDec_Scanlines(h, planes, pitches, &first, &count) == QM_OK;
}

void PanOurs(benchmark::State &st, bool reuse, bool indexed) {
  const std::string &jpeg = jpegbench::Picture(0);
  if (jpeg.empty()) return st.SkipWithError("no bench picture");
  const std::vector<View> path = Path();
  for (auto _ : st) {
    HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<char *>(jpeg.data()), static_cast<MLong>(jpeg.size()));
    MHandle h = reuse ? OpenHandle(s, indexed) : nullptr;
    for (const View &v : path) {
      if (!reuse) {
        MStreamSeek(s, STREAM_BEGIN, 0);
        h = OpenHandle(s, indexed);
      }
      if (h == nullptr || !ReadView(h, v)) st.SkipWithError("view");
      if (!reuse) MIDec_Destroy(h);
    }
    if (reuse) MIDec_Destroy(h);
    MStreamClose(s);
    benchmark::DoNotOptimize(ViewPixels().data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(path.size()));
}

// libjpeg-turbo: each view decoded at 1/4, its columns cropped (widened to
// the iMCU grid) and the rows above it skipped.
void PanPeer(benchmark::State &st) {
  const std::string &jpeg = jpegbench::Picture(0);
  if (jpeg.empty()) return st.SkipWithError("no bench picture");
  const std::vector<View> path = Path();
  std::vector<JSAMPLE> row(static_cast<size_t>(kOutW) * 3);
  for (auto _ : st) {
    for (const View &v : path) {
      jpeg_decompress_struct cinfo;
      jpeg_error_mgr jerr;
      cinfo.err = jpeg_std_error(&jerr);
      jpeg_create_decompress(&cinfo);
      jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size());
      jpeg_read_header(&cinfo, TRUE);
      cinfo.scale_num = 1;
      cinfo.scale_denom = 4;
      cinfo.out_color_space = JCS_EXT_BGR;
      jpeg_start_decompress(&cinfo);
      JDIMENSION x = static_cast<JDIMENSION>(v.x), w = kViewW;
      jpeg_crop_scanline(&cinfo, &x, &w);
      jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(v.y));
      const MLong skip = (static_cast<MLong>(v.x) - static_cast<MLong>(x)) * 3;
      for (MLong k = 0; k < kViewH; ++k) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        memcpy(ViewPixels().data() + k * kViewW * 3, row.data() + skip, kViewW * 3);
      }
      jpeg_skip_scanlines(&cinfo, cinfo.output_height - cinfo.output_scanline);
      jpeg_finish_decompress(&cinfo);
      jpeg_destroy_decompress(&cinfo);
    }
    benchmark::DoNotOptimize(ViewPixels().data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(path.size()));
}

BENCHMARK(PanPeer)->Name("Pan640x480At1of4/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PanOurs, indexed, true, true)
    ->Name("Pan640x480At1of4/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PanPeer)->Name("Pan640x480At1of4NoIndex/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PanOurs, defaults, true, false)
    ->Name("Pan640x480At1of4NoIndex/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(PanOurs, fresh, false, true)
    ->Name("ReusedBuffersVsFreshHandle/peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(PanOurs, reused, true, true)
    ->Name("ReusedBuffersVsFreshHandle/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  return RunCodecBenchmarks(argc, argv, "libjpeg-turbo crop+skip",
                            {{"ReusedBuffersVsFreshHandle", "a fresh decoder-interface handle per view"}});
}

#else
int main() {
  printf("midec_pan_bench: libjpeg-turbo's jpeglib.h is not installed; nothing to compare\n");
  return 0;
}
#endif
