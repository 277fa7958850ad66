// MCodec_DecodeData: a region at a zoom into one buffer, against the image
// load of the same picture, with the region and zoom rules.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/codec_rig.h"
#include "imaging/pixel_format.h"
#include "qmbitmap.h"
#include "qmimgfile.h"
#include "support/file_bytes.h"
#include "support/test_bitmap.h"

namespace {

using codectest::ReadStream;

// Encodes a 96 x 64 picture of slow gradients. The channels stay within 0 to 190, 0 to 189 and 105
// to 200, so no byte wraps into a hard edge.
std::string SmoothJpeg(hQMCM mgr) {
  qmtest::TestBitmap src(MPAF_RGB24_B8G8R8, 96, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      MByte *p = src.At(0, x, y, 3);
      p[0] = static_cast<MByte>(x * 2);
      p[1] = static_cast<MByte>(y * 3);
      p[2] = static_cast<MByte>(200 - x);
    }
  codectest::WriteStream out;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
  EXPECT_EQ(MdBitmapSave(mgr, out.s, FILETYPE_JPEG, &src.bm), QM_OK);
  return out.Bytes();
}

std::string Png() {
  std::vector<uint8_t> b;
  qmtest::ReadFileBytes(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/png/ct2_d8.png", &b);
  return std::string(b.begin(), b.end());
}

// Rows of the region of a bitmap loaded at the zoomed size.
std::vector<MByte> Loaded(hQMCM mgr, const std::string &bytes, MLong w, MLong h, const MRECT &r) {
  ReadStream in(bytes);
  MBITMAP bm = {};
  bm.dwPixelArrayFormat = MPAF_RGB24_B8G8R8;
  bm.lWidth = w;
  bm.lHeight = h;
  std::vector<MByte> out;
  // A failed load returns an empty vector, which cannot equal the non-empty output it is compared
  // with.
  if (MdBitmapLoad(mgr, in.s, 0, &bm) != QM_OK) return out;
  // The region is in pixels of the loaded size. Rows are packed without the bitmap's pitch
  // padding, 3 * (right - left) bytes each.
  for (MLong y = r.top; y < r.bottom; ++y)
    out.insert(out.end(), bm.pPlane[0] + y * bm.lPitch[0] + 3 * r.left, bm.pPlane[0] + y * bm.lPitch[0] + 3 * r.right);
  MdBitmapFree(&bm);
  return out;
}

// Runs one whole decode and returns its status, or that of the create if no decoder was made. The
// caller sizes out for pitch times the rows expected.
MRESULT DecodeData(hQMCM mgr, const std::string &bytes, double zoom, MRECT *region, std::vector<MByte> *out, MLong pitch) {
  ReadStream in(bytes);
  MHandle h = nullptr;
  MRESULT rc = MCodec_DecodeCreate(mgr, in.s, 0, &h);
  if (rc != QM_OK) return rc;
  MDWord bgr = MdUtilsNewColorID2Old(MPAF_RGB24_B8G8R8);
  // Set before decoding, since the callers count three bytes per pixel.
  MCodec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &bgr, 4);
  rc = MCodec_DecodeData(h, zoom, region, out->data(), pitch);
  MCodec_Destroy(h);
  return rc;
}

TEST(CodecDecodeData, JpegRegionAtAQuarterMatchesTheLoad) {
  codectest::LibraryManager lib;
  const std::string jpeg = SmoothJpeg(lib.h);
  MRECT region = {16, 8, 80, 56};  // 4..20 x 2..14 at 1/4
  std::vector<MByte> out(16 * 3 * 12, 0);
  ASSERT_EQ(DecodeData(lib.h, jpeg, 0.25, &region, &out, 16 * 3), QM_OK);
  // The region given to DecodeData is in source pixels, while the one for Loaded is already
  // divided by 4. The picture is loaded at 96 / 4 = 24 by 64 / 4 = 16, and the bytes must match
  // exactly.
  EXPECT_EQ(out, Loaded(lib.h, jpeg, 24, 16, MRECT{4, 2, 20, 14}));
}

TEST(CodecDecodeData, OtherDecodersClipTheRegion) {
  codectest::LibraryManager lib;
  const std::string png = Png();
  MDWord info[5];
  ReadStream in(png);
  ASSERT_EQ(MdGetImgFileInfo(lib.h, in.s, info), QM_OK);
  const MLong w = static_cast<MLong>(info[2]), h = static_cast<MLong>(info[3]);
  // Reaching past the image: cut at its edge; rows never longer than the picture's.
  MRECT region = {w / 2, 0, w + 40, h + 40};
  // The pitch leaves 20 spare pixels per row although the region asks for 40 beyond the edge, and
  // out has just h rows. Both cuts are therefore needed to stay inside the buffer.
  const MLong cols = w - w / 2, pitch = 3 * (cols + 20);
  std::vector<MByte> out(static_cast<size_t>(pitch) * h, 0xAB);
  ASSERT_EQ(DecodeData(lib.h, png, 1.0, &region, &out, pitch), QM_OK);
  const std::vector<MByte> want = Loaded(lib.h, png, w, h, MRECT{w / 2, 0, w, h});
  for (MLong y = 0; y < h; ++y) {
    EXPECT_TRUE(std::equal(want.begin() + y * 3 * cols, want.begin() + (y + 1) * 3 * cols, out.begin() + y * pitch)) << y;
    // The first byte after the cut row still has its fill value.
    EXPECT_EQ(out[y * pitch + 3 * cols], 0xAB) << y;
  }
}

TEST(CodecDecodeData, ZoomAndRegionRules) {
  codectest::LibraryManager lib;
  for (const std::string &bytes : {SmoothJpeg(lib.h), Png()}) {
    std::vector<MByte> out(1 << 16);
    MRECT outside = {5000, 0, 5010, 10};
    // A zoom of zero or less is a bad argument, while enlarging answers a state error. The last
    // region starts at column 5000, wholly outside the picture, so nothing is left to cut to.
    struct Case { double zoom; MRECT *region; MRESULT rc; } cases[] = {
        {0.0, nullptr, QM_ERR_BAD_ARG}, {-0.5, nullptr, QM_ERR_BAD_ARG}, {1.5, nullptr, QM_ERR_STATE},
        {1.0, &outside, QM_ERR_BAD_ARG}};
    for (const Case &c : cases) EXPECT_EQ(DecodeData(lib.h, bytes, c.zoom, c.region, &out, 1024), c.rc) << c.zoom;
  }
  EXPECT_EQ(MCodec_DecodeData(nullptr, 0.5, nullptr, nullptr, 0), QM_ERR_STATE);
}

}  // namespace
