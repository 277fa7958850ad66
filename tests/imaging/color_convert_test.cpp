// Colour-convert wrapper: the path chosen for a pair of ids, row processing
// on the line path, the image-converter path giving the converter's own
// bytes, the setters and the pixel descriptions.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "imaging/color_convert.h"
#include "imaging/pixel_format.h"
#include "qmpp.h"

namespace {

using Bytes = std::vector<uint8_t>;

const MRECT kNominal = {0, 0, 25600, 25600};

// Builds a handle from two bare ids. The result is null when the pair is refused; otherwise the
// caller must pass it to MCC_Release. Zero colour-space bits mean that no colour space is given,
// since the flag before them is derived from the same value.
MCCHandle *Init(MDWord d, MDWord s, const MRECT &dr = kNominal, const MRECT &sr = kNominal,
                MDWord colorSpaceBits = 0) {
  MCCPixel dst, src;
  MUtilsFormat2MPixel(d, &dst);
  MUtilsFormat2MPixel(s, &src);
  // The ids are written again because MUtilsFormat2MPixel leaves dwId at 0 for an id it refuses,
  // such as 16. Without this, MCC_Init would see 0 in place of the id under test.
  dst.dwId = d;
  src.dwId = s;
  return MCC_Init(MNull, MNull, &dr, &dst, &sr, &src, colorSpaceBits != 0, colorSpaceBits);
}

}  // namespace

// (destination, source): line path, image-converter path or none.
TEST(ColorConvert, PathChoice) {
  enum Path { kLine, kImage, kNone };
  const struct {
    MDWord d, s;
    Path path;
  } cases[] = {
      {2, 25, kLine},   // palette index 8 to B, G, R
      {15, 2, kImage},  // B, G, R to planar 4:2:0
      {29, 29, kLine},  // grey copy
      {2, 2, kImage},   // equal ids other than 29
      {29, 2, kLine},   {18, 1, kLine},
      {29, 26, kNone},  // both line-capable, no line converter
      {5, 8, kImage},   // YUYV to 5-6-5
      {8, 16, kNone},   // no colour ID for 16: the converter refuses
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.d << " <- " << c.s);
    MCCHandle *h = Init(c.d, c.s);
    if (c.path == kNone) {
      EXPECT_EQ(h, nullptr);
      continue;
    }
    ASSERT_NE(h, nullptr);
    // The two paths exclude each other: a handle holds either a line converter or an image
    // converter, and bLineMode must agree with the one present.
    EXPECT_EQ(h->bLineMode, c.path == kLine ? 1u : 0u);
    EXPECT_EQ(h->pLine != nullptr, c.path == kLine);
    EXPECT_EQ(h->hConverter != nullptr, c.path == kImage);
    if (c.path == kLine) {
      // The key packs the source id above the destination id, so 2 <- 25 gives 25 << 16 | 2 =
      // 0x190002.
      EXPECT_EQ(h->pLine->key, c.s << 16 | c.d);
      EXPECT_EQ(MCC_SetPalette(h, nullptr, nullptr), 0);
      EXPECT_EQ(MCC_Align(h, nullptr, nullptr), 3);
      // Only the low byte of the colour is kept: 0x1FF is accepted and stored as 0xFF.
      EXPECT_EQ(MCC_SetTransColor(h, 0x1FF), 0);
      EXPECT_EQ(h->pLine->transColor, 0xFF);
    } else {
      // These setters belong to the line path, so here they answer 3, while the icon call answers
      // 2 even though every pointer is null.
      EXPECT_EQ(MCC_SetPalette(h, nullptr, nullptr), 3);
      EXPECT_EQ(MCC_SetFillMode(h, 1), 3);
      EXPECT_EQ(MCC_SetbTransColorGif(h, 1), 3);
      EXPECT_EQ(MCC_Process_ICO(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 2);
    }
    MCC_Release(h);
  }
  MCC_Release(nullptr);
  EXPECT_EQ(MCC_SetFillMode(nullptr, 1), 3);
  EXPECT_EQ(MCC_Align(nullptr, nullptr, nullptr), 2);
}

TEST(ColorConvert, LineRowsStepByPitch) {
  MCCHandle *h = Init(2, 25);
  ASSERT_NE(h, nullptr);
  Bytes pal(1024, 0);
  // Entries are 4 bytes apart and index i holds i, 255 - i, 7, so a wrong index or a swapped
  // channel shows in the output: index 2 must give 2, 253, 7.
  for (int i = 0; i < 256; ++i) pal[4 * i] = uint8_t(i), pal[4 * i + 1] = uint8_t(255 - i), pal[4 * i + 2] = 7;
  ASSERT_EQ(MCC_SetPalette(h, pal.data(), nullptr), 0);
  // 0xEE fills the source padding. Stepping by width instead of pitch would read it as an index
  // and put 238, 17, 7 in the second row.
  const Bytes src = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};  // 2 rows of 3, pitch 4
  Bytes dst(2 * 12, 0xAA);                          // 2 rows of 9 bytes, pitch 12
  MByte *dp[3] = {dst.data(), nullptr, nullptr};
  MByte *sp[3] = {const_cast<MByte *>(src.data()), nullptr, nullptr};
  const MLong dpitch[3] = {12, 0, 0}, spitch[3] = {4, 0, 0};
  const MRECT empty = {5, 7, 8, 7};  // height 0: nothing converted
  EXPECT_EQ(MCC_Process(h, dp, &empty, dpitch, nullptr, sp, spitch), 0);
  EXPECT_EQ(dst, Bytes(24, 0xAA));
  // The rectangle gives only the size, 13 - 10 = 3 by 22 - 20 = 2; the plane pointers already
  // stand at its first pixel. Adding the offsets would run past the 24-byte buffer.
  const MRECT rect = {10, 20, 13, 22};  // left and top do not move the planes
  EXPECT_EQ(MCC_Process(h, dp, &rect, dpitch, nullptr, sp, spitch), 0);
  const Bytes want = {1, 254, 7, 2, 253, 7, 3, 252, 7, 0xAA, 0xAA, 0xAA,
                      4, 251, 7, 5, 250, 7, 6, 249, 7, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(dst, want);
  MCC_Release(h);
}

TEST(ColorConvert, IconRowsTakeTheMaskRow) {
  MCCHandle *h = Init(37, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MCC_SetbTransColorICO(h, 1), 0);
  const Bytes src = {1, 2, 3, 4, 5, 6};        // 2 rows of one R, G, B pixel
  // One mask byte per row, with the pixel's bit at the top. A set bit gives a fourth byte of 0 and
  // a clear one 255, so the second row comes out right only if the mask advances by its own pitch.
  const Bytes mask = {0x80, 0x00};             // row 0 transparent
  Bytes dst(8, 0);
  MByte *dp[3] = {dst.data(), nullptr, nullptr};
  MByte *sp[3] = {const_cast<MByte *>(src.data()), nullptr, nullptr};
  MByte *mp[3] = {const_cast<MByte *>(mask.data()), nullptr, nullptr};
  const MLong dpitch[3] = {4, 0, 0}, spitch[3] = {3, 0, 0}, mpitch[3] = {1, 0, 0};
  const MRECT rect = {0, 0, 1, 2};
  EXPECT_EQ(MCC_Process_ICO(h, dp, &rect, dpitch, nullptr, sp, spitch, mp, mpitch), 0);
  EXPECT_EQ(dst, (Bytes{3, 2, 1, 0, 6, 5, 4, 255}));
  MCC_Release(h);
}

// The image-converter path gives the bytes of the converter called directly
// with the same records (block mode 256); a colour space given to the
// wrapper replaces bits 12-13 of the YUV side.
TEST(ColorConvert, ImageConverterPathMatchesTheConverter) {
  const MLong w = 16, h = 8;
  Bytes src(size_t(w) * h * 3);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + 11);
  const MRECT area = {0, 0, w, h};
  const struct {
    MDWord d, s;
    size_t dstBytes;
    MDWord colorSpace;
  } cases[] = {{15, 2, size_t(w) * h * 3 / 2, 0}, {8, 2, size_t(w) * h * 2, 0}, {15, 2, size_t(w) * h * 3 / 2, 0x2000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.d);
    MCCHandle *mcc = Init(c.d, c.s, area, area, c.colorSpace);
    ASSERT_NE(mcc, nullptr);
    ASSERT_EQ(mcc->bLineMode, 0u);
    MPPHandle **address = nullptr;
    ASSERT_EQ(MdPPWrapperGetPPAddress(mcc->pWrapper, &address), 0);
    EXPECT_EQ(*address, mcc->hConverter);

    // The expected code is built by hand: the destination is the YUV side in each case, so its
    // bits 12-13 are cleared before the given colour space goes in.
    MDWord code = MdUtilsOldColorID2New(c.d);
    if (c.colorSpace != 0) code = (code & ~0x3000u) | c.colorSpace;
    MPPImageInfo di = {code, w, h, nullptr};
    MPPImageInfo si = {MdUtilsOldColorID2New(c.s), w, h, nullptr};
    MPPParam param = {};
    param.lBlockMode = 256;
    MPPHandle *direct = nullptr;
    ASSERT_EQ(MPPCreate(&di, &si, &param, &direct), 0);

    Bytes ours(c.dstBytes, 0), theirs(c.dstBytes, 0);
    const bool planar = c.d == 15;
    const MLong dpitch[3] = {planar ? w : 2 * w, w / 2, w / 2};
    const MLong spitch[3] = {3 * w, 0, 0};
    MByte *sp[3] = {src.data(), nullptr, nullptr};
    for (Bytes *out : {&ours, &theirs}) {
      // Planar output is one block: 16 x 8 = 128 luma bytes, then two chroma planes of 32 bytes at
      // offsets 128 and 160, 192 in all.
      MByte *dp[3] = {out->data(), planar ? out->data() + w * h : nullptr,
                      planar ? out->data() + w * h + w * h / 4 : nullptr};
      MRECT rect = area;
      const MRESULT res = out == &ours ? MCC_Process(mcc, dp, &rect, dpitch, nullptr, sp, spitch)
                                       : MPProcess(direct, dp, &rect, dpitch, sp, spitch);
      ASSERT_EQ(res, 0);
    }
    EXPECT_EQ(ours, theirs);
    // Two untouched buffers would also be equal, so this shows that something was written.
    EXPECT_NE(ours, Bytes(c.dstBytes, 0));
    // The two align calls take their rectangles in opposite orders. Each side gets its own copies,
    // so one call cannot affect the other's input.
    MRECT dr = {0, 0, 0, 0}, sr = area, dr2 = dr, sr2 = sr;
    EXPECT_EQ(MCC_Align(mcc, &sr, &dr), MPPAlign(direct, &dr2, &sr2));
    EXPECT_EQ(memcmp(&dr, &dr2, sizeof dr), 0);
    MPPDestroy(direct);
    MCC_Release(mcc);
  }
  EXPECT_EQ(MdPPWrapperGetPPAddress(nullptr, nullptr), 2);
}

TEST(ColorConvert, PixelDescriptions) {
  const struct {
    MDWord id;
    MRESULT result;
    MDWord bits, m0, m1, m2;
  } cases[] = {
      {1, 0, 24, 0xFF, 0xFF00, 0xFF0000}, {2, 0, 24, 0xFF0000, 0xFF00, 0xFF}, {5, 0, 16, 0x1F, 0x7E0, 0xF800},
      {33, 0, 16, 0xF00, 0xF0, 0xF},      {24, 0, 4, 0xFF, 0xFF, 0xFF},        {30, 0, 16, 0, 0, 0},
      {36, 0, 32, 0, 0, 0},               {18, 0, 8, 0, 0, 0},                 {19, 0, 0, 0, 0, 0},
      {7, 3, 0, 0, 0, 0},                 {16, 3, 0, 0, 0, 0},                 {38, 3, 0, 0, 0, 0},
      {0, 3, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    MCCPixel p;
    // The 0xCC fill shows that each checked field is really written, also for a refused id, where
    // they must all be 0.
    memset(&p, 0xCC, sizeof p);
    EXPECT_EQ(MUtilsFormat2MPixel(c.id, &p), c.result);
    // The result, not the bit count, tells a refused id: 19 is accepted with 0 bits, while 7 is
    // refused with 3 and its id cleared.
    EXPECT_EQ(p.dwId, c.result == 0 ? c.id : 0u);
    EXPECT_EQ(p.dwBitsPerPixel, c.bits);
    EXPECT_EQ(p.dwMask[0], c.m0);
    EXPECT_EQ(p.dwMask[1], c.m1);
    EXPECT_EQ(p.dwMask[2], c.m2);
    EXPECT_EQ(p.dwReserved[0] | p.dwReserved[1], 0u);
  }
  EXPECT_EQ(MUtilsFormat2MPixel(1, nullptr), 2);
  const struct {
    MDWord id, planes;
  } panes[] = {{15, 3}, {19, 3}, {21, 3}, {1, 1}, {17, 1}, {18, 1}, {37, 1}, {7, 0}, {16, 0}, {38, 0}, {0, 0}};
  // Ids refused above, such as 7 and 16, count 0 planes here.
  for (const auto &c : panes) EXPECT_EQ(MUtilsGetColorSpacePanes(c.id), c.planes) << c.id;
}
