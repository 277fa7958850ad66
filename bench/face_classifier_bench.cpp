// The face classifier scanning every window position of grey photos at
// scale 1.0 (20x20 windows): integral images, inverse deviations and the
// built-in cascade, single thread. Reported as windows per second.
//
// The peer is OpenCV's detectMultiScale with haarcascade_frontalface_alt.xml
// restricted to 20x20 windows (no grouping, one thread) on the same decoded
// photos, in the same program when the build found OpenCV's C++ libraries;
// after the runs the program prints the ratios. At scale 1.0 OpenCV
// evaluates every second column of every second row, so two ratios are
// printed: windows evaluated per second, and the time to cover the photos.
// tools/face_model/opencv_scan_timing.py times the same scan from Python.
// The photos are the first urban100 scenes of the data (decoded with libjpeg
// when the build found it), else the ORL faces.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/face_opencv_peer.h"
#include "face/core/af_image.h"
#include "face/core/af_integral.h"
#include "face/core/af_memory.h"
#include "face/model/face_cascade.h"

#ifdef QM_BENCH_HAVE_JPEG
#include <jpeglib.h>
#endif

namespace {

struct Photo {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
};

#ifdef QM_BENCH_HAVE_JPEG
bool ReadJpegGrey(const std::string &path, Photo *p) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  p->width = (int)cinfo.output_width;
  p->height = (int)cinfo.output_height;
  p->grey.resize((size_t)p->width * p->height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &p->grey[(size_t)cinfo.output_scanline * p->width];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
  return true;
}
#endif

bool ReadPgm(const std::string &path, Photo *p) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  int w = 0, h = 0, maxv = 0;
  bool ok = fscanf(f, "P5 %d %d %d", &w, &h, &maxv) == 3 && maxv == 255 && w > 0 && h > 0 &&
            fgetc(f) != EOF;
  if (ok) {
    p->width = w;
    p->height = h;
    p->grey.resize((size_t)w * h);
    ok = fread(p->grey.data(), 1, p->grey.size(), f) == p->grey.size();
  }
  fclose(f);
  return ok;
}

std::vector<std::string> Listing(const std::string &dir, const char *suffix) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > strlen(suffix) && n.compare(n.size() - strlen(suffix), strlen(suffix), suffix) == 0)
        names.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Photo> Photos() {
  std::vector<Photo> out;
  std::string data = QM_DATA_DIR;
#ifdef QM_BENCH_HAVE_JPEG
  for (const std::string &path : Listing(data + "/scenes/urban100", ".jpg")) {
    Photo p;
    if (ReadJpegGrey(path, &p)) out.push_back(p);
    if (out.size() == 8) return out;
  }
#endif
  for (int s = 1; s <= 40 && out.size() < 40; ++s) {
    Photo p;
    if (ReadPgm(data + "/faces/orl/s" + std::to_string(s) + "/1.pgm", &p)) out.push_back(p);
  }
  return out;
}

// One photo with its integral images and a cascade set up for them.
struct Scan {
  afMemManager *arena = nullptr;
  afImage *grey = nullptr, *sum = nullptr, *sq = nullptr;
  FaceCascade *cascade = nullptr;
  std::vector<WindowRecord> row;

  bool Setup(const Photo &p) {
    MDWord bytes = fpaf_afImageArenaBytes(p.width, p.height, AF_DEPTH_8U, 1) +
                   2 * fpaf_afIntegralImageArenaBytes(p.width + 1, p.height + 1, AF_DEPTH_32S) + 4096;
    arena = fpaf_afCreateMemManager((MLong)bytes, nullptr);
    if (!arena) return false;
    grey = fpaf_afCreateImage(p.width, p.height, AF_DEPTH_8U, 1, arena);
    sum = fpaf_afCreateIntegralImage(p.width + 1, p.height + 1, AF_DEPTH_32S, arena);
    sq = fpaf_afCreateIntegralImage(p.width + 1, p.height + 1, AF_DEPTH_32S, arena);
    cascade = fpaf_LoadBuiltinFaceCascade(nullptr, 10);
    if (!grey || !sum || !sq || !cascade) return false;
    for (int y = 0; y < p.height; ++y)
      memcpy(grey->data + (size_t)y * grey->rowBytes, &p.grey[(size_t)y * p.width], p.width);
    fpaf_afIntegral(grey, sum, sq);
    fpaf_afInitialCascade(cascade, sum, sq);
    afSetImagesForHaarClassifierCascade(cascade, 0, 1.0);
    row.resize(p.width);
    return true;
  }
  ~Scan() {
    fpaf_ReleaseLUTHidCascade(&cascade, nullptr);
    fpaf_afDestroyMemManager(&arena);
  }

  // Every 20x20 window; returns the windows evaluated, adds the accepted.
  int64_t Run(long *faces) {
    fpaf_afIntegral(grey, sum, sq);
    const int W = grey->width, H = grey->height, stride = W + 1;
    int64_t windows = 0;
    for (int y = 0; y + 20 <= H; ++y) {
      int n = 0;
      for (int x = 0; x + 20 <= W; ++x) row[n++].position = y * stride + x;
      ComputeInvVar(cascade, 9, row.data(), n);
      for (int i = 0; i < n; ++i) {
        MLong conf;
        if (runClassifier(cascade, &row[i], 9, &conf) == 1) ++*faces;
      }
      windows += n;
    }
    return windows;
  }
};

void BM_FaceClassifierScaleOneScan(benchmark::State &state) {
  std::vector<Photo> photos = Photos();
  if (photos.empty()) {
    state.SkipWithError("no photos in " QM_DATA_DIR);
    return;
  }
  std::vector<Scan> scans(photos.size());
  for (size_t i = 0; i < photos.size(); ++i)
    if (!scans[i].Setup(photos[i])) {
      state.SkipWithError("setup failed");
      return;
    }
  int64_t windows = 0;
  long faces = 0;
  for (auto _ : state)
    for (Scan &s : scans) windows += s.Run(&faces);
  state.counters["windows_per_s"] = benchmark::Counter((double)windows, benchmark::Counter::kIsRate);
  state.counters["photos"] = (double)photos.size();
  state.counters["accepted_per_scan"] = state.iterations() ? (double)faces / state.iterations() : 0;
}
BENCHMARK(BM_FaceClassifierScaleOneScan)->Unit(benchmark::kMillisecond);

#ifdef QM_BENCH_HAVE_OPENCV
// The windows OpenCV evaluates at scale 1.0: its step is 2 pixels in both
// directions over the W - 19 by H - 19 window positions.
int64_t OpenCvWindows(const Photo &p) {
  return (int64_t)((p.width - 19 + 1) / 2) * ((p.height - 19 + 1) / 2);
}

void BM_OpenCvScaleOneScan(benchmark::State &state) {
  std::vector<Photo> photos = Photos();
  if (photos.empty()) {
    state.SkipWithError("no photos in " QM_DATA_DIR);
    return;
  }
  cv::CascadeClassifier cascade;
  if (!face_bench::LoadFrontalCascade(state, &cascade)) return;
  std::vector<cv::Mat> mats;
  int64_t perRound = 0;
  for (Photo &p : photos) {
    mats.emplace_back(p.height, p.width, CV_8UC1, p.grey.data());
    perRound += OpenCvWindows(p);
  }
  std::vector<cv::Rect> found;
  int64_t windows = 0;
  long faces = 0;
  for (auto _ : state) {
    for (const cv::Mat &m : mats) {
      cascade.detectMultiScale(m, found, 1.1, 0, 0, cv::Size(20, 20), cv::Size(20, 20));
      faces += (long)found.size();
    }
    windows += perRound;
  }
  state.counters["windows_per_s"] = benchmark::Counter((double)windows, benchmark::Counter::kIsRate);
  state.counters["photos"] = (double)photos.size();
  state.counters["accepted_per_scan"] = state.iterations() ? (double)faces / state.iterations() : 0;
}
BENCHMARK(BM_OpenCvScaleOneScan)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  face_bench::RunRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  const face_bench::RunRecorder::Result *ours = recorder.Find("BM_FaceClassifierScaleOneScan"),
                                        *peer = recorder.Find("BM_OpenCvScaleOneScan");
  if (ours && peer && peer->counters.at("windows_per_s") > 0 && ours->realTime > 0) {
    printf("\nratio (ours / OpenCV detectMultiScale, 20x20 windows at scale 1.0, one thread):\n");
    printf("  windows evaluated per second  %.2f  (%.4g vs %.4g)\n",
           ours->counters.at("windows_per_s") / peer->counters.at("windows_per_s"),
           ours->counters.at("windows_per_s"), peer->counters.at("windows_per_s"));
    printf("  photo scans per second        %.2f  (ours every position, OpenCV every second row and column)\n",
           peer->realTime / ours->realTime);
  } else {
    printf("\nno ratio: the OpenCV side did not run (built without OpenCV, or filtered out)\n");
  }
  benchmark::Shutdown();
  return 0;
}
