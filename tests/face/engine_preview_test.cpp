// The preview road end to end: colour faces of the face data pasted into
// face-free scenes, moving a few pixels per frame, in every camera layout
// the engine accepts; the engine must find and follow them. Also the
// full-detection and tracking rhythm with its callbacks, and that frame
// calls allocate nothing that outlives them.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <vector>

#include "qmfpaf.h"
#include "qmmem.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "support/engine_scenes.h"
#include "support/heap_probe.h"

namespace {

using enginetest::Box;
using enginetest::Rgb;

const MLong kPreviewFormats[] = {1, 2, 4, 5, 6, 8, 10, 11, 17, 18, 21};
const MLong kW = 320, kH = 240;
const int kFrames = 30, kSettle = 10;

struct Engine {
  FaceEngine *engine = nullptr;
  FaceResult result{};
  MHandle mem;
  MRESULT status;
  Engine(MLong format, MLong priority, MHandle heap = nullptr, MLong pitch = 0) : mem(heap) {
    FaceImageInfo info = {kW, kH, format, pitch ? pitch : enginetest::TightPitch(format, kW)};
    status = QMFPAF_InitialFaceEngine(mem, &info, &result, &engine, priority, 12, 4);
  }
  ~Engine() { QMFPAF_UninitialFaceEngine(mem, &engine, &result); }
};

/* The face of frame i: a box of side 73 (the tile pasted at 78 pixels)
 * drifting right and down by a few pixels per frame, then back. */
Box FaceBoxAt(int i, double x0, double y0) {
  const int leg = i < kFrames / 2 ? i : kFrames - 1 - i;
  return {x0 + 3.0 * leg, y0 + 1.5 * leg, 73};
}

Rgb Composite(const std::string &scene, const Rgb &face, const Box &box) {
  Rgb pic = enginetest::SceneAt(scene, kW, kH);
  enginetest::PasteFace(&pic, face, box, 0);
  return pic;
}

double BestIou(const FaceResult &r, const Box &box, int *strays) {
  double best = 0;
  for (MLong i = 0; i < r.count; ++i) {
    const double v = enginetest::Iou(r.rects + 4 * i, box);
    if (v > best) best = v;
    if (v < 0.2) ++*strays;
  }
  return best;
}

// Every picked face is followed (two per layout, each over its own
// sequence), measured against the framing square of the face data. One face
// (file0049, glare on glasses) is never found: every window the cascade
// accepts has eye cells brighter than the cheek cells below them, which the
// six-segment pre-filter rejects by its rule. That face's sequence costs 20
// of the 440 frames. In one sequence of file0038 a whole-frame detection takes
// the pair of the window one scale larger (the higher confidence wins the
// match) and the track, 1.4 times the square, stays at IoU 0.48 for half the
// frames; the others keep IoU >= 0.5 throughout. Measured: 410 of 440 frames
// (93.2 %), 20 of 22 sequences on at least 18 of 20 frames.
TEST(EnginePreview, FollowsPastedFacesInEveryLayout) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  int total = 0, good = 0, strays = 0, followed = 0, sequences = 0;
  double iouSum = 0;
  const size_t faces = data.faces.size();
  for (size_t li = 0; li < sizeof(kPreviewFormats) / sizeof(kPreviewFormats[0]); ++li) {
    const MLong format = kPreviewFormats[li];
    int layoutGood = 0, layoutFrames = 0, bestSequence = 0;
    for (size_t fi : {li % faces, (li + faces / 2) % faces}) {
      SCOPED_TRACE(testing::Message() << "layout " << format << ", face " << fi);
      Engine e(format, 3);
      ASSERT_EQ(e.status, 0);
      const std::string &scene = data.scenes[fi % data.scenes.size()];
      int sequenceGood = 0;
      for (int i = 0; i < kFrames; ++i) {
        const Box box = FaceBoxAt(i, 56, 38);
        const std::vector<MByte> frame =
            enginetest::ToLayout(Composite(scene, data.faces[fi], box), format);
        const MRESULT st = QMFPAF_FaceFeatureDetect(nullptr, e.engine, frame.data(), &e.result,
                                                    1, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(st == 0 || st == 1) << st;
        if (i < kSettle) continue;
        int frameStrays = 0;
        const double iou = BestIou(e.result, box, &frameStrays);
        strays += frameStrays;
        ++layoutFrames;
        if (iou >= 0.5) ++sequenceGood;
        iouSum += iou;
      }
      layoutGood += sequenceGood;
      if (sequenceGood > bestSequence) bestSequence = sequenceGood;
      if (sequenceGood * 100 >= 90 * (kFrames - kSettle)) ++followed;
      ++sequences;
    }
    printf("[ preview  ] layout %2d: IoU >= 0.5 on %d of %d frames\n", (int)format, layoutGood,
           layoutFrames);
    // A fault of the layout would lose both of its faces.
    EXPECT_GE(bestSequence * 100, 90 * (kFrames - kSettle)) << "layout " << format;
    total += layoutFrames;
    good += layoutGood;
  }
  printf("[ preview  ] all layouts: %d of %d frames (%.1f %%), %d of %d sequences followed, "
         "mean IoU %.2f, %d stray faces\n",
         good, total, 100.0 * good / total, followed, sequences, iouSum / total, strays);
  EXPECT_GE(good * 100, 92 * total);
  EXPECT_GE(followed, sequences - 2);
  EXPECT_EQ(strays, 0);
}

/* Counts the callback calls of each frame. */
struct Calls {
  int reports = 0, polls = 0;
  static MLong Report(FaceResult *, MVoid *user) {
    ++static_cast<Calls *>(user)->reports;
    return 0;
  }
  static MLong Poll(MLong, MVoid *user) {
    ++static_cast<Calls *>(user)->polls;
    return 0;
  }
};

TEST(EnginePreview, FullDetectionsAndTrackingFramesTakeTurns) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  Engine e(5, 3);
  ASSERT_EQ(e.status, 0);
  FaceEngineContext *ctx = e.engine->context;
  const Box box = {120, 70, 60};
  const std::vector<MByte> frame =
      enginetest::ToLayout(Composite(data.scenes[0], data.faces[0], box), 5);
  std::vector<MLong> kinds;
  int reports = 0;
  for (int i = 0; i < 12; ++i) {
    Calls calls;
    ASSERT_LE(QMFPAF_FaceFeatureDetect(nullptr, e.engine, frame.data(), &e.result, 1,
                                       Calls::Report, &calls, Calls::Poll, &calls),
              1);
    kinds.push_back(ctx->fullDetection);
    reports += calls.reports;
    // The callbacks reach the detectors only on full detections.
    if (!ctx->fullDetection) {
      EXPECT_EQ(calls.polls + calls.reports, 0) << i;
    }
    EXPECT_EQ(QMFPAF_UpdateBufferSignaled(e.engine), 1);
  }
  // Found on the first frames; then full detection, two tracking frames, ...
  ASSERT_GE(e.engine->tracks->faceCount, 1);
  EXPECT_EQ(reports, 1);  // once, when the faces first appeared
  const std::vector<MLong> tail(kinds.end() - 6, kinds.end());
  const bool rhythm = tail == std::vector<MLong>{1, 0, 0, 1, 0, 0} ||
                      tail == std::vector<MLong>{0, 1, 0, 0, 1, 0} ||
                      tail == std::vector<MLong>{0, 0, 1, 0, 0, 1};
  EXPECT_TRUE(rhythm) << kinds[6] << kinds[7] << kinds[8] << kinds[9] << kinds[10] << kinds[11];
  EXPECT_GE(enginetest::Iou(e.result.rects, box), 0.5);

  // trackingFrames 0: every frame a full detection starting without tracks.
  QMFPAF_SetTrackingFrameNumber(e.engine, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_LE(QMFPAF_FaceFeatureDetect(nullptr, e.engine, frame.data(), &e.result, 1, nullptr,
                                       nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(ctx->fullDetection, 1);
  }
}

TEST(EnginePreview, AbortStopsTheSearchButNotTheFrame) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  Engine e(4, 3);
  ASSERT_EQ(e.status, 0);
  const std::vector<MByte> frame =
      enginetest::ToLayout(Composite(data.scenes[1], data.faces[1], {100, 60, 60}), 4);
  auto stop = [](MLong, MVoid *) -> MLong { return 1; };
  EXPECT_LE(QMFPAF_FaceFeatureDetect(nullptr, e.engine, frame.data(), &e.result, 1, nullptr,
                                     nullptr, stop, nullptr),
            1);
  EXPECT_EQ(e.engine->context->bufferRead, 1);
  EXPECT_LE(e.result.count, 4);
}

// Frame calls take their work blocks from the caller's heap and give all of
// them back: after warm-up the heap is the same after every frame, and the
// engine's end returns it whole.
TEST(EnginePreview, FramesAllocateNothingThatOutlivesThem) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  const MLong kHeap = 6 << 20;
  std::vector<uint64_t> block(kHeap / 8);
  MHandle heap = MMemMgrCreate(block.data(), kHeap);
  ASSERT_NE(heap, nullptr);
  const MDWord empty = qmtest::LargestHeapBlock(heap, kHeap);
  {
    Engine e(10, 1, heap);
    ASSERT_EQ(e.status, 0);
    const MDWord afterInit = qmtest::LargestHeapBlock(heap, kHeap);
    for (int i = 0; i < 16; ++i) {
      const Box box = FaceBoxAt(i, 56, 38);
      const std::vector<MByte> frame =
          enginetest::ToLayout(Composite(data.scenes[2], data.faces[2], box), 10);
      ASSERT_LE(QMFPAF_FaceFeatureDetect(heap, e.engine, frame.data(), &e.result, 1, nullptr,
                                         nullptr, nullptr, nullptr),
                1);
      EXPECT_EQ(qmtest::LargestHeapBlock(heap, kHeap), afterInit) << i;
    }
    EXPECT_GE(e.engine->tracks->faceCount, 1);
  }
  EXPECT_EQ(qmtest::LargestHeapBlock(heap, kHeap), empty);
  MMemMgrDestroy(heap);
}

TEST(EnginePreview, OutOfMemoryInAFrameIsReported) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  const MLong kHeap = 6 << 20;
  std::vector<uint64_t> block(kHeap / 8);
  MHandle heap = MMemMgrCreate(block.data(), kHeap);
  ASSERT_NE(heap, nullptr);
  {
    Engine e(5, 3, heap);
    ASSERT_EQ(e.status, 0);
    const std::vector<MByte> frame =
        enginetest::ToLayout(Composite(data.scenes[0], data.faces[3], {110, 70, 60}), 5);
    // No room for the frame storage: nothing is searched and 4 comes back.
    const MDWord room = qmtest::LargestHeapBlock(heap, kHeap);
    void *hog = MMemAlloc(heap, room);
    ASSERT_NE(hog, nullptr);
    e.result.count = 3;
    EXPECT_EQ(QMFPAF_FaceFeatureDetect(heap, e.engine, frame.data(), &e.result, 1, nullptr,
                                       nullptr, nullptr, nullptr),
              4);
    EXPECT_EQ(e.result.count, 3);  // not rewritten
    MMemFree(heap, hog);
    // Room again: the frame goes through.
    EXPECT_LE(QMFPAF_FaceFeatureDetect(heap, e.engine, frame.data(), &e.result, 1, nullptr,
                                       nullptr, nullptr, nullptr),
              1);
  }
  MMemMgrDestroy(heap);
}

}  // namespace
