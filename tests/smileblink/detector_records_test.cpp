// Detector records: the argument check as a table (a refusal changes
// nothing), result preparation across calls and on a failing heap, face-box
// widening, finds mapped back into the frame from a dark rectangle cropped
// in each orientation with and without the mirror, the abort poll and the
// exported version records.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "qmmem.h"
#include "qmsmileblink.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/detect/band_crop.h"
#include "smileblink/detect/detector_records.h"
#include "support/heap_probe.h"

namespace {

using namespace qsb;

struct Args {
  // The 1280-byte pitch is 640 pixels of 2 bytes. The face list points into this object's own
  // arrays, so a copied Args would still refer to the original's.
  Args() : pixels(640 * 480 * 2, 0) {
    frame = {640, 480, 4, 1280, pixels.data(), nullptr, nullptr, nullptr};
    faces = {rects, orientations, 2};
  }
  std::vector<MByte> pixels;
  DetectorFrame frame;
  // Two boxes, each as left, top, right, bottom.
  MLong rects[8] = {10, 20, 110, 140, 300, 200, 400, 330};
  MLong orientations[2] = {1, 3};
  DetectorFaceList faces;
  DetectorResult result = {nullptr, nullptr, 0, 0};
};

TEST(DetectorArgs, CheckTable) {
  // The check needs an engine pointer that is not null; the address of any object will do.
  int engine = 0;
  struct Case {
    const char *what;
    // Changes one valid Args into the case to test. Cases that leave out nullEngine get false.
    void (*bend)(Args &);
    bool nullEngine;
  } cases[] = {
      {"null engine", [](Args &) {}, true},
      {"width 0", [](Args &a) { a.frame.width = 0; }},
      {"height 0", [](Args &a) { a.frame.height = 0; }},
      {"format 0", [](Args &a) { a.frame.pixelFormat = 0; }},
      {"format 22", [](Args &a) { a.frame.pixelFormat = 22; }},
      {"format 7 has no layout", [](Args &a) { a.frame.pixelFormat = 7; }},
      {"format 19", [](Args &a) { a.frame.pixelFormat = 19; }},
      {"format 20", [](Args &a) { a.frame.pixelFormat = 20; }},
      {"null pixels", [](Args &a) { a.frame.pixels = nullptr; }},
      {"planar without a luma plane", [](Args &a) { a.frame.pixelFormat = 5; }},
      {"pitch below the row", [](Args &a) { a.frame.pitch = 1279; }},
      {"width above 32767", [](Args &a) { a.frame.width = 32768, a.frame.pitch = 65536; }},
      {"frame of 2^31 bytes", [](Args &a) { a.frame.pitch = 1 << 23, a.frame.height = 257; }},
      {"count 0", [](Args &a) { a.faces.count = 0; }},
      {"count 21", [](Args &a) { a.faces.count = 21; }},
      {"null orientations", [](Args &a) { a.faces.orientations = nullptr; }},
      {"null rects", [](Args &a) { a.faces.rects = nullptr; }},
      {"orientation 4", [](Args &a) { a.orientations[1] = 4; }},
      {"orientation 0", [](Args &a) { a.orientations[0] = 0; }},
      {"right at the width", [](Args &a) { a.rects[2] = 640; }},
      {"bottom at the height", [](Args &a) { a.rects[7] = 480; }},
      {"negative left", [](Args &a) { a.rects[0] = -1; }},
      {"left equals right", [](Args &a) { a.rects[2] = a.rects[0]; }},
      {"top equals bottom", [](Args &a) { a.rects[7] = a.rects[5]; }},
  };
  {
    Args a;
    EXPECT_EQ(CheckDetectArgs(&engine, &a.frame, &a.faces, &a.result), 0);
    // The planar format needs the luma plane as well, and its pitch counts one byte a pixel.
    a.frame.pixelFormat = 5;
    a.frame.pitch = 640;
    a.frame.lumaPlane = a.pixels.data();
    EXPECT_EQ(CheckDetectArgs(&engine, &a.frame, &a.faces, &a.result), 0);
    for (MLong code : {17L, 18L, 3L, 12L}) {
      a.frame.pixelFormat = code;
      // 1920 bytes a row is wide enough for each of these formats, so the pitch cannot be what
      // decides.
      a.frame.pitch = 640 * 3;
      EXPECT_EQ(CheckDetectArgs(&engine, &a.frame, &a.faces, &a.result), 0) << code;
    }
  }
  for (const Case &c : cases) {
    // Built anew for each case, so that one bend cannot cause the refusal of the next.
    Args a;
    c.bend(a);
    EXPECT_EQ(CheckDetectArgs(c.nullEngine ? nullptr : &engine, &a.frame, &a.faces, &a.result), 2)
        << c.what;
  }
  Args a;
  EXPECT_EQ(CheckDetectArgs(&engine, nullptr, &a.faces, &a.result), 2);
  EXPECT_EQ(CheckDetectArgs(&engine, &a.frame, nullptr, &a.result), 2);
  EXPECT_EQ(CheckDetectArgs(&engine, &a.frame, &a.faces, nullptr), 2);
}

// What an engine keeps between detect calls.
struct EngineArrays {
  // PrepareDetectorResult frees what these point to and stores the new arrays here. The result
  // gets the same pointers without owning them.
  MLong *rects = nullptr;
  MLong *flags = nullptr;
};

TEST(DetectorResultPrep, ArraysAcrossCallsAndOnAFailingHeap) {
  const MLong kBytes = 1 << 18;
  std::vector<uint64_t> block(kBytes / 8);
  MHandle heap = MMemMgrCreate(block.data(), kBytes);
  const MDWord before = qmtest::LargestHeapBlock(heap, kBytes);
  afMemStorage *storage = qafCreateMemStorage(0, heap);
  ASSERT_NE(storage, nullptr);
  // Uses up some space first, so that the emptying checked below can be seen.
  ASSERT_NE(qafMemStorageAlloc(storage, 100, heap), nullptr);
  EngineArrays e;
  // The counts start at -1 to show that the call sets them.
  DetectorResult r = {nullptr, nullptr, -1, -1};
  ASSERT_EQ(PrepareDetectorResult(&r, 3, &e.rects, &e.flags, storage, heap), 0);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.hits, 0);
  EXPECT_EQ(r.rects, e.rects);
  EXPECT_EQ(r.flags, e.flags);
  // Three faces with four coordinates each.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r.rects[i], 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.flags[i], 0);
  EXPECT_EQ(storage->freeSpace, fpaf_afStorageBlockUsable(storage->blockSize));  // emptied
  const MDWord withStorage = qmtest::LargestHeapBlock(heap, kBytes);
  // Leaves a mark that must not show up in the next call's flags.
  r.flags[1] = 1;
  // A second call frees the first call's arrays and makes new ones.
  ASSERT_EQ(PrepareDetectorResult(&r, 20, &e.rects, &e.flags, storage, heap), 0);
  EXPECT_EQ(r.count, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(r.flags[i], 0);
  // No room for the arrays: 4, and neither the result nor the engine keeps
  // a pointer to the arrays it freed.
  ASSERT_EQ(PrepareDetectorResult(&r, 1, &e.rects, &e.flags, storage, heap), 0);
  // Two blocks, each just short of the largest free one, leave too little for the arrays of 20
  // faces, even with those of the single face given back.
  void *hog = MMemAlloc(heap, qmtest::LargestHeapBlock(heap, kBytes) - 8);
  void *hog2 = MMemAlloc(heap, qmtest::LargestHeapBlock(heap, kBytes) - 8);
  // The old arrays are freed before the new ones are tried, so a failure must clear all four
  // pointers; otherwise the next call would free them a second time.
  EXPECT_EQ(PrepareDetectorResult(&r, 20, &e.rects, &e.flags, storage, heap), 4);
  EXPECT_EQ(r.rects, nullptr);
  EXPECT_EQ(r.flags, nullptr);
  EXPECT_EQ(e.rects, nullptr);
  EXPECT_EQ(e.flags, nullptr);
  MMemFree(heap, hog);
  MMemFree(heap, hog2);
  // After a failure the same records work again, starting from null pointers.
  ASSERT_EQ(PrepareDetectorResult(&r, 2, &e.rects, &e.flags, storage, heap), 0);
  FreeDetectorArrays(&e.rects, &e.flags, heap);
  EXPECT_EQ(e.rects, nullptr);
  // May exceed the earlier figure, which was taken while the arrays for three faces were still in
  // place.
  EXPECT_GE(qmtest::LargestHeapBlock(heap, kBytes), withStorage);
  qafReleaseMemStorage(&storage, heap);
  EXPECT_EQ(qmtest::LargestHeapBlock(heap, kBytes), before);
  MMemMgrDestroy(heap);
}

TEST(DetectorGeometry, WideningTable) {
  struct Case {
    MLong box[4], divisor, want[4];
  } cases[] = {
      {{100, 100, 300, 260}, 40, {95, 96, 305, 264}},
      {{100, 100, 300, 260}, 28, {93, 95, 307, 265}},
      {{7, 100, 300, 260}, 28, {7, 100, 300, 260}},      // 7 - 10 <= 0: no side widens
      {{10, 100, 300, 260}, 28, {10, 100, 300, 260}},    // 10 - 10 = 0 touches the edge
      {{100, 100, 630, 260}, 40, {100, 100, 630, 260}},  // 630 + 13 passes 640
      {{100, 12, 300, 470}, 40, {100, 12, 300, 470}},    // 470 + 11 passes 480
  };
  for (const Case &c : cases) {
    MLong out[4];
    // Each side moves by the box's size over the divisor, rounded down: 200 / 40 = 5 across and
    // 160 / 40 = 4 down turn 100, 100, 300, 260 into 95, 96, 305, 264. If one side would reach the
    // frame's edge, the box is copied unchanged, so out is filled either way.
    WidenFaceBox(c.box, c.divisor, 640, 480, out);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.want[k]) << c.box[0] << " d" << c.divisor;
  }
}

TEST(DetectorGeometry, DarkRectangleMapsBackFromEveryOrientation) {
  const MLong FW = 320, FH = 240;
  std::vector<MByte> px(FW * FH, 220);
  const MLong dl = 130, dt = 95, dr = 169, db = 124;  // inclusive dark rectangle
  for (MLong r = dt; r <= db; ++r)
    for (MLong c = dl; c <= dr; ++c) px[(size_t)r * FW + c] = 20;
  // A planar grey frame; the pixel pointer and the luma plane share one buffer.
  DetectorFrame f = {FW, FH, 5, FW, px.data(), nullptr, nullptr, px.data()};
  for (MLong Hw : {57L, 65L}) {
    afImage *work = qafCreateImage(72, Hw, AF_DEPTH_8U, 1, nullptr);
    for (MLong o = 1; o <= 3; ++o)
      for (MLong m = 0; m < 2; ++m) {
        // The band covers columns 100 to 209 and rows 70 to 159, so the dark rectangle lies wholly
        // inside it.
        BandGeometry g = {100, 70, 110, 90, Hw, o, m};
        // Takes the mirror before the orientation, the reverse of their order in BandGeometry.
        afCvtSizeColor(work, g.x0, g.y0, g.bw, g.bh, &f, m, o);
        // Starts as an inside-out box, so the first dark pixel sets all four sides; x1 stays at -1
        // if none is found.
        MLong x0 = 72, y0 = Hw, x1 = -1, y1 = -1;
        for (MLong y = 0; y < Hw; ++y)
          for (MLong x = 0; x < 72; ++x)
            if (work->data[(size_t)y * work->rowBytes + x] < 120) {
              x0 = std::min(x0, x), x1 = std::max(x1, x);
              y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        ASSERT_GE(x1, 0);
        MLong rect[4];
        // x1 and y1 are the last dark pixels, so the sizes need the extra 1. The mapped right and
        // bottom are likewise one past the rectangle, hence dr + 1 and db + 1 below.
        MapFindToFrame(g, x0, y0, x1 + 1 - x0, y1 + 1 - y0, rect);
        // One work pixel in frame pixels along each frame axis.
        const MLong tx = g.bw / std::min<MLong>(72, Hw) + 1, ty = g.bh / std::min<MLong>(72, Hw) + 1;
        SCOPED_TRACE(testing::Message() << "Hw " << Hw << " o" << o << " m" << m);
        EXPECT_NEAR(rect[0], dl, tx);
        EXPECT_NEAR(rect[2], dr + 1, tx);
        EXPECT_NEAR(rect[1], dt, ty);
        EXPECT_NEAR(rect[3], db + 1, ty);
      }
    qafReleaseImage(&work, nullptr);
  }
}

// Returns whatever the user pointer refers to, so a test picks the callback's answer through its
// own variable.
MLong Answer(MLong, MVoid *user) { return *(MLong *)user; }

TEST(DetectorAbort, OnlyOneStops) {
  // Other non-zero answers, such as 2 or -1, must not stop the work.
  for (MLong v : {0L, 2L, -1L, 6L}) EXPECT_EQ(AbortRequested(Answer, &v), 0) << v;
  MLong one = 1;
  EXPECT_EQ(AbortRequested(Answer, &one), 1);
  EXPECT_EQ(AbortRequested(nullptr, &one), 0);
  afCandidate c;
  // c is not initialised, so the zero confidence and neighbours must come from the call.
  qafRect(&c, 1, 2, 3, 4);
  EXPECT_TRUE(c.confidence == 0 && c.x == 1 && c.y == 2 && c.width == 3 && c.height == 4 &&
              c.neighbours == 0);
  afMiniHit h;
  afRectB(&h, 5, 6, 7, 8);
  EXPECT_TRUE(h.x == 5 && h.y == 6 && h.width == 7 && h.height == 8);
}

TEST(DetectorVersions, RecordsAndExports) {
  const DetectorVersion *s = Quorvel_Smile_Detection_GetVersion();
  const DetectorVersion *b = Quorvel_Blink_Detection_GetVersion();
  // The getter hands out the address of the exported record itself, not a copy, and the same one
  // at each call.
  EXPECT_EQ(s, &QSSD_Version);
  EXPECT_EQ(s, Quorvel_Smile_Detection_GetVersion());
  EXPECT_EQ(b, &QSBD_Version);
  // Packs the four numbers into one sum; 1.5 gives 1000000 + 50000. The version text below tells
  // build and revision apart.
  EXPECT_EQ(s->major * 1000000 + s->minor * 10000 + s->build + s->revision, 2000000 + 1230 + 9);
  EXPECT_EQ(b->major * 1000000 + b->minor * 10000 + b->build + b->revision, 1050000 + 1230 + 97);
  EXPECT_STREQ(s->versionText, "2.0.1230.9");
  EXPECT_STREQ(b->versionText, "1.5.1230.97");
  EXPECT_STREQ(s->dateText, "12/02/2008");
  EXPECT_STREQ(b->dateText, "12/02/2008");
  for (const DetectorVersion *v : {s, b}) {
    // The last byte of each text array is zero, so every string ends inside its field, which
    // strlen below depends on.
    EXPECT_EQ(v->versionText[19], 0);
    EXPECT_EQ(v->dateText[19], 0);
    EXPECT_EQ(v->noticeText[51], 0);
    EXPECT_GT(strlen(v->noticeText), 0u);
  }
  // Four numbers in 16 bytes and three text fields, with no padding between them.
  EXPECT_EQ(sizeof(DetectorVersion), 16u + 20u + 20u + 52u);
  const std::string path = std::string(QM_TEST_BINARY_DIR) + "/../libqmimaging.so";
  // RTLD_NOW resolves the functions the library needs at load time, so a missing one fails here.
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char *name : {"QSSD_Version", "QSBD_Version", "Quorvel_Smile_Detection_GetVersion",
                           "Quorvel_Blink_Detection_GetVersion"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // The tests call these internal functions directly, but the shared library must not export them.
  for (const char *hidden : {"afCvtSizeColor", "qafAlloc", "afSqrt64"})
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
  dlclose(lib);
}

}  // namespace
