// The face engine on a VGA preview frame (640 x 480, planar 4:2:0) with two
// data faces pasted into a face-free scene: one full-detection frame (face
// scale 12: a 160 x 120 detection image, the smallest face 80 pixels) and
// one tracking frame with both faces tracked, and the frame as a photo
// (still-image detection). Single thread.
//
// The peer is OpenCV's detectMultiScale with haarcascade_frontalface_alt.xml
// (the cascade the built-in model was converted from) at the same smallest
// face size, on the same frame: the benchmark writes the frame it measures
// to face_engine_frame.pgm in the working folder, and
// tools/face_engine/opencv_frame_timing.py times OpenCV on it and prints the
// ratio (OpenCV's C++ library is not part of the build). Each run reports
// the faces the engine found as a counter.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "qmfpaf.h"

namespace {

const int kW = 640, kH = 480;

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
  const double boxes[2][3] = {{140, 150, 120}, {400, 170, 120}};
  for (int k = 0; k < 2; ++k) {
    const double z = boxes[k][2] / 52.7, ox = boxes[k][0] - 5.4 * z, oy = boxes[k][1] - 11.7 * z;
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

// Times one step per iteration and reports the mean number of faces the
// steps left in the result.
template <typename Step>
void MeasureFaces(benchmark::State &state, const FaceResult &result, Step step) {
  double faces = 0;
  long frames = 0;
  for (auto _ : state) {
    step();
    faces += result.count;
    ++frames;
  }
  state.counters["faces"] = frames ? faces / frames : 0;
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

}  // namespace
