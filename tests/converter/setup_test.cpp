// Converter set-up: format classes and masks, steps, block modes, fit and
// fill, colour tables, and the records, sizes and formats it refuses.
#include <gtest/gtest.h>
#include <string.h>

#include "converter/pp_types.h"

namespace {

// Creates converter handles from format, size and parameter records and checks what MPPCreate
// returned or stored; no pixel is converted. Handle is the helper the tests share: its constructor
// fills both image records, calls MPPCreate and keeps the return code, and its destructor gives
// the handle back. Params supplies a zeroed parameter record that a test adjusts first. The
// expected numbers are then compared with the context of the 1x1 instance or, for block mode 256,
// with the three instances themselves. A context can be read only when creation returned 0.
struct Handle {
  MPPHandle *h = nullptr;
  MRESULT rc = 0;
  Handle(MDWord dstFmt, int dw, int dh, MDWord srcFmt, int sw, int sh, const MPPParam &p,
         const void *palette = nullptr) {
    MPPImageInfo dst = {dstFmt, dw, dh, nullptr}, src = {srcFmt, sw, sh, (MVoid *)palette};
    rc = MPPCreate(&dst, &src, &p, &h);
  }
  // Runs for refused records too, where h is null, so MPPDestroy also gets null pointers here.
  ~Handle() { MPPDestroy(h); }
  // Needs an accepted record, as it dereferences h. With a single block mode the one instance sits
  // in pInst1x1 whatever its mode is; with 256 this shows the 1x1 instance alone, and the other
  // two are read through h.
  const MPPContext &ctx() const { return *h->pInst1x1->pContext; }
};

// Everything not passed stays zero: no fit mode, no colour adjustment, origins at 0 and an
// all-zero clip rectangle. The converter accepts that clip, although it refuses another empty one,
// {4, 4, 4, 8}, in RefusedRecordsAndFormats.
MPPParam Params(MLong blockMode = 1, MLong resample = 0, MLong orientation = 0) {
  MPPParam p = {};
  p.lBlockMode = blockMode;
  p.lResample = resample;
  p.dwOrientation = orientation;
  return p;
}

TEST(ConverterSetup, MasksAndClasses) {
  struct Case {
    MDWord fmt;
    MDWord cls;
    // Width in bits and lowest bit of each channel: 0x15000454 has red 5 bits wide at bit 11,
    // green 6 at bit 5 and blue 5 at bit 0, which fills 16 bits.
    MLong size[3], pos[3];  // red, green, blue
  };
  const Case cases[] = {
      {0x16000777u, 256, {8, 8, 8}, {16, 8, 0}}, {0x16001777u, 256, {8, 8, 8}, {0, 8, 16}},
      {0x15000454u, 256, {5, 6, 5}, {11, 5, 0}}, {0x15001454u, 256, {5, 6, 5}, {0, 5, 11}},
      {0x15000444u, 256, {5, 5, 5}, {10, 5, 0}}, {0x17000777u, 256, {8, 8, 8}, {16, 8, 0}},
  };
  for (const Case &c : cases) {
    Handle h(c.fmt, 8, 8, 0x50000811u, 8, 8, Params());
    ASSERT_EQ(h.rc, 0) << std::hex << c.fmt;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(h.ctx().lDstMaskSize[k], c.size[k]) << std::hex << c.fmt << " channel " << k;
      EXPECT_EQ(h.ctx().lDstMaskPos[k], c.pos[k]) << std::hex << c.fmt << " channel " << k;
    }
  }
  // dwWord runs the other way from lDstMaskPos: index 2 is red and index 0 blue. Red's 8 bits at
  // position 16 give 0xff0000.
  Handle bgr(0x16000777u, 8, 8, 0x50000811u, 8, 8, Params());
  EXPECT_EQ(bgr.ctx().DstDesc.dwWord[2], 0xff0000u);
  EXPECT_EQ(bgr.ctx().DstDesc.dwWord[1], 0xff00u);
  EXPECT_EQ(bgr.ctx().DstDesc.dwWord[0], 0xffu);

  struct ClassCase {
    MDWord fmt, cls;
    // Luma columns and rows that share one chroma sample, compared with entry 1 of lSrcDivX and
    // lSrcDivY: 0x50000811 gives 2 and 2, 0x50000830 gives 4 across and 1 down.
    MLong divX, divY;
  };
  const ClassCase classes[] = {
      {0x50000010u, 513, 2, 1}, {0x50000310u, 528, 2, 1}, {0x50000600u, 579, 1, 1},
      {0x50000811u, 1025, 2, 2}, {0x50003a11u, 769, 2, 2}, {0x50000830u, 1024, 4, 1},
      {0x50000a03u, 768, 1, 4}, {0x50000821u, 1024, 3, 2}, {0x64001000u, 640, 1, 1},
      {0x70000002u, 0x70000002u, 2, 2}, {0x70000005u, 0x70000005u, 2, 1}, {0x70000008u, 0x70000008u, 2, 1},
  };
  for (const ClassCase &c : classes) {
    Handle h(0x16000777u, 8, 8, c.fmt, 8, 8, Params());
    ASSERT_EQ(h.rc, 0) << std::hex << c.fmt;
    EXPECT_EQ(h.ctx().SrcConv.dwClass, c.cls) << std::hex << c.fmt;
    EXPECT_EQ(h.ctx().lSrcDivX[1], c.divX) << std::hex << c.fmt;
    EXPECT_EQ(h.ctx().lSrcDivY[1], c.divY) << std::hex << c.fmt;
  }
}

TEST(ConverterSetup, RefusedRecordsAndFormats) {
  struct Case {
    MDWord dst;
    int dw, dh;
    MDWord src;
    int sw, sh;
    MRESULT rc;
  };
  // A size of zero or less gives 2; a size above 32767, or a format not taken on that side, gives
  // 3. Format 0x44000000 shows both codes: 3 as a destination, 2 as a source because no palette
  // comes with it. The last row sits exactly on the limit, 32767, and is accepted.
  const Case cases[] = {
      {0x16000777u, 0, 8, 0x50000811u, 8, 8, 2},       {0x16000777u, 8, 8, 0x50000811u, 8, -1, 2},
      {0x16000777u, 32768, 8, 0x50000811u, 8, 8, 3},   {0x16000777u, 8, 8, 0x50000811u, 40000, 8, 3},
      {0x37000777u, 8, 8, 0x50000811u, 8, 8, 3},       {0x44000000u, 8, 8, 0x16000777u, 8, 8, 3},
      {0x16000777u, 8, 8, 0x42000000u, 8, 8, 3},       {0x16000777u, 8, 8, 0x65000000u, 8, 8, 3},
      {0x16000777u, 8, 8, 0x70000006u, 8, 8, 3},       {0x16000777u, 8, 8, 0x50000411u, 8, 8, 3},
      {0x15000777u, 8, 8, 0x50000811u, 8, 8, 3},       {0x16000777u, 8, 8, 0x44000000u, 8, 8, 2},
      {0x16000777u, 32767, 1, 0x16000777u, 1, 1, 0},
  };
  for (const Case &c : cases) {
    Handle h(c.dst, c.dw, c.dh, c.src, c.sw, c.sh, Params());
    EXPECT_EQ(h.rc, c.rc) << std::hex << c.dst << " " << c.src;
    if (c.rc != 0) {
      EXPECT_EQ(h.h, nullptr);
    }
  }
  // Origins and clip coordinates: negative 2, beyond 32767 3, empty clip 2.
  struct ParamCase {
    MLong srcX, dstY;
    MRECT clip;
    MRESULT rc;
  };
  // The last row is the counterpart of the refusals: a clip of 4 x 4 inside the 8 x 8 source is
  // accepted.
  const ParamCase params[] = {{-1, 0, {0, 0, 0, 0}, 2},     {0, 40000, {0, 0, 0, 0}, 3},
                              {0, 0, {0, 0, 8, 33000}, 3},  {0, 0, {-2, 0, 8, 8}, 2},
                              {0, 0, {4, 4, 4, 8}, 2},      {0, 0, {2, 2, 6, 6}, 0}};
  for (const ParamCase &c : params) {
    MPPParam p = Params();
    p.lSrcX = c.srcX;
    p.lDstY = c.dstY;
    p.rcSrcClip = c.clip;
    Handle h(0x16000777u, 8, 8, 0x50000811u, 8, 8, p);
    EXPECT_EQ(h.rc, c.rc) << c.srcX << " " << c.dstY << " " << c.clip.right;
  }
  MPPImageInfo info = {0x16000777u, 8, 8, nullptr};
  MPPParam p = Params();
  // Starts as a non-null value so that the null check below proves MPPCreate clears the output
  // even when a record is missing. The value must never be dereferenced.
  MPPHandle *h = reinterpret_cast<MPPHandle *>(1);
  EXPECT_EQ(MPPCreate(nullptr, &info, &p, &h), 2);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(MPPCreate(&info, &info, nullptr, &h), 2);
}

TEST(ConverterSetup, StepsInSixtyFourBits) {
  // 32767 to 1: a step of 32767 x 65536 and valid columns computed without overflow.
  Handle h(0x16000777u, 1, 1, 0x16000777u, 32767, 32767, Params(1, 2));
  ASSERT_EQ(h.rc, 0);
  // One source pixel is 65536, so this step is 2147418112, only 65535 below the largest signed
  // 32-bit value. The step itself fits, but twice the step does not, so positions derived from it
  // need wider arithmetic.
  EXPECT_EQ(h.ctx().lStepX, 32767 * 65536);
  EXPECT_EQ(h.ctx().rcDstValid.left, 0);
  // The valid range ends at 2 for a destination one column wide, so it is not cut to the
  // destination's width.
  EXPECT_EQ(h.ctx().rcDstValid.right, 2);
  Handle up(0x16000777u, 32767, 32767, 0x16000777u, 1, 1, Params(1, 2));
  ASSERT_EQ(up.rc, 0);
  EXPECT_EQ(up.ctx().lStepX, 2);  // 65536 / 32767, truncated
  EXPECT_TRUE(up.ctx().bUpX);
}

TEST(ConverterSetup, BlockModes) {
  struct Case {
    MDWord dst, src;
    int sw, sh;  // destination 8x8
    MLong requested, resample, orientation;
    // The mode the context ends with: 1 is single pixels, 2 is 2x2 blocks, 3 is 4x4 blocks and 4
    // the 4:2:0 bilinear variant. It can differ from the request, so read lBlockMode instead of
    // assuming the requested mode.
    MLong mode;
    MBool i420Bilinear;
  };
  const Case cases[] = {
      {0x15000454u, 0x50000811u, 8, 8, 3, 2, 0, 3, 0},      // 1:1: never bilinear
      {0x50000811u, 0x50000811u, 16, 16, 4, 2, 0, 4, 1},    // 2:1 down keeps the 4:2:0 variant
      {0x50000811u, 0x50000811u, 8, 8, 4, 2, 0, 3, 0},      // at 1:1 it ends as 3
      {0x50000811u, 0x50000811u, 16, 16, 4, 2, 6, 2, 0},    // turned 180: 3, then 2 under bilinear
      {0x16000777u, 0x50000010u, 16, 16, 3, 2, 0, 2, 0},    // packed side at 2:1
      {0x50000010u, 0x50000811u, 16, 16, 3, 2, 3, 3, 0},    // 513 from 1025 turned 90
      {0x16000777u, 0x50000830u, 8, 8, 3, 0, 0, 1, 0},      // class 1024: single pixels
      {0x16000777u, 0x44000000u, 8, 8, 3, 0, 0, 1, 0},      // palette source
      {0x16000777u, 0x50000811u, 8, 8, 7, 0, 0, 1, 0},      // unknown mode
  };
  for (const Case &c : cases) {
    // The palette row needs a non-null palette, since the same source without one is refused with
    // 2. The text only stands in for colour bytes; no colour is checked.
    Handle h(c.dst, 8, 8, c.src, c.sw, c.sh, Params(c.requested, c.resample, c.orientation),
             c.src == 0x44000000u ? "palette-palette-palette-palette-palette-palette-palette" : nullptr);
    ASSERT_EQ(h.rc, 0) << std::hex << c.dst << " " << c.src;
    EXPECT_EQ(h.ctx().lBlockMode, c.mode) << std::hex << c.dst << " " << c.src << " mode " << c.requested;
    EXPECT_EQ(h.ctx().bI420Bilinear4x4, c.i420Bilinear);
  }
  // Bilinear sampling is requested, but equal sizes make the context drop it. The 16-bit target
  // also has a smaller table than the 24-bit one: 3552 bytes against the 4352 in
  // YuvToRgbTableLevels.
  Handle unit(0x15000454u, 8, 8, 0x50000811u, 8, 8, Params(3, 2));
  EXPECT_EQ(unit.ctx().dwConvKind, 1u);
  EXPECT_TRUE(unit.ctx().bUnitScale);
  EXPECT_FALSE(unit.ctx().bBilinear);
  EXPECT_EQ(unit.ctx().dwTableSize, 3552u);
  EXPECT_FALSE(unit.ctx().bClip8);

  Handle split(0x16000777u, 8, 8, 0x50000811u, 8, 8, Params(256));
  ASSERT_EQ(split.rc, 0);
  EXPECT_EQ(split.h->dwMode, 256u);
  ASSERT_NE(split.h->pInst2x2, nullptr);
  ASSERT_NE(split.h->pInst4x4, nullptr);
  EXPECT_EQ(split.h->pInst2x2->pContext->lBlockMode, 2);
  EXPECT_EQ(split.h->pInst4x4->pContext->lBlockMode, 3);
  // A fixed mode builds one instance, and it is stored as pInst1x1 even though it works in 4x4
  // blocks.
  Handle single(0x16000777u, 8, 8, 0x50000811u, 8, 8, Params(3));
  EXPECT_EQ(single.h->pInst2x2, nullptr);
  EXPECT_EQ(single.h->pInst4x4, nullptr);
  EXPECT_EQ(single.ctx().lBlockMode, 3);
}

TEST(ConverterSetup, FitAndFill) {
  MPPParam p = Params(3);
  p.dwFitMode = 1;
  Handle fit(0x50000811u, 300, 300, 0x50000811u, 400, 300, p);
  ASSERT_EQ(fit.rc, 0);
  // 400 / 300 x 65536 truncates to 87381. The wider axis sets the step for both axes, which keeps
  // the proportions.
  const MLong step = (MLong)(400.0 / 300.0 * 65536.0);
  EXPECT_EQ(fit.ctx().lStepX, step);
  EXPECT_EQ(fit.ctx().lStepY, step);
  // At this step 300 source rows fill 225 of the 300 destination rows, leaving 37.5 above and
  // below. The margin goes up to a multiple of 4, 40, and the height is what remains: 300 - 2 x 40
  // = 220.
  EXPECT_EQ(fit.h->pInst1x1->lDstY, 40);
  EXPECT_EQ(fit.h->pInst1x1->lDstHeight, 220);
  EXPECT_EQ(fit.h->pInst1x1->lDstWidth, 300);

  // Mode 256: all three instances take the 4x4 instance's geometry.
  p.lBlockMode = 256;
  Handle split(0x50000811u, 300, 300, 0x50000811u, 400, 300, p);
  ASSERT_EQ(split.rc, 0);
  for (const MPPInstance *in : {split.h->pInst1x1, split.h->pInst2x2, split.h->pInst4x4}) {
    EXPECT_EQ(in->lDstY, 40);
    EXPECT_EQ(in->lDstHeight, 220);
  }
  p.lResample = 2;  // the 4x4 instance ends as mode 2: margins rounded to even
  Handle bil(0x50000811u, 300, 300, 0x50000811u, 400, 300, p);
  ASSERT_EQ(bil.rc, 0);
  for (const MPPInstance *in : {bil.h->pInst1x1, bil.h->pInst2x2, bil.h->pInst4x4}) {
    // The same 37.5 goes up to the next even number here, 38, and 300 - 2 x 38 = 224.
    EXPECT_EQ(in->lDstY, 38);
    EXPECT_EQ(in->lDstHeight, 224);
  }

  // Fill: 400x300 into 300x300 crops the source width to 300 (margin 50, down to a multiple of 4: 48).
  MPPParam f = Params(3);
  f.dwFitMode = 2;
  Handle fill(0x50000811u, 300, 300, 0x50000811u, 400, 300, f);
  ASSERT_EQ(fill.rc, 0);
  EXPECT_EQ(fill.h->pInst1x1->lSrcX, 48);
  // The width is 400 - 2 x 48 = 304, yet the step below stays 0x10000: it follows the uncut ratio,
  // not 304 / 300.
  EXPECT_EQ(fill.h->pInst1x1->lSrcWidth, 304);
  EXPECT_EQ(fill.ctx().lStepX, 0x10000);
  EXPECT_EQ(fill.ctx().lStepY, 0x10000);
}

// Red, green and blue clamp indexes of one YUV sample from the YUV-to-RGB table.
void Indexes(const MPPContext &c, int y, int u, int v, MLong out[3]) {
  const MDWord *T = c.pTable;
  MDWord Y = T[c.lYIndex + y], Cb = T[c.lCbIndex + u], Cr = T[c.lCrIndex + v];
  // The sums wrap as unsigned words, and the cast to signed comes before the shift. Red and blue
  // use the upper bits of the Cr and Cb entries; green's share sits in their lower 16 bits, so
  // shifting the chroma sum left by 16 lifts it into place and drops the red and blue parts.
  out[0] = (MLong)(Y + Cr) >> 20;
  out[1] = (MLong)(Y + ((Cb + Cr) << 16)) >> 20;
  out[2] = (MLong)(Y + Cb) >> 20;
}

TEST(ConverterSetup, YuvToRgbTableLevels) {
  Handle h(0x16000777u, 8, 8, 0x50000811u, 8, 8, Params());
  ASSERT_EQ(h.ctx().dwConvKind, 1u);
  ASSERT_EQ(h.ctx().dwTableSize, 4352u);
  struct Case {
    int y, u, v;
    MLong r, g, b;
  };
  // Index 512 stands for level 0. White lands at 768, one past level 255, and the red sample has
  // green and blue at 511, one below 0, so the indexes do leave the 0 to 255 range and rely on the
  // clamp bytes.
  const Case cases[] = {{16, 128, 128, 512, 512, 512}, {235, 128, 128, 768, 768, 768}, {81, 90, 240, 768, 511, 511}};
  for (const Case &c : cases) {
    MLong idx[3];
    Indexes(h.ctx(), c.y, c.u, c.v, idx);
    EXPECT_EQ(idx[0], c.r) << c.y << "," << c.u << "," << c.v;
    EXPECT_EQ(idx[1], c.g) << c.y << "," << c.u << "," << c.v;
    EXPECT_EQ(idx[2], c.b) << c.y << "," << c.u << "," << c.v;
  }
  // The table opens with 1280 clamp bytes, read here as bytes, while Indexes reads the same memory
  // as words. Three sets of 256 four-byte entries bring it to 1280 + 3072 = 4352.
  const MByte *clamp = (const MByte *)h.ctx().pTable;
  EXPECT_EQ(clamp[0], 0);
  EXPECT_EQ(clamp[511], 0);
  EXPECT_EQ(clamp[512 + 200], 200);
  EXPECT_EQ(clamp[1279], 255);
}

TEST(ConverterSetup, GreySourceTakesOnlyBrightness) {
  MPPParam p = Params();
  p.lContrast = 100;
  p.lSaturation = -100;
  Handle grey(0x16000777u, 8, 8, 0x64000000u, 8, 8, p);
  Handle plain(0x16000777u, 8, 8, 0x64000000u, 8, 8, Params());
  ASSERT_EQ(grey.rc, 0);
  EXPECT_EQ(memcmp(grey.ctx().pTable, plain.ctx().pTable, 4352), 0);
  // Contrast and saturation are still set in p, so a difference of brightness alone also shows
  // that they stay ignored when the table is adjusted.
  p.lBrightness = 20;
  Handle bright(0x16000777u, 8, 8, 0x64000000u, 8, 8, p);
  MLong a[3], b[3];
  Indexes(plain.ctx(), 100, 128, 128, a);
  Indexes(bright.ctx(), 100, 128, 128, b);
  EXPECT_NEAR(b[0] - a[0], 23, 1);  // 20 levels of luma x 1.164
}

TEST(ConverterSetup, LevelTableBuiltButKindsCopy) {
  Handle same(0x50000811u, 8, 8, 0x50000811u, 8, 8, Params());
  EXPECT_FALSE(same.ctx().bLevelTable);
  // Equal formats with no adjustment leave pTable null, so Indexes cannot be used on such a
  // context.
  EXPECT_EQ(same.ctx().pTable, nullptr);
  Handle range(0x50001811u, 8, 8, 0x50000811u, 8, 8, Params());
  EXPECT_TRUE(range.ctx().bLevelTable);
  EXPECT_EQ(range.ctx().dwTableSize, 512u);
  Handle rgb(0x50000811u, 8, 8, 0x16000777u, 8, 8, Params());
  EXPECT_EQ(rgb.ctx().dwConvKind, 3u);
  EXPECT_EQ(rgb.ctx().dwTableSize, 8192u);
}

}  // namespace
