// engine_rig.h - what the smile and blink engine tests share: fixture
// cascades that answer planted two-tone patterns, grey camera frames with
// faces whose bands copy one to one into the work images, and engines
// built on those cascades.
#ifndef QM_TESTS_SMILEBLINK_ENGINE_RIG_H
#define QM_TESTS_SMILEBLINK_ENGINE_RIG_H

#include <cstdint>
#include <random>
#include <vector>

#include "qmsmileblink.h"
#include "smileblink/cascade_blob_builder.h"
#include "smileblink/engine/blink_engine.h"
#include "smileblink/engine/smile_engine.h"

namespace sbtest {

// A two-tone detector over the whole window: a window whose first half
// (left half, or top half when `vertical`) is far darker than the other
// reaches bin 0 (score +1000, every other bin -1000, threshold 0). Each
// further stage repeats the test. `lastScores`, when set, gives the last
// stage bin 0 and the other bins those scores instead (for graded
// margins).
inline Blob TwoToneBlob(int width, int height, bool vertical, int stages = 1,
                        int32_t lastBin0 = 1000, int32_t lastOthers = -1000,
                        const std::vector<double> &ratios = {}) {
  Blob b;
  b.width = width;
  b.height = height;
  for (int s = 0; s < stages; ++s) {
    Feature f;
    f.type = 0;
    const uint8_t W = (uint8_t)width, H = (uint8_t)height;
    if (vertical) {
      const uint8_t r[3][4] = {{0, 0, W, H}, {0, 0, W, (uint8_t)(H / 2)}, {0, 0, 0, 0}};
      memcpy(f.rects, r, sizeof r);
    } else {
      const uint8_t r[3][4] = {{0, 0, W, H}, {0, 0, (uint8_t)(W / 2), H}, {0, 0, 0, 0}};
      memcpy(f.rects, r, sizeof r);
    }
    const bool last = s == stages - 1;
    for (int k = 0; k < 48; ++k) f.scores[k] = k == 0 ? (last ? lastBin0 : 1000) : (last ? lastOthers : -1000);
    // Bin 0 when (first half - second half) / (deviation x variance-window
    // area / window area) lies below -1.72 (or the stage's ratio).
    f.binOffset = -119621386;
    if (s < (int)ratios.size()) f.binOffset = (int32_t)(ratios[s] * 67108864.0) - 4194304;
    f.binScale = 4096;
    Stage st;
    st.threshold = 0;
    st.features.push_back(f);
    b.stages.push_back(st);
  }
  b.bytesPerScale = 32;
  b.baseScales = 0;
  return b;
}

inline std::vector<uint8_t> SmileBlob(int stages = 1) { return Write(TwoToneBlob(20, 14, false, stages)); }
inline std::vector<uint8_t> KidsBlob(int stages = 1) { return Write(TwoToneBlob(20, 14, true, stages)); }
inline std::vector<uint8_t> EyeBlob(int stages = 1) { return Write(TwoToneBlob(19, 12, false, stages)); }

// Mid-grey noise (120..135).
inline void Noise(uint8_t *px, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) px[i] = (uint8_t)(120 + rng() % 16);
}

// Paints the two-tone pattern of a w x h window at (x, y) of an image with
// row step `pitch` and size iw x ih, and a quarter-window band of the
// opposite contrast on each side along its split, so that larger windows
// over it fail.
inline void PaintPlant(uint8_t *img, int pitch, int iw, int ih, int x, int y, int w, int h,
                       bool vertical) {
  auto put = [&](int c, int r, uint8_t v) {
    if (c >= 0 && c < iw && r >= 0 && r < ih) img[(size_t)r * pitch + c] = v;
  };
  if (!vertical) {
    for (int r = y; r < y + h; ++r)
      for (int c = x - w / 4; c < x + w + w / 4; ++c)
        put(c, r, c < x ? 210 : c < x + w / 2 ? 30 : c < x + w ? 210 : 30);
  } else {
    for (int r = y - h / 4; r < y + h + h / 4; ++r)
      for (int c = x; c < x + w; ++c)
        put(c, r, r < y ? 210 : r < y + h / 2 ? 30 : r < y + h ? 210 : 30);
  }
}

// A grey frame (layout 5, planar 4:2:0) of noise.
struct GreyFrame {
  GreyFrame(int w, int h, uint32_t seed = 5) : pixels((size_t)w * h * 3 / 2, 128) {
    Noise(pixels.data(), (size_t)w * h, seed);
    frame = DetectorFrame{w, h, 5, w, pixels.data(), nullptr, nullptr, pixels.data()};
  }
  uint8_t *Row(int y) { return pixels.data() + (size_t)y * frame.pitch; }
  std::vector<uint8_t> pixels;
  DetectorFrame frame;
};

// An upright face of 70 x 70 at (l, t): widened by 1 on each side, its
// mouth band is the 72 x 57 block at (l - 1, t + 20), its eye bands the
// 28 x 25 blocks at (l + 6, t + 10) and (l + 35, t + 10).
struct FaceAt {
  int l, t;
  void Rect(MLong *out) const { out[0] = l, out[1] = t, out[2] = l + 70, out[3] = t + 70; }
  int MouthX() const { return l - 1; }
  int MouthY() const { return t + 20; }
};

// Plants the smile (or kids') pattern of a work-image window into a face's
// mouth band.
inline void PlantMouth(GreyFrame &f, const FaceAt &face, int x, int y, int w, int h, bool vertical) {
  uint8_t *origin = f.Row(face.MouthY()) + face.MouthX();
  PaintPlant(origin, f.frame.pitch, 72, 57, x, y, w, h, vertical);
}

// The smile pattern sized for scale k, at a grid point of that scale.
struct ScalePlant {
  int x, y, w, h;
};
inline ScalePlant SmilePlantFor(int k) {
  static const ScalePlant kPlants[5] = {
      {16, 14, 30, 21}, {18, 14, 35, 24}, {16, 12, 40, 28}, {14, 14, 46, 32}, {8, 8, 53, 37}};
  return kPlants[k];
}

// Mid-grey noise of `seed` on the smile engine's 72 x 57 work image, with
// the smile pattern of scale k (returned) painted on it.
inline ScalePlant PlantOnSmileWork(SmileEngine *e, uint32_t seed, int k) {
  Noise(e->workImage->data, 72 * 57, seed);
  const ScalePlant p = SmilePlantFor(k);
  PaintPlant(e->workImage->data, e->workImage->rowBytes, 72, 57, p.x, p.y, p.w, p.h, false);
  return p;
}

// An upright face of 168 x 169 at (l, t) for the blink engine: widened by
// 6 on each side, its eye bands are the 72 x 65 blocks at (l + 12, t + 22)
// (band A) and (l + 84, t + 22) (band B, read mirrored).
struct EyeFaceAt {
  int l, t;
  void Rect(MLong *out) const { out[0] = l, out[1] = t, out[2] = l + 168, out[3] = t + 169; }
  int BandX(bool second) const { return l + (second ? 84 : 12); }
  int BandY() const { return t + 22; }
};

// Plants the eye pattern of a work-image window into band A or, mirrored,
// band B.
inline void PlantEye(GreyFrame &f, const EyeFaceAt &face, bool second, int x, int y, int w, int h) {
  std::vector<uint8_t> band((size_t)72 * 65);
  for (int r = 0; r < 65; ++r)
    for (int c = 0; c < 72; ++c) band[(size_t)r * 72 + c] = f.Row(face.BandY() + r)[face.BandX(second) + c];
  std::vector<uint8_t> work = band;
  if (second)
    for (int r = 0; r < 65; ++r)
      for (int c = 0; c < 72; ++c) work[(size_t)r * 72 + c] = band[(size_t)r * 72 + 71 - c];
  PaintPlant(work.data(), 72, 72, 65, x, y, w, h, false);
  for (int r = 0; r < 65; ++r)
    for (int c = 0; c < 72; ++c)
      f.Row(face.BandY() + r)[face.BandX(second) + c] = work[(size_t)r * 72 + (second ? 71 - c : c)];
}

struct Faces {
  std::vector<MLong> rects, orientations;
  DetectorFaceList list{};
  void Add(const FaceAt &f, MLong orientation = 1) {
    rects.resize(rects.size() + 4);
    f.Rect(rects.data() + rects.size() - 4);
    orientations.push_back(orientation);
  }
  void Add(const EyeFaceAt &f, MLong orientation = 1) {
    rects.resize(rects.size() + 4);
    f.Rect(rects.data() + rects.size() - 4);
    orientations.push_back(orientation);
  }
  const DetectorFaceList *Get() {
    list = DetectorFaceList{rects.data(), orientations.data(), (MLong)orientations.size()};
    return &list;
  }
};

struct SmileRig {
  explicit SmileRig(MLong level, MHandle heap = nullptr, int smileStages = 1, int kidsStages = 1)
      : mem(heap), smileBlob(SmileBlob(smileStages)), kidsBlob(KidsBlob(kidsStages)) {
    status = qsb::InitSmileEngineFromBlobs(mem, &engine, level, smileBlob.data(),
                                           (MDWord)smileBlob.size(), kidsBlob.data(),
                                           (MDWord)kidsBlob.size());
  }
  ~SmileRig() { QSSD_UninitSmileEngine(mem, &engine); }
  MRESULT Preview(GreyFrame &f, Faces &faces, DetectorAbortCallback cb = nullptr, void *user = nullptr) {
    return QSSD_SmileDetect(mem, engine, &f.frame, faces.Get(), &result, cb, user);
  }
  MRESULT Still(GreyFrame &f, Faces &faces, DetectorAbortCallback cb = nullptr, void *user = nullptr) {
    return QSSD_SmileDetect_STATICIMG(mem, engine, &f.frame, faces.Get(), &result, cb, user);
  }
  MHandle mem;
  std::vector<uint8_t> smileBlob, kidsBlob;
  SmileEngine *engine = nullptr;
  DetectorResult result{};
  MRESULT status = -1;
};

struct BlinkRig {
  explicit BlinkRig(MHandle heap = nullptr, int stages = 1) : mem(heap), blob(EyeBlob(stages)) {
    status = qsb::InitBlinkEngineFromBlob(mem, &engine, blob.data(), (MDWord)blob.size());
  }
  ~BlinkRig() { QSBD_UninitBlinkEngine(mem, &engine); }
  MRESULT Detect(GreyFrame &f, Faces &faces, DetectorAbortCallback cb = nullptr, void *user = nullptr) {
    return QSBD_BlinkDetect(mem, engine, &f.frame, faces.Get(), &result, cb, user);
  }
  MHandle mem;
  std::vector<uint8_t> blob;
  BlinkEngine *engine = nullptr;
  DetectorResult result{};
  MRESULT status = -1;
};

// A callback that counts its polls and answers 1 at poll number `stopAt`
// (counted from 1; 0 never) or, with `keepStopping`, at every poll from it.
struct PollCounter {
  int polls = 0;
  int stopAt = 0;
  bool keepStopping = false;
  MLong other = 0;  // the answer when not stopping
  static MLong Poll(MLong, MVoid *user) {
    PollCounter *p = (PollCounter *)user;
    ++p->polls;
    if (p->stopAt > 0 && (p->polls == p->stopAt || (p->keepStopping && p->polls > p->stopAt)))
      return 1;
    return p->other;
  }
};

}  // namespace sbtest

#endif
