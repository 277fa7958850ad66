// The smile and blink engines' lifecycle: the level table, the status of
// every call on bad arguments, the public inits without trained models,
// the init's memory handle, memory that is never lost on a static heap
// (init failing at each allocation in turn), and the exported names.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "qmmem.h"
#include "qmsmilescan.h"
#include "smileblink/engine_rig.h"
#include "support/heap_probe.h"

namespace {

using sbtest::BlinkRig;
using sbtest::FaceAt;
using sbtest::Faces;
using sbtest::GreyFrame;
using sbtest::SmileRig;

// The table cases need no engine: each row passes a level and the number of stages a cascade
// carries, and checks how many stages are run. Levels 0 and 4 drop one stage (10 gives 9, 8 gives
// 7), and the other rows keep all they loaded. Level 0 alone groups kids' finds by 3 instead of 4,
// and level 4 alone turns kids priority off.
TEST(SmileLevels, StagesGroupSizesAndKidsPriority) {
  struct Case {
    MLong level, loaded, stages, kidsGroup, kids;
  };
  const Case kCases[] = {{0, 10, 9, 3, 1}, {1, 10, 10, 4, 1}, {2, 9, 9, 4, 1},
                         {3, 8, 8, 4, 1},  {4, 8, 7, 4, 0}};
  for (const Case &c : kCases) {
    const qsb::SmileLevel s = qsb::SmileLevelSettings(c.level, c.loaded);
    EXPECT_EQ(s.smileStages, c.stages) << c.level;
    EXPECT_EQ(s.smileMinNeighbours, 3) << c.level;
    EXPECT_EQ(s.kidsMinNeighbours, c.kidsGroup) << c.level;
    EXPECT_EQ(s.kidsPriority, c.kids) << c.level;
  }
  // The same rule seen through a real init at level 0: a smile cascade of 3 stages runs 2, while
  // the kids' cascade of 2 stages keeps both, so the dropped stage applies to the smile cascade
  // only.
  SmileRig rig(0, nullptr, 3, 2);
  ASSERT_EQ(rig.status, 0);
  EXPECT_EQ(rig.engine->params->smileStages, 2);
  EXPECT_EQ(rig.engine->params->kidsStages, 2);
  EXPECT_EQ(rig.engine->tracks->usedSize, 80);
}

TEST(SmileBlinkInit, RefusesBadArgumentsAndBuildsFromTheTrainedBlobs) {
  SmileEngine *s = nullptr;
  BlinkEngine *b = nullptr;
  const std::vector<uint8_t> blob = sbtest::SmileBlob();
  // The levels just outside the table's 0 to 4. The blobs are well formed here, so the 2 comes
  // from the level and not from the cascades.
  for (MLong level : {-1, 5}) {
    EXPECT_EQ(qsb::InitSmileEngineFromBlobs(nullptr, &s, level, blob.data(), (MDWord)blob.size(),
                                            blob.data(), (MDWord)blob.size()),
              2);
    EXPECT_EQ(QSSD_InitSmileEngine(nullptr, &s, level), 2);
  }
  EXPECT_EQ(QSSD_InitSmileEngine(nullptr, nullptr, 1), 2);
  EXPECT_EQ(QSBD_InitBlinkEngine(nullptr, nullptr), 2);
  // A refused blob is 4, never a half-made engine.
  const std::vector<uint8_t> cut(blob.begin(), blob.begin() + 40);
  EXPECT_EQ(qsb::InitSmileEngineFromBlobs(nullptr, &s, 1, cut.data(), (MDWord)cut.size(),
                                          blob.data(), (MDWord)blob.size()),
            4);
  EXPECT_EQ(qsb::InitBlinkEngineFromBlob(nullptr, &b, cut.data(), (MDWord)cut.size()), 4);
  // Both pointers started null and must still be null after every refusal above, because a caller
  // may pass them to uninit whatever the init returned.
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(b, nullptr);
  // The library carries its trained blobs: the public inits build engines.
  ASSERT_EQ(QSSD_InitSmileEngine(nullptr, &s, 1), 0);
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(QSSD_UninitSmileEngine(nullptr, &s), 0);
  ASSERT_EQ(QSBD_InitBlinkEngine(nullptr, &b), 0);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(QSBD_UninitBlinkEngine(nullptr, &b), 0);
  EXPECT_EQ(QSSD_UninitSmileEngine(nullptr, nullptr), 2);
  EXPECT_EQ(QSBD_UninitBlinkEngine(nullptr, nullptr), 2);
  // The same pointers go in a second time: this relies on the uninit calls above having cleared
  // them, since a stale pointer would be freed twice.
  EXPECT_EQ(QSSD_UninitSmileEngine(nullptr, &s), 0);  // nothing to free
  EXPECT_EQ(QSBD_UninitBlinkEngine(nullptr, &b), 0);
}

// Init, a detect call of each kind and uninit on a static heap give back
// every byte; a detect or uninit with another memory handle is refused and
// changes nothing.
TEST(SmileBlinkMemory, AStaticHeapEndsAsItWasAndOtherHandlesAreRefused) {
  // 2 MiB, held as 262144 eight-byte words so that the block handed to the memory manager is
  // aligned for 64-bit data.
  const MLong kHeap = 2 << 20;
  std::vector<uint64_t> block(kHeap / 8);
  MHandle heap = MMemMgrCreate(block.data(), kHeap);
  ASSERT_NE(heap, nullptr);
  // The largest free block is the yardstick for the whole test: an allocation left behind, or free
  // space not merged again, shows up as a smaller value at the end.
  const MDWord before = qmtest::LargestHeapBlock(heap, kHeap);
  GreyFrame f(640, 480);
  Faces faces;
  faces.Add(FaceAt{100, 100});
  {
    // The inner scope matters: the rig's destructor uninits the engine on this heap, and that must
    // happen before the heap is measured and destroyed.
    SmileRig rig(1, heap);
    ASSERT_EQ(rig.status, 0);
    EXPECT_EQ(rig.Preview(f, faces), 0);
    EXPECT_EQ(rig.Still(f, faces), 0);
    MLong *rects = rig.result.rects;
    EXPECT_EQ(QSSD_SmileDetect(nullptr, rig.engine, &f.frame, faces.Get(), &rig.result, nullptr, nullptr), 2);
    EXPECT_EQ(QSSD_SmileDetect_STATICIMG(nullptr, rig.engine, &f.frame, faces.Get(), &rig.result, nullptr,
                                         nullptr),
              2);
    EXPECT_EQ(rig.result.rects, rects);
    // A refused call keeps the last result's arrays alive (read under ASan).
    Faces none;
    EXPECT_EQ(QSSD_SmileDetect(heap, rig.engine, &f.frame, none.Get(), &rig.result, nullptr, nullptr), 2);
    // The face lies on plain noise with no planted pattern, so its rectangle and flag are all zero
    // after the earlier detect calls.
    EXPECT_EQ(rects[0] + rects[1] + rects[2] + rects[3] + rig.result.flags[0], 0);
    EXPECT_EQ(QSSD_UninitSmileEngine(nullptr, &rig.engine), 2);
    // The pointer has to survive the refused uninit, as the rig's destructor still needs it to
    // free the engine with the right handle.
    EXPECT_NE(rig.engine, nullptr);
  }
  {
    BlinkRig rig(heap);
    ASSERT_EQ(rig.status, 0);
    EXPECT_EQ(rig.Detect(f, faces), 0);
    EXPECT_EQ(QSBD_BlinkDetect(nullptr, rig.engine, &f.frame, faces.Get(), &rig.result, nullptr, nullptr), 2);
    EXPECT_EQ(QSBD_UninitBlinkEngine(nullptr, &rig.engine), 2);
    EXPECT_NE(rig.engine, nullptr);
  }
  EXPECT_EQ(qmtest::LargestHeapBlock(heap, kHeap), before);
  MMemMgrDestroy(heap);
}

TEST(SmileBlinkMemory, InitFailingAtEachAllocationLeavesTheHeapAsItWas) {
  const MLong kHeap = 2 << 20;
  std::vector<uint64_t> block(kHeap / 8);
  MHandle heap = MMemMgrCreate(block.data(), kHeap);
  ASSERT_NE(heap, nullptr);
  const MDWord before = qmtest::LargestHeapBlock(heap, kHeap);
  for (int engine = 0; engine < 2; ++engine) {
    MDWord needed;
    {
      SmileRig s(1, heap);
      BlinkRig b(heap);
      // Measured while both engines are alive, so it is more than either one needs alone. The
      // sweep below therefore runs from hardly any room up to sizes where the init succeeds.
      needed = before - qmtest::LargestHeapBlock(heap, kHeap);
    }
    int failures = 0;
    for (MDWord room = 32; room < needed; room += 512) {
      // Takes all but about `room` bytes, so the init runs out at a later allocation as `room`
      // grows: 32, 544, 1056 and so on.
      void *hog = MMemAlloc(heap, before - room);
      ASSERT_NE(hog, nullptr);
      if (engine == 0) {
        SmileRig s(1, heap);
        // Success is no error here, since the larger rooms are enough for one engine. Only a
        // failed init is counted and checked for status 4 and a null engine.
        if (s.status != 0) {
          ++failures;
          EXPECT_EQ(s.status, 4);
          EXPECT_EQ(s.engine, nullptr);
        }
      } else {
        BlinkRig b(heap);
        if (b.status != 0) {
          ++failures;
          EXPECT_EQ(b.status, 4);
          EXPECT_EQ(b.engine, nullptr);
        }
      }
      MMemFree(heap, hog);
      // Asserted at every step, after the rig is gone and the hog is freed, because the next hog
      // is sized from `before` and would not fit a heap that had lost memory.
      ASSERT_EQ(qmtest::LargestHeapBlock(heap, kHeap), before) << engine << " room " << room;
    }
    // Keeps the sweep honest: if the init never ran short, the checks above would pass without
    // testing anything. With 512-byte steps, 21 failures in a row from the start reach a room of
    // 10272 bytes.
    EXPECT_GT(failures, 20);
  }
  MMemMgrDestroy(heap);
}

TEST(SmileBlinkExports, TheSmileAndBlinkApiAndTheScansOnly) {
  const std::string path = std::string(QM_TEST_BINARY_DIR) + "/../libqmimaging.so";
  // RTLD_NOW resolves every function reference at load, so an unresolved one fails here and not at
  // a later call.
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char *name :
       {"QSSD_InitSmileEngine", "QSSD_SetKidsPriority", "QSSD_ResestEngine", "QSSD_UninitSmileEngine",
        "QSSD_SmileDetect", "QSSD_SmileDetect_STATICIMG", "QSBD_InitBlinkEngine", "QSBD_BlinkDetect",
        "QSBD_UninitBlinkEngine", "QSSD_Version", "QSBD_Version", "Quorvel_Smile_Detection_GetVersion",
        "Quorvel_Blink_Detection_GetVersion", "afSmileDetect_PREVIEW", "afSmileDetect_STATICIMG",
        "afSmileDetect_State", "SmileDegreeOnSeq", "afRunLookTbOrigin_State", "afSmileDetectold",
        "afHaarDetectObjects"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // Internal functions and the embedded cascade data must not be found under these names, so that
  // programs cannot come to depend on them.
  for (const char *hidden : {"PatternRec", "PatternRec_Mini", "afRunLookTbOrigin_Mini", "afLoadHidScaledHaarCascade",
                             "qm_embedded_cascEye", "qm_embedded_cascSmile26", "InitSmileEngineFromBlobs"})
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
  dlclose(lib);
}

}  // namespace
