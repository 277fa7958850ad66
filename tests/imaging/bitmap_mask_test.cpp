// The two-key mask: the key channel, the grading between the keys and the
// saturation beyond them, exact key pixels, and the refusals.
#include <gtest/gtest.h>

#include <string.h>

#include "imaging/bitmap_transform.h"

namespace {

struct Pair {
  MBITMAP picture = {}, mask = {};
  Pair(MLong w, MLong h, MDWord pictureFormat = 0x16000777u, MDWord maskFormat = 0x64000000u) {
    picture.dwPixelArrayFormat = pictureFormat;
    picture.lWidth = w;
    picture.lHeight = h;
    mask.dwPixelArrayFormat = maskFormat;
    mask.lWidth = w;
    mask.lHeight = h;
    // Formats the allocator refuses keep null planes (the checks come first).
    MdBitmapAlloc(&picture);
    MdBitmapAlloc(&mask);
  }
  ~Pair() {
    MdBitmapFree(&picture);
    MdBitmapFree(&mask);
  }
  MByte *Pixel(int x, int y) { return picture.pPlane[0] + y * picture.lPitch[0] + 3 * x; }
  MByte Mask(int x, int y) const { return mask.pPlane[0][y * mask.lPitch[0] + x]; }
};

// The mask value by the rule with its division, for comparison.
MByte Graded(int p, int a, int b) {
  const int t = (p - b) * 255 / (a - b);
  return static_cast<MByte>(t < 0 ? 255 : t > 255 ? 0 : 255 - t);
}

TEST(BitmapMask, GradesAlongTheKeyChannel) {
  struct Case {
    MDWord a, b;
    int key;  // pixel byte compared (0 blue, 1 green, 2 red)
  };
  const Case cases[] = {{0x0000FFu, 0x00FF00u, 1}, {0x200000u, 0xC00000u, 0}, {0x00000Au, 0x0000F0u, 2},
                        {0x7F3040u, 0x7F3010u, 2}, {0xFF8000u, 0x008000u, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b);
    // Row 0: every level of the key channel (other bytes 0x33); row 1: the keys.
    Pair pr(256, 2);
    for (int x = 0; x < 256; ++x) {
      MByte *p = pr.Pixel(x, 0);
      p[0] = p[1] = p[2] = 0x33;
      p[c.key] = static_cast<MByte>(x);
    }
    for (int i = 0; i < 3; ++i) {
      pr.Pixel(0, 1)[i] = static_cast<MByte>(c.a >> (16 - 8 * i));
      pr.Pixel(1, 1)[i] = static_cast<MByte>(c.b >> (16 - 8 * i));
    }
    ASSERT_EQ(MdGetMaskBuffer(&pr.picture, c.a, c.b, &pr.mask), QM_OK);
    const int a = (c.a >> (16 - 8 * c.key)) & 0xFF, b = (c.b >> (16 - 8 * c.key)) & 0xFF;
    for (int x = 0; x < 256; ++x) EXPECT_EQ(pr.Mask(x, 0), Graded(x, a, b)) << "level " << x;
    EXPECT_EQ(pr.Mask(0, 1), 0);
    EXPECT_EQ(pr.Mask(1, 1), 255);
  }
  // The worked value: keys red and green, green byte 128 gives 128.
  Pair pr(1, 1);
  pr.Pixel(0, 0)[1] = 128;
  ASSERT_EQ(MdGetMaskBuffer(&pr.picture, 0x0000FFu, 0x00FF00u, &pr.mask), QM_OK);
  EXPECT_EQ(pr.Mask(0, 0), 128);
}

TEST(BitmapMask, Refusals) {
  Pair ok(4, 3), wrongPicture(4, 3, 0x16001777u), wrongMask(4, 3, 0x16000777u, 0x64001000u);
  Pair narrow(3, 3);
  EXPECT_EQ(MdGetMaskBuffer(nullptr, 1, 2, &ok.mask), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdGetMaskBuffer(&ok.picture, 1, 2, nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdGetMaskBuffer(&ok.picture, 0x123456u, 0x123456u, &ok.mask), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdGetMaskBuffer(&wrongPicture.picture, 1, 2, &wrongPicture.mask), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(MdGetMaskBuffer(&wrongMask.picture, 1, 2, &wrongMask.mask), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(MdGetMaskBuffer(&ok.picture, 1, 2, &narrow.mask), QM_ERR_BAD_ARG);
}

}  // namespace
