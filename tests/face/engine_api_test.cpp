// The face engine's lifecycle and settings: the status contract of every
// call, the detection geometry initialisation derives, the frame checks,
// the setters and the tracking switch, and memory that is never lost.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string.h>

#include <string>
#include <vector>

#include "qmfpaf.h"
#include "qmmem.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/engine/engine_internal.h"
#include "face/model/face_cascade.h"
#include "support/heap_probe.h"
#include "support/hostile_fs.h"

namespace {

struct Engine {
  FaceEngine *engine = nullptr;
  FaceResult result{};
  MHandle mem = nullptr;
  MRESULT status = -1;

  Engine(MLong w, MLong h, MLong format, MLong pitch, MLong priority, MLong scale, MLong faces,
         MHandle heap = nullptr)
      : mem(heap) {
    FaceImageInfo info = {w, h, format, pitch};
    status = QMFPAF_InitialFaceEngine(mem, &info, &result, &engine, priority, scale, faces);
  }
  ~Engine() { QMFPAF_UninitialFaceEngine(mem, &engine, &result); }
  FaceEngineContext *ctx() const { return engine->context; }
};

TEST(EngineInit, RefusesBadArgumentsAndKeepsNothing) {
  FaceImageInfo info = {320, 240, 5, 320};
  FaceResult result{};
  FaceEngine *engine = nullptr;
  EXPECT_EQ(QMFPAF_InitialFaceEngine(nullptr, &info, nullptr, &engine, 1, 12, 4), 2);
  // Every refusal of the arguments clears a stale result.
  struct Args { const char *why; bool info, engine; MLong maxFaces; } args[] = {
      {"null info", false, true, 4}, {"null engine pointer", true, false, 4},
      {"no faces", true, true, 0},   {"negative faces", true, true, -3},
  };
  for (const Args &a : args) {
    SCOPED_TRACE(a.why);
    result.rects = reinterpret_cast<MLong *>(&info);  // stale pointer from the host
    result.count = 7;
    EXPECT_EQ(QMFPAF_InitialFaceEngine(nullptr, a.info ? &info : nullptr, &result, a.engine ? &engine : nullptr,
                                       1, 12, a.maxFaces),
              2);
    EXPECT_EQ(result.rects, nullptr);
    EXPECT_EQ(result.count, 0);
  }
  EXPECT_EQ(engine, nullptr);

  struct Case {
    MLong w, h, format, pitch;
    const char *why;
  };
  const Case refused[] = {
      {320, 240, 3, 640, "code 3 has no preview reading"},
      {320, 240, 9, 640, "still-only layout"},
      {320, 240, 13, 320, "still-only layout"},
      {320, 240, 14, 640, "still-only layout"},
      {320, 240, 15, 320, "still-only layout"},
      {320, 240, 16, 320, "no layout"},
      {320, 240, 7, 640, "no layout"},
      {320, 240, 0, 640, "outside the codes"},
      {320, 240, 22, 640, "outside the codes"},
      {321, 240, 5, 321, "odd width of a 4:2:0 frame"},
      {320, 241, 10, 320, "odd height of a 4:2:0 frame"},
      {320, 240, 5, 336, "planar chroma is found at width x height"},
      {320, 240, 11, 336, "semi-planar chroma is found at width x height"},
      {321, 240, 4, 644, "odd width of a 4:2:2 frame"},
      {320, 240, 4, 639, "pitch shorter than a row"},
      {320, 240, 1, 959, "pitch shorter than a row"},
      {320, 240, 21, 1279, "pitch shorter than a row"},
      {0, 240, 1, 960, "no width"},
      {320, -1, 1, 960, "negative height"},
      {20, 20, 1, 60, "too small for the 20-pixel window"},
      {640, 30, 1, 1920, "detection height below the window's margins"},
      {16385, 240, 1, 3 * 16385, "wider than any frame the geometry serves"},
      {320, 240, 1, 0x7FFFFFF0, "frame bytes beyond 32 bits"},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.why);
    info = {c.w, c.h, c.format, c.pitch};
    result.rects = reinterpret_cast<MLong *>(&info);  // stale pointer from the host
    result.count = 7;
    EXPECT_EQ(QMFPAF_InitialFaceEngine(nullptr, &info, &result, &engine, 1, 12, 4), 2);
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(result.rects, nullptr);
    EXPECT_EQ(result.count, 0);
  }
}

// The tools' init with a model table: the built-in table's bytes make the
// same cascade as the built-in model, and a table the loader refuses
// fails the start with status 1 (model load failed), keeping nothing.
TEST(EngineInit, TakesAModelTable) {
  MDWord bytes = 0;
  const MByte *builtin = fpaf_BuiltinFaceModelTable(&bytes);
  FaceImageInfo info = {320, 240, 5, 320};
  FaceResult result{};
  FaceEngine *engine = nullptr;
  ASSERT_EQ(qm_face::InitialFaceEngineWithModel(nullptr, &info, &result, &engine, 1, 12, 4, builtin,
                                                bytes),
            0);
  Engine reference(320, 240, 5, 320, 1, 12, 4);
  ASSERT_EQ(reference.status, 0);
  EXPECT_EQ(engine->model->loadedStageCount, reference.engine->model->loadedStageCount);
  EXPECT_EQ(engine->model->blockBytes, reference.engine->model->blockBytes);
  EXPECT_EQ(engine->model->stages[3].threshold, reference.engine->model->stages[3].threshold);
  QMFPAF_UninitialFaceEngine(nullptr, &engine, &result);

  std::vector<MByte> broken(builtin, builtin + bytes);
  broken[4] = 0;  // no stages
  result.rects = reinterpret_cast<MLong *>(&info);
  EXPECT_EQ(qm_face::InitialFaceEngineWithModel(nullptr, &info, &result, &engine, 1, 12, 4,
                                                broken.data(), (MDWord)broken.size()),
            1);
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(result.rects, nullptr);
}

TEST(EngineInit, AcceptsEveryPreviewLayout) {
  const struct {
    MLong format, pitch;
  } layouts[] = {{1, 960}, {2, 640}, {4, 640}, {5, 320},  {6, 640},  {8, 640},
                 {10, 320}, {11, 320}, {17, 960}, {18, 640}, {21, 1280}, {1, 1024}};
  for (const auto &l : layouts) {
    Engine e(320, 240, l.format, l.pitch, 1, 12, 3);
    ASSERT_EQ(e.status, 0) << l.format;
    EXPECT_NE(e.result.rects, nullptr);
    EXPECT_EQ(e.result.count, 0);
    EXPECT_EQ(e.ctx()->inputImage->rowBytes, l.pitch);
    const bool wide = l.format == 1 || l.format == 17 || l.format == 21;
    EXPECT_EQ(e.ctx()->inputImage->channels, wide ? 4 : 2);
  }
}

TEST(EngineInit, DetectionGeometryTable) {
  struct Case {
    MLong w, h, scale;
    MLong faceScale, detW, detH, scales, zoom, zoomInv;
    MLong fineZoom, fineZoomInv, fineLeft, fineTop, midZoom, midZoomInv;
    MLong wideSquares;
  };
  const Case cases[] = {
      // 640x480 at scale 12: zoom 4, the fine region the middle half.
      {640, 480, 12, 12, 160, 120, 10, 4096, 256, 2048, 512, 160, 120, 3072, 341, 0},
      // 320x240: zoom 2, the fine region sampled one to one.
      {320, 240, 12, 12, 160, 120, 10, 2048, 512, 1024, 1024, 80, 60, 1536, 683, 0},
      // A frame no larger than the target side keeps zoom 1.
      {160, 120, 9, 8, 160, 120, 10, 1024, 1024, 1024, 1024, 0, 0, 1536, 683, 0},
      // 20 x scale reaching the long side: scale = long side / 20.
      {200, 150, 12, 10, 160, 120, 10, 1280, 819, 1024, 1024, 20, 15, 1536, 683, 0},
      // Scale 20: a 400-pixel target side with 64-bit squares.
      {640, 480, 20, 20, 400, 300, 15, 1638, 640, 2048, 512, 160, 120, 3072, 341, 1},
      // A wide frame: a 160 x 90 detection image, still 10 scales.
      {1280, 720, 16, 16, 160, 90, 10, 8192, 128, 4096, 256, 320, 180, 6144, 171, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " scale " << c.scale);
    Engine e(c.w, c.h, 1, 3 * c.w, 1, c.scale, 2);
    ASSERT_EQ(e.status, 0);
    const FaceEngineContext *ctx = e.ctx();
    EXPECT_EQ(ctx->faceScale, c.faceScale);
    EXPECT_EQ(FaceDetWidth(ctx), c.detW);
    EXPECT_EQ(FaceDetHeight(ctx), c.detH);
    EXPECT_EQ(e.engine->model->scaleCount, c.scales);
    EXPECT_EQ(ctx->zoom, c.zoom);
    EXPECT_EQ(ctx->zoomInv, c.zoomInv);
    EXPECT_EQ(ctx->fineZoom, c.fineZoom);
    EXPECT_EQ(ctx->fineZoomInv, c.fineZoomInv);
    EXPECT_EQ(ctx->fineLeft, c.fineLeft);
    EXPECT_EQ(ctx->fineTop, c.fineTop);
    EXPECT_EQ(ctx->midZoom, c.midZoom);
    EXPECT_EQ(ctx->midZoomInv, c.midZoomInv);
    EXPECT_EQ(ctx->zoomDiag, c.zoom * 181);
    EXPECT_EQ(ctx->fineZoomInvDiag, c.fineZoomInv * 181);
    EXPECT_EQ(ctx->midLeft, (c.w + 1 - ((c.midZoom * c.detW + 512) >> 10)) >> 1);
    EXPECT_EQ(ctx->midTop, (c.h + 1 - ((c.midZoom * c.detH + 512) >> 10)) >> 1);
    EXPECT_EQ(ctx->sqSumImage->depth, c.wideSquares ? 0x80000040u : 0x80000020u);
    EXPECT_EQ(ctx->centreBox[0], (c.detW * 32 + 80) / 160);
    EXPECT_EQ(ctx->centreBox[3], (c.detH * 85 + 60) / 120);
    // The rotated search's span tables exist exactly for scales up to 16.
    EXPECT_EQ(ctx->spanRoughA != nullptr, c.faceScale <= 16);
    EXPECT_NE(ctx->candidateBuffer, nullptr);
  }
}

TEST(EngineInit, StartValuesByPriority) {
  struct Case {
    MLong priority, effective, orientation, orientationCount, tryLimit;
  };
  const Case cases[] = {{0, 1, 1, 3, 10},  {1, 1, 1, 3, 10}, {4, 4, 2, 3, 10}, {5, 5, 3, 3, 10},
                        {6, 6, 1, 3, 10},  {7, 7, 1, 4, 10}, {8, 8, 1, 4, 15}, {9, 9, 1, 4, 10},
                        {10, 1, 1, 3, 10}, {-3, 1, 1, 3, 10}};
  for (const Case &c : cases) {
    Engine e(320, 240, 4, 640, c.priority, 12, 5);
    ASSERT_EQ(e.status, 0);
    const FaceEngineContext *ctx = e.ctx();
    EXPECT_EQ(ctx->orientationPriority, c.effective) << c.priority;
    EXPECT_EQ(ctx->orientation, c.orientation) << c.priority;
    EXPECT_EQ(ctx->orientationCount, c.orientationCount) << c.priority;
    EXPECT_EQ(ctx->orientationTryLimit, c.tryLimit) << c.priority;
    EXPECT_EQ(ctx->scheduledMode, 4);
    EXPECT_EQ(ctx->outNumber, 5);
    EXPECT_EQ(ctx->trackingFrames, 2);
    EXPECT_EQ(ctx->meanBrightness, 255);
    EXPECT_EQ(ctx->bufferRead, 1);
    EXPECT_EQ(ctx->faceOrientation, -1);
    EXPECT_EQ(ctx->scheduleQuadrant, -1);
    EXPECT_EQ(ctx->outputArea.right, 319);
    EXPECT_EQ(ctx->outputArea.bottom, 239);
    EXPECT_EQ(e.engine->tracks->centerWeight, 716);
  }
}

TEST(EngineSetters, ValuesAndInvalidEngines) {
  Engine e(320, 240, 5, 320, 1, 12, 4);
  ASSERT_EQ(e.status, 0);
  FaceEngine *h = e.engine;
  FaceEngineContext *ctx = e.ctx();

  const struct {
    MLong in, out;
  } priorities[] = {{0, 0}, {1, 1}, {3, 3}, {4, 0}, {-1, 0}};
  for (const auto &p : priorities) {
    EXPECT_EQ(QMFPAF_SetFaceOutPriority(h, p.in), 0);
    EXPECT_EQ(ctx->outPriority, p.out) << p.in;
  }
  const struct {
    MLong in, out;
  } numbers[] = {{1, 1}, {4, 4}, {0, 4}, {5, 4}, {-2, 4}};
  for (const auto &n : numbers) {
    EXPECT_EQ(QMFPAF_SetFaceOutNumber(h, n.in), 0);
    EXPECT_EQ(ctx->outNumber, n.out) << n.in;
  }
  EXPECT_EQ(QMFPAF_SetTrackingFrameNumber(h, 5), 0);
  EXPECT_EQ(QMFPAF_SetTrackingFrameNumber(h, -1), 0);
  EXPECT_EQ(ctx->trackingFrames, 5);
  EXPECT_EQ(QMFPAF_SetTrackingFrameNumber(h, 0), 0);
  EXPECT_EQ(ctx->trackingFrames, 0);
  const struct {
    MLong level, weight;
  } levels[] = {{-5, 1024}, {0, 1024}, {1, 973}, {10, 514}, {11, 514}, {1000, 514}};
  for (const auto &l : levels) {
    EXPECT_EQ(QMFPAF_TuneRectangleStability(h, l.level), 0);
    EXPECT_EQ(h->tracks->centerWeight, l.weight) << l.level;
  }
  EXPECT_EQ(QMFPAF_UpdateBufferSignaled(h), 1);

  // Invalid engines: a null handle or one with a missing block.
  FaceEngine broken = *h;
  broken.tracks = nullptr;
  for (FaceEngine *bad : {static_cast<FaceEngine *>(nullptr), &broken}) {
    EXPECT_EQ(QMFPAF_SetFaceOutPriority(bad, 1), 2);
    EXPECT_EQ(QMFPAF_SetFaceOutNumber(bad, 1), 2);
    EXPECT_EQ(QMFPAF_SetTrackingFrameNumber(bad, 1), 2);
    EXPECT_EQ(QMFPAF_TuneRectangleStability(bad, 1), 2);
    EXPECT_EQ(QMFPAF_EnableFaceTracking(bad, 0), 2);
    EXPECT_EQ(QMFPAF_SetProcessArea(bad, nullptr), 2);
    EXPECT_EQ(QMFPAF_UpdateBufferSignaled(bad), 2);
    MByte frame[4] = {};
    EXPECT_EQ(QMFPAF_FaceFeatureDetect(nullptr, bad, frame, &e.result, 1, nullptr, nullptr,
                                       nullptr, nullptr),
              2);
    FaceImageInfo info = {320, 240, 5, 320};
    EXPECT_EQ(QMFPAF_StillImageFaceDetection(nullptr, bad, frame, &e.result, &info, nullptr,
                                             nullptr, nullptr, nullptr),
              2);
  }
  EXPECT_EQ(ctx->outPriority, 0);
  EXPECT_EQ(ctx->trackingFrames, 0);

  const FaceVersion *v = Quorvel_Face_Tracking_GetVersion();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->major, 2);
  EXPECT_EQ(v->build, 9020);
  EXPECT_STREQ(v->version, "2.8.9020.1");
  EXPECT_STREQ(v->date, "11/6/2008");
}

TEST(EngineSetters, ProcessAreaStaysInsideTheFrame) {
  Engine e(320, 240, 8, 640, 1, 12, 2);
  ASSERT_EQ(e.status, 0);
  FaceEngineContext *ctx = e.ctx();
  MRECT good[2] = {{10, 20, 300, 200}, {0, 0, 319, 239}};
  EXPECT_EQ(QMFPAF_SetProcessArea(e.engine, good), 0);
  EXPECT_EQ(ctx->searchArea.left, 10);
  EXPECT_EQ(ctx->searchArea.bottom, 200);
  EXPECT_EQ(ctx->outputArea.right, 319);

  const MRECT bad[][2] = {
      {{0, 0, 320, 239}, {0, 0, 319, 239}},  // search right edge at the width
      {{-1, 0, 100, 100}, {0, 0, 319, 239}},
      {{0, 0, 100, 240}, {0, 0, 319, 239}},
      {{0, 0, 100, 100}, {0, -1, 319, 239}},
      {{0, 0, 100, 100}, {0, 0, 319, 240}},
  };
  for (const auto &b : bad) {
    EXPECT_EQ(QMFPAF_SetProcessArea(e.engine, b), 2);
    EXPECT_EQ(ctx->searchArea.left, 10);
    EXPECT_EQ(ctx->outputArea.bottom, 239);
  }
  // Left > right is not checked.
  MRECT inverted[2] = {{100, 0, 50, 239}, {0, 0, 319, 239}};
  EXPECT_EQ(QMFPAF_SetProcessArea(e.engine, inverted), 0);
  EXPECT_EQ(QMFPAF_SetProcessArea(e.engine, nullptr), 0);
  EXPECT_EQ(ctx->searchArea.left, 0);
  EXPECT_EQ(ctx->searchArea.right, 319);
  EXPECT_EQ(ctx->outputArea.bottom, 239);
}

// A host that copies the result record it gave at initialisation and uses
// the copy: switching tracking off clears the record of the latest frame
// call, never the one left behind (which may be gone by then).
TEST(EngineSetters, TrackingSwitchClearsTheRecordInUse) {
  Engine e(320, 240, 5, 320, 1, 12, 4);
  ASSERT_EQ(e.status, 0);
  FaceResult copy = e.result;
  e.result.count = 77;  // the record left behind
  std::vector<MByte> frame(320 * 240 * 3 / 2, 90);
  EXPECT_EQ(QMFPAF_FaceFeatureDetect(nullptr, e.engine, frame.data(), &copy, 1, nullptr, nullptr, nullptr, nullptr),
            0);
  copy.count = 3;
  EXPECT_EQ(QMFPAF_EnableFaceTracking(e.engine, 0), 0);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(e.result.count, 77);
}

TEST(EngineSetters, TrackingSwitch) {
  for (MLong priority : {1, 4, 5, 6, 8}) {
    Engine e(320, 240, 4, 640, priority, 12, 3);
    ASSERT_EQ(e.status, 0);
    FaceEngineContext *ctx = e.ctx();
    FaceTrackState *tracks = e.engine->tracks;
    ctx->darkTry = 1;
    ctx->darkTryMode = 0;
    // Already on: nothing changes.
    EXPECT_EQ(QMFPAF_EnableFaceTracking(e.engine, 1), 0);
    EXPECT_EQ(ctx->darkTry, 1);

    tracks->faceCount = 2;
    tracks->hitCount[0] = tracks->hitCount[1] = 3;
    tracks->slotUsed[0] = 1;
    ctx->orientation = 3;
    ctx->framesSinceDetection = 2;
    ctx->rotatedScale = 2;
    e.result.count = 2;
    EXPECT_EQ(QMFPAF_EnableFaceTracking(e.engine, 0), 0);
    EXPECT_EQ(ctx->trackingEnabled, 0);
    EXPECT_EQ(tracks->faceCount, 0);
    EXPECT_EQ(tracks->hitCount[1], 0);
    EXPECT_EQ(tracks->slotUsed[0], 0);
    EXPECT_EQ(e.result.count, 0);
    EXPECT_EQ(ctx->framesSinceDetection, 0);
    EXPECT_EQ(ctx->darkTry, 0);
    EXPECT_EQ(ctx->darkTryMode, 2);
    EXPECT_EQ(ctx->rotatedScale, 0);
    const MLong expected = priority <= 3 ? 1 : priority <= 6 ? priority - 2 : 3;
    EXPECT_EQ(ctx->orientation, expected) << priority;

    // Switched off, a frame reports nothing and is not read.
    e.result.count = 4;
    MByte frame[1] = {0};
    EXPECT_EQ(QMFPAF_FaceFeatureDetect(nullptr, e.engine, frame, &e.result, 1, nullptr, nullptr,
                                       nullptr, nullptr),
              5);
    EXPECT_EQ(e.result.count, 0);
    ctx->newFaceFollowUp = 1;
    ctx->lastFaceCount = 3;
    EXPECT_EQ(QMFPAF_EnableFaceTracking(e.engine, 1), 0);
    EXPECT_EQ(ctx->trackingEnabled, 1);
    EXPECT_EQ(ctx->newFaceFollowUp, 0);
    EXPECT_EQ(ctx->lastFaceCount, 0);
  }
}

TEST(EngineUninit, ClearsTheHandleAndFreesTheResult) {
  FaceImageInfo info = {320, 240, 5, 320};
  FaceResult result{};
  FaceEngine *engine = nullptr;
  ASSERT_EQ(QMFPAF_InitialFaceEngine(nullptr, &info, &result, &engine, 1, 12, 4), 0);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(QMFPAF_UninitialFaceEngine(nullptr, &engine, nullptr), 0);
  EXPECT_EQ(engine, nullptr);
  ASSERT_NE(result.rects, nullptr);
  // A null handle still frees the result's rectangles.
  EXPECT_EQ(QMFPAF_UninitialFaceEngine(nullptr, &engine, &result), 0);
  EXPECT_EQ(result.rects, nullptr);
  EXPECT_EQ(QMFPAF_UninitialFaceEngine(nullptr, nullptr, &result), 0);
  EXPECT_EQ(QMFPAF_UninitialFaceEngine(nullptr, nullptr, nullptr), 0);
}

// A host that retries initialisation on a static heap too small for the
// engine gets its memory back every time, at whichever step it failed.
TEST(EngineMemory, FailedStartsLeaveAStaticHeapAsItWas) {
  const MLong kHeap = 8 << 20;
  std::vector<uint64_t> block(kHeap / 8);
  MHandle heap = MMemMgrCreate(block.data(), kHeap);
  ASSERT_NE(heap, nullptr);
  const MDWord before = qmtest::LargestHeapBlock(heap, kHeap);

  // Measure what a whole engine takes, then fail at many sizes below it.
  MDWord needed;
  {
    Engine e(320, 240, 5, 320, 1, 12, 4, heap);
    ASSERT_EQ(e.status, 0);
    needed = before - qmtest::LargestHeapBlock(heap, kHeap);
  }
  EXPECT_EQ(qmtest::LargestHeapBlock(heap, kHeap), before);
  int failures = 0;
  for (MDWord room = 64; room < needed; room += needed / 23) {
    // Take everything but `room` bytes.
    void *hog = MMemAlloc(heap, before - room);
    ASSERT_NE(hog, nullptr);
    {
      Engine e(320, 240, 5, 320, 1, 12, 4, heap);
      if (e.status != 0) {
        ++failures;
        EXPECT_EQ(e.status, 4) << room;  // never 1, "model not loaded"
        EXPECT_EQ(e.engine, nullptr);
        EXPECT_EQ(e.result.rects, nullptr);
      }
    }
    MMemFree(heap, hog);
    EXPECT_EQ(qmtest::LargestHeapBlock(heap, kHeap), before) << room;
  }
  EXPECT_GT(failures, 15);
  MMemMgrDestroy(heap);
}

// A callback that calls the engine again while a frame or photo call runs:
// an uninit does nothing (it used to free the engine under the search),
// another frame or photo call returns 2; after the outer call the engine
// works and ends as usual.
struct Reentry {
  FaceEngine *engine;
  FaceResult *result;
  std::vector<MByte> *frame;
  FaceImageInfo info;
  int what;  // 0 uninit, 1 frame call, 2 photo call
  int polls = 0;
  MRESULT inner = -1;
  static MLong Poll(MLong, MVoid *user) {
    Reentry *r = static_cast<Reentry *>(user);
    if (r->polls++ != 2) return 0;
    FaceEngine *e = r->engine;
    FaceResult other{};
    other.rects = r->result->rects;
    if (r->what == 0) {
      r->inner = QMFPAF_UninitialFaceEngine(nullptr, &e, r->result);
      if (e != r->engine || r->result->rects == nullptr) r->inner = 99;
    } else if (r->what == 1) {
      r->inner = QMFPAF_FaceFeatureDetect(nullptr, e, r->frame->data(), &other, 1, nullptr, nullptr, nullptr, nullptr);
    } else {
      r->inner = QMFPAF_StillImageFaceDetection(nullptr, e, r->frame->data(), &other, &r->info, nullptr, nullptr,
                                                nullptr, nullptr);
    }
    return 0;
  }
};

TEST(EngineCallbacks, ReentryFromACallbackIsRefused) {
  for (bool photo : {false, true}) {
    for (int what = 0; what < 3; ++what) {
      SCOPED_TRACE(testing::Message() << (photo ? "photo" : "frame") << " call, inner " << what);
      Engine e(320, 240, 5, 320, 1, 12, 4);
      ASSERT_EQ(e.status, 0);
      std::vector<MByte> frame(320 * 240 * 3 / 2);
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = (MByte)(i * 7 + (i >> 8));
      Reentry r{e.engine, &e.result, &frame, {320, 240, 5, 320}, what};
      const MRESULT outer =
          photo ? QMFPAF_StillImageFaceDetection(nullptr, e.engine, frame.data(), &e.result, &r.info, nullptr,
                                                 nullptr, Reentry::Poll, &r)
                : QMFPAF_FaceFeatureDetect(nullptr, e.engine, frame.data(), &e.result, 1, nullptr, nullptr,
                                           Reentry::Poll, &r);
      EXPECT_EQ(outer, 0);
      ASSERT_GT(r.polls, 2);
      EXPECT_EQ(r.inner, what == 0 ? 0 : 2);
      EXPECT_EQ(QMFPAF_FaceFeatureDetect(nullptr, e.engine, frame.data(), &e.result, 1, nullptr, nullptr, nullptr,
                                         nullptr),
                0);
    }
  }
}

// An uninit with another memory handle than the start's (here the process
// heap for an engine on a static heap) gives everything back to the static
// heap; it used to hand static-heap blocks to the process heap's free. Run in
// a child, where that crash is seen as a status.
TEST(EngineMemory, UninitReturnsMemoryToTheStartsHeap) {
  EXPECT_EQ(hostilefs::RunInChild([] {
              const MLong kHeap = 4 << 20;
              std::vector<uint64_t> block(kHeap / 8);
              MHandle heap = MMemMgrCreate(block.data(), kHeap);
              if (heap == nullptr) return 1;
              const MDWord before = qmtest::LargestHeapBlock(heap, kHeap);
              FaceImageInfo info = {320, 240, 5, 320};
              FaceResult result{};
              FaceEngine *engine = nullptr;
              if (QMFPAF_InitialFaceEngine(heap, &info, &result, &engine, 1, 12, 4) != 0) return 2;
              QMFPAF_UninitialFaceEngine(nullptr, &engine, &result);
              if (engine != nullptr || result.rects != nullptr) return 3;
              return qmtest::LargestHeapBlock(heap, kHeap) == before ? 0 : 4;
            }),
            0);
}

// The shared object a camera application loads exports the whole face API.
TEST(EngineExports, FaceApiOnly) {
  const std::string path = std::string(QM_TEST_BINARY_DIR) + "/../libqmimaging.so";
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char *name :
       {"QMFPAF_InitialFaceEngine", "QMFPAF_UninitialFaceEngine", "QMFPAF_FaceFeatureDetect",
        "QMFPAF_StillImageFaceDetection", "QMFPAF_SetProcessArea", "QMFPAF_SetFaceOutPriority",
        "QMFPAF_SetFaceOutNumber", "QMFPAF_SetTrackingFrameNumber",
        "QMFPAF_TuneRectangleStability", "QMFPAF_EnableFaceTracking",
        "QMFPAF_UpdateBufferSignaled", "Quorvel_Face_Tracking_GetVersion"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

}  // namespace
