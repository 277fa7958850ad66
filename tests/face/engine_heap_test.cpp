// How much a static heap needs beyond an engine start: frame and photo calls
// allocate their search storage from the engine's heap. The header states
// that room; here a heap with exactly that much left after the start runs
// busy frames (several pasted faces, tracking) and photos without a 4.
#include <gtest/gtest.h>

#include <stdio.h>

#include <vector>

#include "qmfpaf.h"
#include "qmmem.h"
#include "support/engine_scenes.h"
#include "support/heap_probe.h"

namespace {

using enginetest::Box;
using enginetest::Rgb;

struct Geometry {
  MLong w, h, scale, faces;
};

// Frames with `count` faces of assorted sizes spread over the picture,
// drifting a little from frame to frame.
std::vector<std::vector<MByte>> BusyFrames(const enginetest::Data &data, const Geometry &g, int frames) {
  std::vector<std::vector<MByte>> out;
  for (int i = 0; i < frames; ++i) {
    Rgb pic = enginetest::SceneAt(data.scenes[i % data.scenes.size()], g.w, g.h);
    const double side = g.h / (i % 2 ? 3.2 : 6.5);
    int k = 0;
    for (double y = 2; y + side < g.h; y += side * 1.05)
      for (double x = 2 + (i % 3); x + side < g.w; x += side * 1.05, ++k)
        enginetest::PasteFace(&pic, data.faces[(k + i) % data.faces.size()], Box{x, y, side * (0.8 + 0.1 * (k % 3))}, 0);
    out.push_back(enginetest::ToLayout(pic, 5));
  }
  return out;
}

// True when every call of the run succeeds with `room` bytes left beyond the
// start on the heap.
bool RunsWithRoom(MHandle heap, MDWord limit, const Geometry &g, const std::vector<std::vector<MByte>> &frames,
                  MDWord room, bool photos) {
  FaceImageInfo info = {g.w, g.h, 5, g.w};
  FaceResult result{};
  FaceEngine *engine = nullptr;
  if (QMFPAF_InitialFaceEngine(heap, &info, &result, &engine, 6, g.scale, g.faces) != 0) return false;
  const MDWord free = qmtest::LargestHeapBlock(heap, limit);
  MVoid *hog = free > room ? MMemAlloc(heap, free - room) : nullptr;
  bool ok = true;
  for (const auto &f : frames) {
    const MRESULT st = QMFPAF_FaceFeatureDetect(heap, engine, f.data(), &result, 1, nullptr, nullptr, nullptr, nullptr);
    if (st == 4) ok = false;
  }
  for (size_t i = 0; ok && photos && i < 2 && i < frames.size(); ++i)
    if (QMFPAF_StillImageFaceDetection(heap, engine, frames[i].data(), &result, &info, nullptr, nullptr, nullptr,
                                       nullptr) == 4)
      ok = false;
  if (hog) MMemFree(heap, hog);
  QMFPAF_UninitialFaceEngine(heap, &engine, &result);
  return ok;
}

// The room qmfpaf.h states beyond the start.
const MDWord kFrameRoom = 16384, kPhotoRoom = 16384 + 153600;

// Every geometry runs its busy frames with the frame room, and photos as
// well with the photo room; the smallest room of one engine is measured
// (bisection) and printed.
TEST(EngineHeap, StatedRoomBeyondTheStartSuffices) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  const MLong kHeap = 8 << 20;
  std::vector<uint64_t> block(kHeap / 8);
  MHandle heap = MMemMgrCreate(block.data(), kHeap);
  ASSERT_NE(heap, nullptr);
  const Geometry geometries[] = {{160, 120, 12, 4}, {320, 240, 9, 1}, {320, 240, 16, 16},
                                 {640, 480, 12, 8}, {1280, 720, 16, 4}, {240, 240, 16, 4}};
  for (const Geometry &g : geometries) {
    SCOPED_TRACE(testing::Message() << g.w << "x" << g.h << " scale " << g.scale);
    const auto frames = BusyFrames(data, g, 6);
    EXPECT_TRUE(RunsWithRoom(heap, kHeap, g, frames, kFrameRoom, false));
    EXPECT_TRUE(RunsWithRoom(heap, kHeap, g, frames, kPhotoRoom, true));
  }
  const Geometry g = {320, 240, 12, 4};
  const auto frames = BusyFrames(data, g, 6);
  for (bool photos : {false, true}) {
    MDWord lo = 0, hi = photos ? kPhotoRoom : kFrameRoom;
    while (lo < hi) {
      const MDWord mid = (lo + hi) / 2;
      if (RunsWithRoom(heap, kHeap, g, frames, mid, photos)) hi = mid; else lo = mid + 1;
    }
    printf("[ heap ] 320x240, face scale 12: %s need %u bytes beyond the start\n", photos ? "photos" : "frames", lo);
  }
  MMemMgrDestroy(heap);
}

}  // namespace

namespace {

// A frame call that runs out of memory part-way returns 4 and leaves the
// result as the previous frame wrote it; the next call with room works.
TEST(EngineHeap, OutOfMemoryFramesLeaveTheResult) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  const MLong kHeap = 4 << 20;
  std::vector<uint64_t> block(kHeap / 8);
  MHandle heap = MMemMgrCreate(block.data(), kHeap);
  ASSERT_NE(heap, nullptr);
  const Geometry g = {320, 240, 12, 4};
  const auto frames = BusyFrames(data, g, 8);
  FaceImageInfo info = {g.w, g.h, 5, g.w};
  FaceResult result{};
  FaceEngine *engine = nullptr;
  ASSERT_EQ(QMFPAF_InitialFaceEngine(heap, &info, &result, &engine, 6, g.scale, g.faces), 0);
  int refused = 0, withFaces = 0;
  for (MDWord room = 0; room < 9000; room += 300) {
    for (const auto &f : frames) {
      ASSERT_EQ(QMFPAF_FaceFeatureDetect(heap, engine, f.data(), &result, 1, nullptr, nullptr, nullptr, nullptr), 0);
      if (result.count > 0) ++withFaces;
      const std::vector<MLong> before(result.rects, result.rects + 4 * g.faces);
      const MLong count = result.count;
      const MDWord free = qmtest::LargestHeapBlock(heap, kHeap);
      MVoid *hog = free > room ? MMemAlloc(heap, free - room) : nullptr;
      const MRESULT st = QMFPAF_FaceFeatureDetect(heap, engine, f.data(), &result, 1, nullptr, nullptr, nullptr, nullptr);
      if (hog) MMemFree(heap, hog);
      ASSERT_TRUE(st == 0 || st == 4) << st;
      if (st == 4) {
        ++refused;
        EXPECT_EQ(result.count, count) << room;
        EXPECT_EQ(std::vector<MLong>(result.rects, result.rects + 4 * g.faces), before) << room;
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(withFaces, 0);
  QMFPAF_UninitialFaceEngine(heap, &engine, &result);
  MMemMgrDestroy(heap);
}

}  // namespace
