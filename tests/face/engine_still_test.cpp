// Still-image detection: the photo conversion, the refusals, data faces in
// every still layout and orientation found in photo pixels, the merge of
// the passes, and an engine left as it was (or ready for preview frames).
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "qmfpaf.h"
#include "qmmem.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/engine/engine_internal.h"
#include "support/engine_scenes.h"
#include "support/heap_probe.h"

namespace {

using enginetest::Box;
using enginetest::Rgb;

const MLong kStillFormats[] = {1, 2, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 17, 18, 21};

struct Engine {
  FaceEngine *engine = nullptr;
  FaceResult result{};
  MHandle mem;
  MRESULT status;
  Engine(MLong w, MLong h, MLong format, MLong priority, MLong scale, MLong faces = 4,
         MHandle heap = nullptr)
      : mem(heap) {
    FaceImageInfo info = {w, h, format, enginetest::TightPitch(format, w)};
    status = QMFPAF_InitialFaceEngine(mem, &info, &result, &engine, priority, scale, faces);
  }
  ~Engine() { QMFPAF_UninitialFaceEngine(mem, &engine, &result); }
  FaceEngineContext *ctx() const { return engine->context; }
  MRESULT Still(const std::vector<MByte> &photo, const FaceImageInfo &info,
                DetectorAbortCallback abort = nullptr) {
    return QMFPAF_StillImageFaceDetection(mem, engine, photo.data(), &result, &info, nullptr,
                                          nullptr, abort, nullptr);
  }
};

struct Photo {
  std::vector<MByte> bytes;
  FaceImageInfo info;
};

Photo MakePhoto(const Rgb &pic, MLong format) {
  Photo p;
  p.info = {pic.width, pic.height, format, enginetest::TightPitch(format, pic.width)};
  p.bytes = enginetest::ToLayout(pic, format);
  return p;
}

Rgb PictureWithFaces(MLong w, MLong h, size_t scene, const std::vector<Box> &boxes,
                     const std::vector<size_t> &faces, MLong orientation) {
  const enginetest::Data &data = enginetest::LoadData();
  Rgb pic = enginetest::SceneAt(data.scenes[scene % data.scenes.size()], w, h);
  for (size_t i = 0; i < boxes.size(); ++i)
    enginetest::PasteFace(&pic, data.faces[faces[i] % data.faces.size()], boxes[i],
                          enginetest::QuarterTurnsFor(orientation));
  return pic;
}

double BestIou(const FaceResult &r, const Box &box) {
  double best = 0;
  for (MLong i = 0; i < r.count; ++i) {
    const double v = enginetest::Iou(r.rects + 4 * i, box);
    if (v > best) best = v;
  }
  return best;
}

TEST(EngineStillConvert, StepAndSizeKeepThePhotoAspect) {
  struct Case {
    MLong w, h, format;
    MLong step, outW, outH;
  };
  const Case cases[] = {
      {2048, 1536, 5, 6553, 320, 240},  // same aspect: the whole buffer
      {1920, 1080, 5, 6144, 320, 180},  // wider: fewer rows
      {600, 800, 1, 3413, 180, 240},    // portrait: fewer columns
      {640, 480, 9, 2048, 320, 240},
      {100, 60, 17, 320, 319, 191},     // enlarged; no sample past the photo
  };
  for (const Case &c : cases) {
    std::vector<MByte> photo((size_t)enginetest::TightPitch(c.format, c.w) * c.h * 2, 200);
    FaceImageInfo info = {c.w, c.h, c.format, enginetest::TightPitch(c.format, c.w)};
    std::vector<MByte> buffer(320 * 240 * 3 / 2, 7);
    MLong outW = 0, outH = 0;
    EXPECT_EQ(ZoomInput2Yuv420(buffer.data(), 320, 240, 320, photo.data(), &info, &outW, &outH),
              c.step)
        << c.w << "x" << c.h;
    EXPECT_EQ(outW, c.outW);
    EXPECT_EQ(outH, c.outH);
    // The planes lie where a 320 x 240 image has them; what the photo does
    // not cover is left alone.
    const MByte *u = buffer.data() + 320 * 240, *v = u + 160 * 120;
    EXPECT_NE(u[0], 7);
    EXPECT_NE(v[0], 7);
    EXPECT_EQ(buffer[(size_t)320 * 239 + 319] == 7, outH < 240 || outW < 320);
    EXPECT_EQ(v[160 * 120 - 1] == 7, outH < 239 || outW < 319);
  }
  FaceImageInfo none = {64, 64, 3, 128};
  std::vector<MByte> buffer(320 * 240 * 3 / 2), photo(64 * 128);
  MLong outW, outH;
  EXPECT_EQ(ZoomInput2Yuv420(buffer.data(), 320, 240, 320, photo.data(), &none, &outW, &outH), 0);
}

TEST(EngineStill, RefusesWhatItCannotSearch) {
  MByte pixels[16] = {};
  {
    Engine e(640, 480, 5, 6, 7);  // detection image at most 140 on its long side
    ASSERT_EQ(e.status, 0);
    FaceImageInfo info = {640, 480, 5, 640};
    e.result.count = 2;
    EXPECT_EQ(QMFPAF_StillImageFaceDetection(nullptr, e.engine, pixels, &e.result, &info, nullptr,
                                             nullptr, nullptr, nullptr),
              2);
    EXPECT_EQ(e.result.count, 0);
  }
  Engine e(640, 480, 5, 6, 12);
  ASSERT_EQ(e.status, 0);
  const FaceEngineContext before = *e.ctx();
  const FaceImageInfo bad[] = {
      {641, 480, 5, 641},  // odd 4:2:0 width
      {640, 480, 5, 648},  // planar pitch other than the width
      {640, 480, 3, 1280}, // layouts without a conversion
      {640, 480, 12, 640},
      {640, 480, 16, 640},
      {0, 480, 1, 1920},
      {640, 480, 1, 1000},  // pitch shorter than a row
  };
  for (const FaceImageInfo &info : bad) {
    e.result.count = 1;
    EXPECT_EQ(QMFPAF_StillImageFaceDetection(nullptr, e.engine, pixels, &e.result, &info, nullptr,
                                             nullptr, nullptr, nullptr),
              2)
        << info.pixelFormat;
    EXPECT_EQ(e.result.count, 0);
  }
  FaceImageInfo good = {640, 480, 5, 640};
  EXPECT_EQ(QMFPAF_StillImageFaceDetection(nullptr, e.engine, nullptr, &e.result, &good, nullptr,
                                           nullptr, nullptr, nullptr),
            2);
  EXPECT_EQ(QMFPAF_StillImageFaceDetection(nullptr, e.engine, pixels, &e.result, nullptr, nullptr,
                                           nullptr, nullptr, nullptr),
            2);
  EXPECT_EQ(QMFPAF_StillImageFaceDetection(nullptr, e.engine, pixels, nullptr, &good, nullptr,
                                           nullptr, nullptr, nullptr),
            2);
  EXPECT_EQ(memcmp(&before, e.ctx(), sizeof(before)), 0);
}

TEST(EngineStill, FindsTheFaceInEveryStillLayout) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  Engine e(640, 480, 5, 6, 12);
  ASSERT_EQ(e.status, 0);
  int found = 0, n = 0;
  for (MLong format : kStillFormats) {
    const Box box = {250.0 + 10 * (n % 5), 180.0 + 8 * (n % 4), 171};
    const Photo p = MakePhoto(PictureWithFaces(800, 600, n, {box}, {(size_t)n}, 1), format);
    ++n;
    ASSERT_EQ(e.Still(p.bytes, p.info), 0) << format;
    const double iou = BestIou(e.result, box);
    printf("[ still    ] layout %2d: %d face(s), IoU %.2f\n", (int)format, (int)e.result.count,
           iou);
    EXPECT_LE(e.result.count, 1) << "layout " << format;
    if (iou >= 0.5) {
      EXPECT_EQ(e.result.orientation, 1);
      ++found;
    }
  }
  // Each layout shows a different data face. Two of them are missed
  // whatever the layout, both by the six-segment pre-filter: of the windows
  // the cascade accepts on file0049 (glare on glasses: eye cells brighter
  // than the cheeks) it passes none, on file0067 next to none. Measured:
  // 13 of 15.
  EXPECT_GE(found, n - 2);
}

TEST(EngineStill, FindsTurnedFacesInTheirOrientation) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  Engine e(640, 480, 5, 6, 12);
  ASSERT_EQ(e.status, 0);
  int n = 0, found = 0;
  for (MLong orientation : {2, 3, 4}) {
    int inOrientation = 0;
    for (MLong format : {5, 4, 17}) {
      const Box box = {300.0 - 12 * n, 200.0 + 9 * (n % 3), 171};
      const Photo p =
          MakePhoto(PictureWithFaces(800, 600, n, {box}, {(size_t)n}, orientation), format);
      ++n;
      ASSERT_EQ(e.Still(p.bytes, p.info), 0);
      const double iou = BestIou(e.result, box);
      printf("[ still    ] orientation %d layout %2d: %d face(s) in orientation %d, IoU %.2f\n",
             (int)orientation, (int)format, (int)e.result.count, (int)e.result.orientation, iou);
      if (iou >= 0.5 && e.result.orientation == orientation) ++inOrientation;
    }
    // Each turn is found, in most layouts (the detector misses a few faces
    // in some turns; over all data faces about 86 % are found).
    EXPECT_GE(inOrientation, 2) << "orientation " << orientation;
    found += inOrientation;
  }
  EXPECT_GE(found, 8);
  // Priority 3 searches orientations 1 to 3 only.
  Engine upright(640, 480, 5, 3, 12);
  ASSERT_EQ(upright.status, 0);
  const Box box = {300, 200, 148};
  const Photo p = MakePhoto(PictureWithFaces(800, 600, 1, {box}, {1}, 4), 5);
  ASSERT_EQ(upright.Still(p.bytes, p.info), 0);
  EXPECT_EQ(BestIou(upright.result, box), 0);
}

TEST(EngineStill, MergesThePassesAndStopsWhenFull) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  const std::vector<Box> boxes = {{120, 200, 148}, {520, 220, 148}};
  const Photo p = MakePhoto(PictureWithFaces(800, 600, 2, boxes, {0, 2}, 1), 17);
  {
    Engine e(640, 480, 5, 6, 12);
    ASSERT_EQ(e.status, 0);
    ASSERT_EQ(e.Still(p.bytes, p.info), 0);
    // Both faces, each once, though several passes found them.
    ASSERT_EQ(e.result.count, 2);
    EXPECT_GE(BestIou(e.result, boxes[0]), 0.5);
    EXPECT_GE(BestIou(e.result, boxes[1]), 0.5);
  }
  Engine one(640, 480, 5, 6, 12, 1);
  ASSERT_EQ(one.status, 0);
  ASSERT_EQ(one.Still(p.bytes, p.info), 0);
  EXPECT_EQ(one.result.count, 1);
}

TEST(EngineStill, PhotosOfAnotherAspectAndSize) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  Engine e(640, 480, 5, 6, 12);
  ASSERT_EQ(e.status, 0);
  // 1920 x 1080: a 320 x 180 image in the buffer, scaled back by 6144 / 1024.
  const Box wide = {900, 400, 300};
  const Photo a = MakePhoto(PictureWithFaces(1920, 1080, 3, {wide}, {3}, 1), 11);
  ASSERT_EQ(e.Still(a.bytes, a.info), 0);
  EXPECT_GE(BestIou(e.result, wide), 0.5);
  for (MLong i = 0; i < e.result.count; ++i) {
    EXPECT_LT(e.result.rects[4 * i + 3], 1080);
    EXPECT_LT(e.result.rects[4 * i + 2], 1920);
  }
  // The engine's geometry is back for preview frames.
  EXPECT_EQ(e.ctx()->inputImage->width, 640);
  EXPECT_EQ(e.ctx()->zoom, 4096);
  EXPECT_EQ(e.ctx()->outputArea.bottom, 479);
  // A portrait photo.
  const Box tall = {200, 400, 160};
  const Photo b = MakePhoto(PictureWithFaces(600, 800, 4, {tall}, {4}, 1), 1);
  ASSERT_EQ(e.Still(b.bytes, b.info), 0);
  EXPECT_GE(BestIou(e.result, tall), 0.5);
}

TEST(EngineStill, PreviewGoesOnAfreshAfterAPhoto) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  Engine e(640, 480, 5, 3, 12);
  ASSERT_EQ(e.status, 0);
  FaceEngineContext *ctx = e.ctx();
  const Box face = {260, 180, 171};
  const Photo preview = MakePhoto(PictureWithFaces(640, 480, 5, {face}, {5}, 1), 5);
  for (int i = 0; i < 8; ++i)
    ASSERT_LE(QMFPAF_FaceFeatureDetect(nullptr, e.engine, preview.bytes.data(), &e.result, 1,
                                       nullptr, nullptr, nullptr, nullptr),
              1);
  ASSERT_GE(e.engine->tracks->faceCount, 1);
  const Photo photo = MakePhoto(PictureWithFaces(800, 600, 1, {{300, 220, 171}}, {1}, 1), 8);
  ASSERT_EQ(e.Still(photo.bytes, photo.info), 0);
  EXPECT_EQ(e.result.count, 1);
  EXPECT_EQ(e.engine->tracks->faceCount, 0);
  EXPECT_EQ(ctx->scheduledMode, 4);
  EXPECT_EQ(ctx->orientationPriority, 3);
  EXPECT_EQ(ctx->stillImageMode, 0);
  EXPECT_EQ(ctx->pixelFormat, 5);
  EXPECT_EQ(ctx->newFaceFollowUp, 0);
  // The next preview frame: a full detection of the whole frame.
  ASSERT_LE(QMFPAF_FaceFeatureDetect(nullptr, e.engine, preview.bytes.data(), &e.result, 1,
                                     nullptr, nullptr, nullptr, nullptr),
            1);
  EXPECT_EQ(ctx->fullDetection, 1);
  EXPECT_EQ(ctx->searchMode, 0);
}

// At face scales above 16 the photo is searched as it is; the preview's
// mask cycle must not pick the fine skin test for it, which closes every
// block of a grey photo.
TEST(EngineStill, GreyPhotoAfterPreviewFramesAtALargeScale) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  const MLong w = 400, h = 300;
  Engine e(w, h, 4, 3, 20);
  ASSERT_EQ(e.status, 0);
  ASSERT_GT(e.ctx()->faceScale, 16);
  const Box box = {150, 100, 102};
  Rgb pic = PictureWithFaces(w, h, 0, {box}, {1}, 1);
  for (size_t i = 0; i < pic.px.size(); i += 3) {
    const MByte y = (MByte)((306 * pic.px[i] + 601 * pic.px[i + 1] + 117 * pic.px[i + 2]) >> 10);
    memset(&pic.px[i], y, 3);
  }
  const Photo p = MakePhoto(pic, 4);
  std::vector<MByte> empty(p.bytes.size());
  for (size_t i = 0; i < empty.size(); i += 2) empty[i] = 90, empty[i + 1] = 128;
  for (int i = 0; i < 3; ++i)
    ASSERT_LE(QMFPAF_FaceFeatureDetect(nullptr, e.engine, empty.data(), &e.result, 1, nullptr,
                                       nullptr, nullptr, nullptr),
              1);
  ASSERT_NE(e.ctx()->maskCycle, 0);
  const MLong cycle = e.ctx()->maskCycle;
  ASSERT_EQ(e.Still(p.bytes, p.info), 0);
  EXPECT_GE(BestIou(e.result, box), 0.5);
  EXPECT_EQ(e.ctx()->maskCycle, cycle);
  // Only the engine's own size and layout are searched at this scale.
  const Photo other = MakePhoto(pic, 8);
  EXPECT_EQ(e.Still(other.bytes, other.info), 2);
}

TEST(EngineStill, AbortAndOutOfMemoryLeaveAConsistentEngine) {
  const enginetest::Data &data = enginetest::LoadData();
  if (!data.ok) GTEST_SKIP() << data.missing;
  const Box box = {300, 200, 148};
  const Photo p = MakePhoto(PictureWithFaces(800, 600, 3, {box}, {6}, 1), 5);
  {
    Engine e(640, 480, 5, 6, 12);
    ASSERT_EQ(e.status, 0);
    const FaceEngineContext before = *e.ctx();
    auto stop = [](MLong, MVoid *) -> MLong { return 1; };
    ASSERT_EQ(e.Still(p.bytes, p.info, stop), 0);
    // What the first pass kept, in photo pixels.
    EXPECT_LE(e.result.count, 1);
    for (MLong i = 0; i < e.result.count; ++i) EXPECT_GE(BestIou(e.result, box), 0.5);
    EXPECT_EQ(e.ctx()->zoom, before.zoom);
    EXPECT_EQ(e.ctx()->inputImage->width, 640);
  }
  const MLong kHeap = 8 << 20;
  std::vector<uint64_t> block(kHeap / 8);
  MHandle heap = MMemMgrCreate(block.data(), kHeap);
  ASSERT_NE(heap, nullptr);
  {
    Engine e(640, 480, 5, 6, 12, 4, heap);
    ASSERT_EQ(e.status, 0);
    const FaceEngineContext before = *e.ctx();
    // Room for the kept list but not for the conversion buffer.
    void *hog = MMemAlloc(heap, qmtest::LargestHeapBlock(heap, kHeap) - 4096);
    ASSERT_NE(hog, nullptr);
    e.result.count = 3;
    EXPECT_EQ(e.Still(p.bytes, p.info), 4);
    EXPECT_EQ(e.result.count, 0);
    EXPECT_EQ(memcmp(&before, e.ctx(), sizeof(before)), 0);
    MMemFree(heap, hog);
    // A frame storage that cannot be made inside the passes is reported too.
    const MDWord room = qmtest::LargestHeapBlock(heap, kHeap);
    hog = MMemAlloc(heap, room - (MDWord)qm_face::StillBufferBytes(160, 120) - 512);
    ASSERT_NE(hog, nullptr);
    EXPECT_EQ(e.Still(p.bytes, p.info), 4);
    EXPECT_EQ(e.result.count, 0);
    EXPECT_EQ(e.ctx()->zoom, before.zoom);
    EXPECT_EQ(e.ctx()->stillImageMode, 0);
    EXPECT_EQ(e.ctx()->inputImage->width, 640);
    MMemFree(heap, hog);
    EXPECT_EQ(e.Still(p.bytes, p.info), 0);
  }
  MMemMgrDestroy(heap);
}

}  // namespace
