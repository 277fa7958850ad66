// The smile and blink engines per face, one thread, against OpenCV's
// detectMultiScale (scale factor 1.15) on the very bands the engines cut
// (the engines' own crop into 72 x 57 and 72 x 65 work images):
// QSSD_SmileDetect at one scale (scale 1, 35-pixel windows, the busiest:
// 272 windows) against haarcascade_smile.xml on the mouth band with
// 35-pixel windows only; QSBD_BlinkDetect (band B only when band A shows no
// eye) against haarcascade_eye.xml on both eye bands with widths 29 to 58.
//
// Two inputs. "faces": Yale faces (decoded at configure time; skipped with
// a message without the data), each boxed by the face engine's still
// detection, every face timed in turn. "noise": one grey-noise frame with
// a box whose bands copy one to one; noise windows pass more stages of
// the trained cascades than real faces' bands, so it bounds the scans'
// worst case. Ratios (OpenCV's time / ours) are printed after the runs.
// Without the trained cascades in the build the engines run stand-ins of
// their shapes (random content), and say so.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "face_opencv_peer.h"
#include "qmfpaf.h"
#include "qmsmileblink.h"
#include "smileblink/cascade_blob_builder.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/detect/band_crop.h"
#include "smileblink/engine/blink_engine.h"
#include "smileblink/engine/face_bands.h"
#include "smileblink/engine/smile_engine.h"
#include "smileblink/model/trained_cascades.h"

#if defined(QM_BENCH_HAVE_OPENCV) && defined(QM_OPENCV_SMILE_CASCADE)
#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>
#define QM_BENCH_OPENCV_SMILE 1
#endif

namespace {

// One face on its frame (grey, planar 4:2:0 with neutral chroma), and the
// bands the engines cut from it.
struct FaceCase {
  MLong width = 0, height = 0;
  std::vector<unsigned char> frame;
  MLong rect[4] = {0, 0, 0, 0};
  std::vector<unsigned char> mouth, eyeA, eyeB;  // 72 wide, packed rows
};

std::vector<unsigned char> Cut(const FaceCase &fc, const qsb::BandGeometry &g) {
  afImage *img = qsb::qafCreateImage(qsb::kWorkWidth, g.workHeight, AF_DEPTH_8U, 1, nullptr);
  std::vector<unsigned char> out((size_t)qsb::kWorkWidth * g.workHeight, 0);
  if (!img) return out;
  DetectorFrame f = {fc.width, fc.height, 5, fc.width, (MVoid *)fc.frame.data(), nullptr, nullptr,
                     (MVoid *)fc.frame.data()};
  if (g.bw > 0 && g.bh > 0)
    qsb::afCvtSizeColor(img, g.x0, g.y0, g.bw, g.bh, &f, g.mirrored, g.orientation);
  for (MLong y = 0; y < g.workHeight; ++y)
    memcpy(&out[(size_t)y * qsb::kWorkWidth], img->data + (size_t)y * img->rowBytes,
           (size_t)qsb::kWorkWidth);
  qsb::qafReleaseImage(&img, nullptr);
  return out;
}

void CutBands(FaceCase *fc) {
  MLong box[4];
  qsb::WidenFaceBox(fc->rect, qsb::kSmileWiden, fc->width, fc->height, box);
  fc->mouth = Cut(*fc, qsb::MouthBand(box, 1, fc->width, fc->height));
  qsb::WidenFaceBox(fc->rect, qsb::kBlinkWiden, fc->width, fc->height, box);
  fc->eyeA = Cut(*fc, qsb::EyeBand(box, 1, false));
  fc->eyeB = Cut(*fc, qsb::EyeBand(box, 1, true));
}

// One grey-noise frame, boxed twice: cases[0] for the smile engine (a
// 70 x 70 face gives a 72 x 57 mouth band at (l - 1, t + 20)), cases[1]
// for the blink engine (a 168 x 169 face gives 72 x 65 eye bands at
// (l + 12, t + 22) and (l + 84, t + 22)).
std::vector<FaceCase> NoiseCases() {
  FaceCase smile;
  smile.width = 640, smile.height = 480;
  smile.frame.assign((size_t)smile.width * smile.height * 3 / 2, 128);
  std::mt19937 rng(11);
  for (MLong i = 0; i < smile.width * smile.height; ++i)
    smile.frame[(size_t)i] = (unsigned char)(60 + rng() % 140);
  FaceCase eye = smile;
  const MLong smileBox[4] = {200, 150, 270, 220}, eyeBox[4] = {200, 100, 368, 269};
  memcpy(smile.rect, smileBox, sizeof smile.rect);
  memcpy(eye.rect, eyeBox, sizeof eye.rect);
  CutBands(&smile);
  CutBands(&eye);
  return {smile, eye};
}

// A binary PGM, or an empty image.
bool ReadPgm(const std::string &path, MLong *w, MLong *h, std::vector<unsigned char> *px) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  int width = 0, height = 0, maxv = 0;
  bool ok = fscanf(f, "P5 %d %d %d", &width, &height, &maxv) == 3 && maxv == 255 && width > 0 &&
            height > 0 && fgetc(f) != EOF;
  if (ok) {
    px->resize((size_t)width * height);
    ok = fread(px->data(), 1, px->size(), f) == px->size();
  }
  fclose(f);
  *w = width, *h = height;
  return ok;
}

#ifdef QM_BENCH_YALE_DIR
// The Yale faces the face engine boxes upright: 320 x 242 (the face
// engine refuses odd 4:2:0 heights), the largest face found.
std::vector<FaceCase> YaleCases() {
  std::vector<FaceCase> out;
  const MLong w = 320, h = 242;
  FaceImageInfo info = {w, h, 5, w};
  FaceEngine *engine = nullptr;
  FaceResult result{};
  if (QMFPAF_InitialFaceEngine(nullptr, &info, &result, &engine, 3, 16, 4) != 0) return out;
  QMFPAF_SetFaceOutPriority(engine, 2);
  for (int s = 1; s <= 15; ++s)
    for (const char *condition : {"normal", "happy"}) {
      char name[64];
      snprintf(name, sizeof name, "/subject%02d.%s.pgm", s, condition);
      MLong pw, ph;
      std::vector<unsigned char> grey;
      if (!ReadPgm(std::string(QM_BENCH_YALE_DIR) + name, &pw, &ph, &grey) || pw != w || ph < h)
        continue;
      FaceCase fc;
      fc.width = w, fc.height = h;
      fc.frame.assign((size_t)w * h * 3 / 2, 128);
      memcpy(fc.frame.data(), grey.data(), (size_t)w * h);
      if (QMFPAF_StillImageFaceDetection(nullptr, engine, fc.frame.data(), &result, &info, nullptr,
                                         nullptr, nullptr, nullptr) != 0 ||
          result.orientation != 1)
        continue;
      MLong best = -1;
      for (MLong k = 0; k < result.count; ++k) {
        const MLong *r = result.rects + 4 * k;
        const MLong area = (r[2] - r[0]) * (r[3] - r[1]);
        if (area > best) best = area, memcpy(fc.rect, r, sizeof fc.rect);
      }
      if (best < 0) continue;
      CutBands(&fc);
      out.push_back(fc);
    }
  QMFPAF_UninitialFaceEngine(nullptr, &engine, &result);
  return out;
}
#endif

const std::vector<FaceCase> &NoiseInput() {
  static const std::vector<FaceCase> noise = NoiseCases();
  return noise;
}

const std::vector<FaceCase> &FacesInput() {
#ifdef QM_BENCH_YALE_DIR
  static const std::vector<FaceCase> yale = YaleCases();
#else
  static const std::vector<FaceCase> yale;
#endif
  return yale;
}

const std::vector<FaceCase> &Cases(bool faces) { return faces ? FacesInput() : NoiseInput(); }

// The faces an engine runs on: every Yale face, or the noise frame's box
// of that engine.
std::vector<const FaceCase *> FacesFor(bool faces, size_t noiseCase) {
  std::vector<const FaceCase *> out;
  const std::vector<FaceCase> &c = Cases(faces);
  if (!faces) {
    out.push_back(&c[noiseCase]);
  } else {
    for (const FaceCase &fc : c) out.push_back(&fc);
  }
  return out;
}
std::vector<const FaceCase *> SmileFaces(bool faces) { return FacesFor(faces, 0); }
std::vector<const FaceCase *> EyeFaces(bool faces) { return FacesFor(faces, 1); }

bool NeedFaces(benchmark::State &state, const std::vector<const FaceCase *> &faces) {
  if (!faces.empty()) return true;
  state.SkipWithError("no Yale faces (decoded from " QM_DATA_DIR "/faces/yale at configure time)");
  return false;
}

struct Blob {
  std::vector<uint8_t> bytes;
  const MByte *data = nullptr;
  MDWord length = 0;
  bool trained = false;
};

Blob Cascade(qsb::TrainedCascadeId id, int w, int h, const std::vector<int> &counts, int type2) {
  Blob b;
  const qsb::CascadeBlob t = qsb::TrainedCascade(id);
  if (t.data) {
    b.data = t.data, b.length = t.length, b.trained = true;
    return b;
  }
  b.bytes = sbtest::Write(sbtest::RandomBlob(97, w, h, counts, type2));
  b.data = b.bytes.data(), b.length = (MDWord)b.bytes.size();
  return b;
}

bool g_trained = true;

DetectorFrame FrameOf(const FaceCase &fc) {
  return DetectorFrame{fc.width, fc.height, 5, fc.width, (MVoid *)fc.frame.data(), nullptr, nullptr,
                       (MVoid *)fc.frame.data()};
}

void OursSmile(benchmark::State &state, bool onFaces) {
  const std::vector<const FaceCase *> faces = SmileFaces(onFaces);
  if (!NeedFaces(state, faces)) return;
  const Blob smile = Cascade(qsb::kCascSmile27, 20, 14, {10, 20, 25, 30, 40, 50, 60, 70, 55}, 33);
  const Blob kids = Cascade(qsb::kCascKidSmileOnly32, 20, 14, {8, 14, 17, 20, 26, 31, 33, 17}, 2);
  g_trained = g_trained && smile.trained && kids.trained;
  // One engine per face, so that each face's track is its own.
  std::vector<SmileEngine *> engines(faces.size(), nullptr);
  DetectorResult result{};
  MLong orientation = 1;
  for (size_t i = 0; i < faces.size(); ++i) {
    if (qsb::InitSmileEngineFromBlobs(nullptr, &engines[i], 2, smile.data, smile.length, kids.data,
                                      kids.length) != 0) {
      state.SkipWithError("smile engine init failed");
      break;
    }
    QSSD_SetKidsPriority(engines[i], 0);
    DetectorFrame f = FrameOf(*faces[i]);
    MLong rect[4];
    memcpy(rect, faces[i]->rect, sizeof rect);
    DetectorFaceList list = {rect, &orientation, 1};
    QSSD_SmileDetect(nullptr, engines[i], &f, &list, &result, nullptr, nullptr);  // the track
  }
  for (auto _ : state) {
    for (size_t i = 0; i < faces.size() && engines[i]; ++i) {
      SmileEngine *e = engines[i];
      e->tracks->scaleIndex[0] = 1;  // hold the track at scale 1
      e->tracks->kidFlag[0] = 0;
      DetectorFrame f = FrameOf(*faces[i]);
      MLong rect[4];
      memcpy(rect, faces[i]->rect, sizeof rect);
      DetectorFaceList list = {rect, &orientation, 1};
      QSSD_SmileDetect(nullptr, e, &f, &list, &result, nullptr, nullptr);
      benchmark::DoNotOptimize(result.hits);
    }
  }
  state.counters["faces"] = (double)faces.size();
  for (SmileEngine *&e : engines)
    if (e) QSSD_UninitSmileEngine(nullptr, &e);
}

void OursBlink(benchmark::State &state, bool onFaces) {
  const std::vector<const FaceCase *> faces = EyeFaces(onFaces);
  if (!NeedFaces(state, faces)) return;
  const Blob eye = Cascade(qsb::kCascEye, 19, 12, {10, 20, 25, 30, 35, 40, 50, 60, 70, 24}, 16);
  g_trained = g_trained && eye.trained;
  BlinkEngine *e = nullptr;
  if (qsb::InitBlinkEngineFromBlob(nullptr, &e, eye.data, eye.length) != 0) {
    state.SkipWithError("blink engine init failed");
    return;
  }
  DetectorResult result{};
  MLong orientation = 1, eyes = 0;
  for (auto _ : state) {
    eyes = 0;
    for (const FaceCase *fc : faces) {
      DetectorFrame f = FrameOf(*fc);
      MLong rect[4];
      memcpy(rect, fc->rect, sizeof rect);
      DetectorFaceList list = {rect, &orientation, 1};
      QSBD_BlinkDetect(nullptr, e, &f, &list, &result, nullptr, nullptr);
      eyes += result.hits;
    }
    benchmark::DoNotOptimize(eyes);
  }
  state.counters["faces"] = (double)faces.size();
  state.counters["eyes"] = (double)eyes;
  QSBD_UninitBlinkEngine(nullptr, &e);
}

#ifdef QM_BENCH_OPENCV_SMILE
cv::Mat BandMat(const std::vector<unsigned char> &band) {
  return cv::Mat((int)(band.size() / qsb::kWorkWidth), (int)qsb::kWorkWidth, CV_8UC1,
                 (void *)band.data());
}

void OpenCvSmile(benchmark::State &state, bool onFaces) {
  const std::vector<const FaceCase *> faces = SmileFaces(onFaces);
  if (!NeedFaces(state, faces)) return;
  cv::setNumThreads(1);
  cv::CascadeClassifier smile(QM_OPENCV_SMILE_CASCADE);
  std::vector<cv::Rect> found;
  for (auto _ : state)
    for (const FaceCase *fc : faces) {
      smile.detectMultiScale(BandMat(fc->mouth), found, 1.15, 3, 0, cv::Size(35, 18),
                             cv::Size(35, 24));
      benchmark::DoNotOptimize(found.data());
    }
  state.counters["faces"] = (double)faces.size();
}

void OpenCvBlink(benchmark::State &state, bool onFaces) {
  const std::vector<const FaceCase *> faces = EyeFaces(onFaces);
  if (!NeedFaces(state, faces)) return;
  cv::setNumThreads(1);
  cv::CascadeClassifier eye(QM_OPENCV_EYE_CASCADE);
  std::vector<cv::Rect> found;
  for (auto _ : state)
    for (const FaceCase *fc : faces)
      for (const std::vector<unsigned char> *band : {&fc->eyeA, &fc->eyeB}) {
        eye.detectMultiScale(BandMat(*band), found, 1.15, 3, 0, cv::Size(29, 29), cv::Size(58, 58));
        benchmark::DoNotOptimize(found.data());
      }
  state.counters["faces"] = (double)faces.size();
}
#endif

}  // namespace

int main(int argc, char **argv) {
  for (int faces = 1; faces >= 0; --faces) {
    const char *input = faces ? "faces" : "noise";
    const std::string suffix = std::string("/") + input;
    benchmark::RegisterBenchmark(("BM_OursSmile" + suffix).c_str(), OursSmile, faces != 0);
#ifdef QM_BENCH_OPENCV_SMILE
    benchmark::RegisterBenchmark(("BM_OpenCvSmile" + suffix).c_str(), OpenCvSmile, faces != 0);
#endif
    benchmark::RegisterBenchmark(("BM_OursBlink" + suffix).c_str(), OursBlink, faces != 0);
#ifdef QM_BENCH_OPENCV_SMILE
    benchmark::RegisterBenchmark(("BM_OpenCvBlink" + suffix).c_str(), OpenCvBlink, faces != 0);
#endif
  }
  static const char *const kPairs[][2] = {{"BM_OursSmile/faces", "BM_OpenCvSmile/faces"},
                                          {"BM_OursBlink/faces", "BM_OpenCvBlink/faces"},
                                          {"BM_OursSmile/noise", "BM_OpenCvSmile/noise"},
                                          {"BM_OursBlink/noise", "BM_OpenCvBlink/noise"}};
  const int rc = face_bench::RunAndPrintRatios(argc, argv, kPairs, 4);
  printf("goals: smile at least 2.0, blink at least 1.0 (per face: the \"faces\" input)\n");
  if (!g_trained)
    printf("note: the trained cascades are not in this build; the engines ran stand-in cascades of "
           "their shapes (random content), so these figures only bound the scan's own cost\n");
  return rc;
}
