// The face engine on a VGA preview frame (640 x 480, planar 4:2:0) with two
// data faces pasted into a face-free scene: one full-detection frame (face
// scale 12: a 160 x 120 detection image, the smallest face 80 pixels) and
// one tracking frame with both faces tracked, and the frame as a photo
// (still-image detection). Single thread.
//
// The peer is OpenCV's detectMultiScale with haarcascade_frontalface_alt.xml
// (the cascade the face tests' converted model comes from), single thread, at the
// same smallest face size (80 pixels) and 3 neighbours, at the engine's
// scale step 1.2 and at OpenCV's usual 1.1, on the grey of the same frame.
// It runs in this program when the build found OpenCV's C++ libraries, and
// the program prints the ratios of the times after the runs. Every run
// reports the faces it found, their recall against the two pasted face boxes
// (intersection over union at least 0.5) and the false positives, all as
// means over the measured frames. The frame is also written to
// face_engine_frame.pgm in the working folder for
// tools/face_engine/opencv_frame_timing.py (the same peer from Python).
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/face_opencv_peer.h"
#include "qmfpaf.h"

namespace {

const int kW = 640, kH = 480;

// The pasted faces' boxes: left, top and side in frame pixels.
const double kBoxes[2][3] = {{140, 150, 120}, {400, 170, 120}};

struct Picture {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> px;
};

bool ReadPnm(const std::string &path, Picture *p) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char magic[3] = {};
  int maxval = 0;
  const bool ok = fscanf(f, "%2s %d %d %d", magic, &p->width, &p->height, &maxval) == 4 &&
                  maxval == 255 && (!strcmp(magic, "P5") || !strcmp(magic, "P6")) &&
                  p->width > 0 && p->height > 0 && fgetc(f) != EOF;
  if (ok) {
    p->channels = magic[1] == '6' ? 3 : 1;
    p->px.resize((size_t)p->width * p->height * p->channels);
    if (fread(p->px.data(), 1, p->px.size(), f) != p->px.size()) p->width = 0;
  }
  fclose(f);
  return ok && p->width > 0;
}

uint8_t Clamp(double v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

/* The frame: the scene resized to VGA (grey), the faces pasted so that the
 * tile's face square (52.7 pixels at 5.4, 11.7) covers each box. */
struct Frame {
  std::vector<uint8_t> yuv;   // planar 4:2:0
  std::vector<uint8_t> grey;  // for the peer
};

bool MakeFrame(Frame *out) {
  const std::string dir = QM_ENGINE_DATA_DIR;
  Picture scene, faces[2];
  if (!ReadPnm(dir + "/scenes_nonface_11707.pgm", &scene) ||
      !ReadPnm(dir + "/file0001.ppm", &faces[0]) || !ReadPnm(dir + "/file0035.ppm", &faces[1]))
    return false;
  std::vector<uint8_t> rgb((size_t)kW * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t g = scene.px[(size_t)(y * scene.height / kH) * scene.width +
                                 x * scene.width / kW];
      memset(&rgb[((size_t)y * kW + x) * 3], g, 3);
    }
  for (int k = 0; k < 2; ++k) {
    const double z = kBoxes[k][2] / 52.7, ox = kBoxes[k][0] - 5.4 * z, oy = kBoxes[k][1] - 11.7 * z;
    for (int y = (int)oy; y < (int)(oy + 64 * z); ++y)
      for (int x = (int)ox; x < (int)(ox + 64 * z); ++x) {
        const int tx = (int)((x + 0.5 - ox) / z), ty = (int)((y + 0.5 - oy) / z);
        if (x < 0 || y < 0 || x >= kW || y >= kH || tx < 0 || ty < 0 || tx > 63 || ty > 63)
          continue;
        memcpy(&rgb[((size_t)y * kW + x) * 3], &faces[k].px[((size_t)ty * 64 + tx) * 3], 3);
      }
  }
  out->yuv.assign((size_t)kW * kH * 3 / 2, 128);
  out->grey.resize((size_t)kW * kH);
  uint8_t *u = out->yuv.data() + kW * kH, *v = u + kW * kH / 4;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t *p = &rgb[((size_t)y * kW + x) * 3];
      out->yuv[(size_t)y * kW + x] = out->grey[(size_t)y * kW + x] =
          Clamp(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
      if ((x & 1) == 0 && (y & 1) == 0) {
        u[(y / 2) * (kW / 2) + x / 2] = Clamp(128 - 0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2]);
        v[(y / 2) * (kW / 2) + x / 2] = Clamp(128 + 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2]);
      }
    }
  FILE *f = fopen("face_engine_frame.pgm", "wb");
  if (f) {
    fprintf(f, "P5\n%d %d\n255\n", kW, kH);
    fwrite(out->grey.data(), 1, out->grey.size(), f);
    fclose(f);
  }
  return true;
}

const Frame *TheFrame() {
  static Frame frame;
  static const bool ok = MakeFrame(&frame);
  return ok ? &frame : nullptr;
}

// The frame, or null with the run marked skipped when the data is missing.
const Frame *FrameOrSkip(benchmark::State &state) {
  const Frame *frame = TheFrame();
  if (!frame) state.SkipWithError("decoded face data missing: configure the build with the data and ffmpeg");
  return frame;
}

// A found face as left, top, right and bottom (exclusive), frame pixels.
struct Box {
  double l, t, r, b;
};

double Iou(const Box &a, const Box &b) {
  const double w = std::min(a.r, b.r) - std::max(a.l, b.l), h = std::min(a.b, b.b) - std::max(a.t, b.t);
  if (w <= 0 || h <= 0) return 0;
  const double inter = w * h;
  return inter / ((a.r - a.l) * (a.b - a.t) + (b.r - b.l) * (b.b - b.t) - inter);
}

// Sums over the measured frames of the faces found, the pasted faces
// matched and the found faces that match none; reported as means.
struct Tally {
  double faces = 0, matched = 0, falsePositives = 0;
  long frames = 0;

  void Add(const std::vector<Box> &found) {
    bool hit[2] = {false, false};
    for (const Box &f : found) {
      bool any = false;
      for (int k = 0; k < 2; ++k) {
        const Box truth = {kBoxes[k][0], kBoxes[k][1], kBoxes[k][0] + kBoxes[k][2],
                           kBoxes[k][1] + kBoxes[k][2]};
        if (Iou(f, truth) >= 0.5) hit[k] = any = true;
      }
      if (!any) ++falsePositives;
    }
    faces += (double)found.size();
    matched += (double)hit[0] + (double)hit[1];
    ++frames;
  }
  void Report(benchmark::State &state) const {
    state.counters["faces"] = frames ? faces / frames : 0;
    state.counters["recall"] = frames ? matched / (2.0 * frames) : 0;
    state.counters["false_pos"] = frames ? falsePositives / frames : 0;
  }
};

// Times one step per iteration and reports the mean number of faces the
// steps left in the result, with their recall and false positives.
template <typename Step>
void MeasureFaces(benchmark::State &state, const FaceResult &result, Step step) {
  Tally tally;
  std::vector<Box> found;
  for (auto _ : state) {
    step();
    found.clear();
    for (MLong i = 0; i < result.count; ++i) {
      const MLong *r = result.rects + 4 * i;  // inclusive corners
      found.push_back({(double)r[0], (double)r[1], (double)r[2] + 1, (double)r[3] + 1});
    }
    tally.Add(found);
  }
  tally.Report(state);
}

struct Engine {
  FaceEngine *engine = nullptr;
  FaceResult result{};
  Engine() {
    FaceImageInfo info = {kW, kH, 5, kW};
    QMFPAF_InitialFaceEngine(nullptr, &info, &result, &engine, 3, 12, 4);
  }
  ~Engine() { QMFPAF_UninitialFaceEngine(nullptr, &engine, &result); }
  MRESULT Frame(const uint8_t *pixels) {
    return QMFPAF_FaceFeatureDetect(nullptr, engine, pixels, &result, 1, nullptr, nullptr,
                                    nullptr, nullptr);
  }
};

// Every frame a full detection that starts without tracks: the whole frame
// and the fine region take turns, as the schedule of face scale 12 has it.
void BM_FullDetectionVga(benchmark::State &state) {
  const Frame *frame = FrameOrSkip(state);
  if (!frame) return;
  Engine e;
  QMFPAF_SetTrackingFrameNumber(e.engine, 0);
  QMFPAF_SetFaceOutPriority(e.engine, 2);  // every scale, not just the first face
  MeasureFaces(state, e.result, [&] { e.Frame(frame->yuv.data()); });
}
BENCHMARK(BM_FullDetectionVga)->Unit(benchmark::kMillisecond);

// Both faces tracked; every measured frame re-finds them near their places.
void BM_TrackingFrameVga(benchmark::State &state) {
  const Frame *frame = FrameOrSkip(state);
  if (!frame) return;
  Engine e;
  for (int i = 0; i < 8; ++i) e.Frame(frame->yuv.data());
  QMFPAF_SetTrackingFrameNumber(e.engine, 1 << 30);
  e.Frame(frame->yuv.data());
  MeasureFaces(state, e.result, [&] { e.Frame(frame->yuv.data()); });
}
BENCHMARK(BM_TrackingFrameVga)->Unit(benchmark::kMillisecond);

// The same frame as a photo: the still-image detection's nine passes cover
// the whole frame at once (reduced to 320 x 240 first).
void BM_StillImageVga(benchmark::State &state) {
  const Frame *frame = FrameOrSkip(state);
  if (!frame) return;
  Engine e;
  QMFPAF_SetFaceOutPriority(e.engine, 2);
  const FaceImageInfo info = {kW, kH, 5, kW};
  MeasureFaces(state, e.result, [&] {
    QMFPAF_StillImageFaceDetection(nullptr, e.engine, frame->yuv.data(), &e.result, &info,
                                   nullptr, nullptr, nullptr, nullptr);
  });
}
BENCHMARK(BM_StillImageVga)->Unit(benchmark::kMillisecond);

#ifdef QM_BENCH_HAVE_OPENCV
// OpenCV on the grey of the same frame; the argument is the scale step in
// tenths (12: the engine's step, 11: OpenCV's usual one).
void BM_OpenCvDetectVga(benchmark::State &state) {
  const Frame *frame = FrameOrSkip(state);
  if (!frame) return;
  cv::CascadeClassifier cascade;
  if (!face_bench::LoadFrontalCascade(state, &cascade)) return;
  const cv::Mat grey(kH, kW, CV_8UC1, const_cast<uint8_t *>(frame->grey.data()));
  const double step = (double)state.range(0) / 10;
  std::vector<cv::Rect> faces;
  std::vector<Box> found;
  Tally tally;
  for (auto _ : state) {
    cascade.detectMultiScale(grey, faces, step, 3, 0, cv::Size(80, 80));
    found.clear();
    for (const cv::Rect &r : faces)
      found.push_back({(double)r.x, (double)r.y, (double)(r.x + r.width), (double)(r.y + r.height)});
    tally.Add(found);
  }
  tally.Report(state);
}
BENCHMARK(BM_OpenCvDetectVga)->Arg(12)->Arg(11)->Unit(benchmark::kMillisecond);
#endif

// After the runs: OpenCV's time over the engine's for every pair that ran,
// and the recall and false positives of every run.
void PrintSummary(const face_bench::RunRecorder &recorder) {
  const char *ours[] = {"BM_FullDetectionVga", "BM_TrackingFrameVga", "BM_StillImageVga"};
  const char *peers[] = {"BM_OpenCvDetectVga/12", "BM_OpenCvDetectVga/11"};
  bool header = false;
  for (const char *peerName : peers) {
    const face_bench::RunRecorder::Result *peer = recorder.Find(peerName);
    for (const char *ourName : ours) {
      const face_bench::RunRecorder::Result *our = recorder.Find(ourName);
      if (!peer || !our || our->realTime <= 0) continue;
      if (!header) printf("\nratio (OpenCV time / engine time, one thread; above 1: the engine is faster):\n");
      header = true;
      printf("  %-22s vs %-22s %.2f\n", ourName, peerName, peer->realTime / our->realTime);
    }
  }
  if (!header) printf("\nno ratio: the OpenCV side did not run (built without OpenCV, or filtered out)\n");
  printf("\nrecall of the 2 pasted faces (IoU >= 0.5) and false positives per frame:\n");
  const char *all[] = {ours[0], ours[1], ours[2], peers[0], peers[1]};
  for (const char *name : all)
    if (const face_bench::RunRecorder::Result *r = recorder.Find(name))
      printf("  %-22s recall %.2f  false positives %.2f\n", name, r->counters.at("recall"),
             r->counters.at("false_pos"));
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  face_bench::RunRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  PrintSummary(recorder);
  benchmark::Shutdown();
  return 0;
}
