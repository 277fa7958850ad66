// The engine context's work images: sizes from the detection geometry, an
// arena budget that fits them exactly on this target, and the guards of
// the integral images.
#include <gtest/gtest.h>

#include <cstring>

#include "face/core/af_integral.h"
#include "face/core/face_context_images.h"

namespace {

// Works out an arena budget from a detection size, creates an arena of that capacity, has the
// context's work images cut from it, and checks their shapes, memory and guards. Each table row
// names a context field by member pointer, so one loop can check the images alike. The order
// matters: budget first, then arena, then images. The second test gives the same calls a short
// arena and arguments they must refuse.
struct Want {
  afImage *FaceEngineContext::*field;
  MLong w, h;
  MDWord depth;
};

TEST(ContextImages, SizesForA160By120DetectionImage) {
  const MLong detW = 160, detH = 120;
  for (MBool wide : {MFalse, MTrue}) {
    SCOPED_TRACE(wide ? "wide squares" : "32-bit squares");
    // The budget depends on the detection size and the width of the squares, not on the 640x480
    // input frame.
    const MDWord budget = FaceContextArenaBytes(detW, detH, wide);
    ASSERT_GT(budget, 0u);
    afMemManager *arena = fpaf_afCreateMemManager((MLong)budget, MNull);
    ASSERT_NE(arena, nullptr);
    FaceEngineContext ctx{};
    FaceImageInfo info{640, 480, 2, 1280};
    ASSERT_EQ(FaceContextCreateImages(&ctx, arena, &info, 2, detW, detH, wide), QM_OK);
    EXPECT_EQ(arena->used, arena->capacity);  // the budget is exact
    EXPECT_EQ(ctx.workArena, arena);
    EXPECT_EQ(ctx.inputImage->width, 640);
    EXPECT_EQ(ctx.inputImage->channels, 2);
    EXPECT_EQ(ctx.inputImage->rowBytes, 1280);
    // The input image is only a header here: its pixel pointer stays null, and the arena holds no
    // frame pixels for it.
    EXPECT_EQ(ctx.inputImage->data, nullptr);
    const Want want[] = {
        {&FaceEngineContext::grayImage, 160, 120, AF_DEPTH_8U},
        {&FaceEngineContext::searchMask, 80, 60, AF_DEPTH_8U},
        {&FaceEngineContext::flippedImage, 160, 120, AF_DEPTH_8U},
        {&FaceEngineContext::edgeSumTurned, 53, 60, AF_DEPTH_32S},
        {&FaceEngineContext::edgeMapTurned, 52, 59, AF_DEPTH_8U},
        {&FaceEngineContext::edgeSumUpright, 81, 41, AF_DEPTH_32S},
        {&FaceEngineContext::edgeMapUpright, 80, 40, AF_DEPTH_8U},
        {&FaceEngineContext::sumImage, 161, 121, AF_DEPTH_32S},
        {&FaceEngineContext::sqSumImage, 161, 121, wide ? AF_DEPTH_64S : AF_DEPTH_32S},
        {&FaceEngineContext::frameY, 160, 120, AF_DEPTH_8U},
        {&FaceEngineContext::frameU, 80, 60, AF_DEPTH_8U},
        {&FaceEngineContext::frameV, 80, 60, AF_DEPTH_8U},
        {&FaceEngineContext::regionU, 80, 60, AF_DEPTH_8U},
        {&FaceEngineContext::regionV, 80, 60, AF_DEPTH_8U},
        {&FaceEngineContext::backProjection, 160, 120, AF_DEPTH_8U},
    };
    for (const Want &w : want) {
      const afImage *img = ctx.*w.field;
      ASSERT_NE(img, nullptr);
      EXPECT_EQ(img->width, w.w);
      EXPECT_EQ(img->height, w.h);
      EXPECT_EQ(img->depth, w.depth);
      EXPECT_EQ(img->rowBytes, fpaf_afRowBytes(w.w, w.depth, 1));
      // The last byte sits at rowBytes * height - 1. One byte further could already lie past the
      // arena's end, since the budget leaves no slack.
      EXPECT_TRUE(fpaf_afArenaOwns(arena, img->data + (size_t)img->rowBytes * img->height - 1));
      if (w.depth != AF_DEPTH_8U) {
        const MLong guard = fpaf_afIntegralGuardBytes(img->rowBytes, w.depth);
        // The guard lies in front of the first entry, so it is read backwards from data[-1].
        for (MLong i = 1; i <= guard; ++i) ASSERT_EQ(img->data[-i], 0);
        EXPECT_EQ((uintptr_t)img->data % 8, 0u);
      }
    }
    // The integral images hold a full integral of the grey image in their
    // own memory: the next image's guard is still zero afterwards.
    for (MLong y = 0; y < detH; ++y)
      for (MLong x = 0; x < detW; ++x) ctx.grayImage->data[y * ctx.grayImage->rowBytes + x] = (MByte)(x ^ y);
    fpaf_afIntegral(ctx.grayImage, ctx.sumImage, ctx.sqSumImage);
    int32_t last;
    // Entry (120, 160) is the bottom right corner of the 161x121 table, so it holds the sum of the
    // whole grey image.
    memcpy(&last, ctx.sumImage->data + 120 * ctx.sumImage->rowBytes + 160 * 4, 4);
    int32_t total = 0;
    for (MLong y = 0; y < detH; ++y)
      for (MLong x = 0; x < detW; ++x) total += (x ^ y) & 0xFF;
    EXPECT_EQ(last, total);
    const MLong g = fpaf_afIntegralGuardBytes(ctx.sqSumImage->rowBytes, ctx.sqSumImage->depth);
    for (MLong i = 1; i <= g; ++i) ASSERT_EQ(ctx.sqSumImage->data[-i], 0);
    fpaf_afDestroyMemManager(&arena);
  }
}

TEST(ContextImages, RefusesShortArenasAndBadSizes) {
  FaceImageInfo info{320, 240, 1, 1280};
  const MDWord budget = FaceContextArenaBytes(80, 60, MFalse);
  // Eight bytes below the exact budget is enough to make the creation fail.
  afMemManager *arena = fpaf_afCreateMemManager((MLong)budget - 8, MNull);
  FaceEngineContext ctx{};
  EXPECT_EQ(FaceContextCreateImages(&ctx, arena, &info, 4, 80, 60, MFalse), QM_ERR_NO_MEMORY);
  EXPECT_EQ(arena->used, 0);  // nothing taken, nothing from the heap
  // The arena is still too short for 80x60, yet the answer is a bad argument and not a lack of
  // memory, so the arguments are checked first.
  EXPECT_EQ(FaceContextCreateImages(&ctx, arena, &info, 3, 80, 60, MFalse), QM_ERR_BAD_ARG);
  EXPECT_EQ(FaceContextCreateImages(&ctx, arena, &info, 4, 4, 60, MFalse), QM_ERR_BAD_ARG);
  EXPECT_EQ(FaceContextCreateImages(&ctx, nullptr, &info, 4, 80, 60, MFalse), QM_ERR_BAD_ARG);
  // Zero is the budget's refusal value, given for a width of 5 as well as for one of 100000, so
  // callers must test for it before creating an arena.
  EXPECT_EQ(FaceContextArenaBytes(5, 60, MFalse), 0u);
  EXPECT_EQ(FaceContextArenaBytes(100000, 60, MFalse), 0u);
  EXPECT_GT(FaceContextArenaBytes(80, 60, MTrue), budget);
  fpaf_afDestroyMemManager(&arena);
}

}  // namespace
