// The encoder's thumbnail: at every scale and in every layout that has a
// thumbnail arrangement, coded over several bands, it is within 1 of our
// decoder's scaled output of the file made.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qjljpeg.h"
#include "support/jpeg_decode.h"
#include "support/jpeg_enc_rig.h"

using namespace jpegrig;

namespace {

// The byte of component k at thumbnail sample (x, y) in the layout's
// arrangement (as its input: packed positions, alternate-line chroma).
uint8_t ThumbSample(int layout, int mode, const LayoutPlanes &t, int k, int x, int y, int dup) {
  const MLong p0 = t.pitches[0];
  if (layout <= 4) return t.planes[k][y * t.pitches[k] + x];
  // Packed 4:2:2: four bytes carry two luma samples and one chroma pair. The tables are indexed by
  // layout - 7, so layouts 5 and 6 must not be passed in. Luma x = 5 in layout 8 is at byte 2 * 4
  // + 3 = 11.
  if (layout <= 10) {
    static const int yoff[4][2] = {{0, 2}, {1, 3}, {0, 2}, {1, 3}};
    static const int coff[4][2] = {{1, 3}, {0, 2}, {3, 1}, {2, 0}};
    if (k == 0) return t.planes[0][y * p0 + (x / 2) * 4 + yoff[layout - 7][x & 1]];
    const int line = mode == 0 ? 2 * y + dup : y;
    return t.planes[0][line * p0 + x * 4 + coff[layout - 7][k - 1]];
  }
  // Two bytes per pixel, one luma and one chroma, with Cb and Cr on alternate lines. Chroma
  // therefore has full width and half height. Layouts 13 and 14 put the chroma byte first.
  if (layout <= 14) {
    const int yo = layout >= 13 ? 1 : 0, co = 1 - yo;
    if (k == 0) return t.planes[0][y * p0 + 2 * x + yo];
    const bool cbFirst = layout == 11 || layout == 13;
    // 0 selects the even line and 1 the odd one: with cbFirst, Cb (k = 1) gives 0 and Cr gives 1;
    // otherwise they swap.
    const int odd = (k == 1) != cbFirst;
    return t.planes[0][(2 * y + odd) * p0 + 2 * x + co];
  }
  return t.planes[0][y * p0 + 3 * x + k];  // 15
}

struct Case {
  int layout, mode;
};

TEST(JpegEncThumb, MatchesTheDecodersScaledOutput) {
  // Neither side is a multiple of 16 or 8, so the partial MCUs at the right and bottom edges are
  // exercised too.
  const int w = 52, h = 44;
  const Planes444 pic = ToYCbCr(Picture(w, h, 21), w, h);
  const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {7, 1}, {8, 0},
                        {9, 1}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}};
  for (const Case &c : cases)
    for (int scale : {1, 2, 4, 8}) {
      const std::string what = "layout " + std::to_string(c.layout) + " mode " + std::to_string(c.mode) +
                               " scale 1/" + std::to_string(scale);
      const LayoutPlanes in = MakeLayout(pic, c.layout, c.mode);
      Sink sink;
      JpgEncCreateParams p = SinkParams(&sink, w, h, c.layout, c.mode);
      QJLJPGENC enc = nullptr;
      ASSERT_EQ(qjlJpgEncoderCreate(&enc, &p), 0);
      MLong q = 80, s = scale;
      ASSERT_EQ(qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_QUALITY, &q, 4), 0);
      ASSERT_EQ(qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_THUMB_SCALE, &s, 4), 0);
      MLong size[2] = {0, 0};
      // The buffer is sized from what the encoder reports, so the scale has to be set before this
      // query.
      ASSERT_EQ(qjlJpgEncoderGetProp(enc, QJL_JPGENC_PROP_THUMB_SIZE, size, 8), 0);
      // A thumbnail buffer of that size in the layout's arrangement.
      Planes444 blank;
      blank.width = size[0];
      blank.height = size[1];
      blank.y.assign(size[0] * size[1], 0);
      // Chroma starts at full resolution; MakeLayout brings it to the arrangement's own size.
      blank.cb = blank.cr = blank.y;
      LayoutPlanes thumb = MakeLayout(blank, c.layout, c.mode);
      JpgMCUTarget target = {thumb.planes.data(), thumb.pitches.data()};
      // The target points into thumb's storage, which must stay alive and must not be reallocated
      // until the last band is coded.
      ASSERT_EQ(qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_THUMB_BUFFER, &target, sizeof(target)), 0) << what;
      // MCU height in lines: 16 where chroma has half the rows, otherwise 8.
      const int mh = (c.layout == 1 || c.layout == 3 || (c.layout >= 11 && c.layout <= 14) ||
                      (c.layout >= 7 && c.layout <= 10 && c.mode == 0))
                         ? 16
                         : 8;
      std::vector<MByte *> planes = in.planes;
      // Padded to three entries, so layouts with fewer planes still hand over full arrays, with
      // null and 0 in the unused places.
      planes.resize(3, nullptr);
      std::vector<MLong> pitches = in.pitches;
      pitches.resize(3, 0);
      // Bands are two MCU rows high and the last one is shorter: 44 lines go as 32 + 12 with
      // 16-line MCUs, or 16 + 16 + 12 with 8-line ones.
      for (MLong start = 0; start < h; start += 2 * mh) {
        MLong lines = std::min<MLong>(2 * mh, h - start);
        ASSERT_EQ(qjlJpgEncoderScanlines(enc, planes.data(), pitches.data(), &start, &lines), 0) << what;
      }
      ASSERT_EQ(qjlJpgEncoderDestroy(enc), 0);

      const jpegtest::Image ref = jpegtest::DecodeBands(std::string(sink.data.begin(), sink.data.end()), scale);
      ASSERT_EQ(ref.result, 0) << what;
      int worst = 0;
      for (size_t k = 0; k < ref.planes.size(); ++k) {
        const jpegtest::Plane &pl = ref.planes[k];
        for (int y = 0; y < pl.height; ++y)
          for (int x = 0; x < pl.width; ++x)
            for (int dup = 0; dup < 2; ++dup)
              worst = std::max(worst, abs(ThumbSample(c.layout, c.mode, thumb, static_cast<int>(k), x, y, dup) -
                                          pl.at(x, y)));
      }
      EXPECT_LE(worst, 1) << what;
    }
}

// A scale without a buffer codes no thumbnail; a buffer while the scale is
// off is ignored; layouts without an arrangement refuse a buffer.
TEST(JpegEncThumb, ScaleAndBufferTogetherOnly) {
  Sink sink;
  // Layout 21 stands for the layouts without a thumbnail arrangement.
  JpgEncCreateParams p = SinkParams(&sink, 16, 16, 21);
  QJLJPGENC enc = nullptr;
  ASSERT_EQ(qjlJpgEncoderCreate(&enc, &p), 0);
  MByte buf[3][256];
  MByte *planes[3] = {buf[0], buf[1], buf[2]};
  MLong pitches[3] = {16, 16, 16};
  JpgMCUTarget target = {planes, pitches};
  EXPECT_EQ(qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_THUMB_BUFFER, &target, sizeof(target)), 0);  // scale off
  // -1 cannot be a real size, so it shows whether the query wrote anything.
  MLong size[2] = {-1, -1};
  EXPECT_EQ(qjlJpgEncoderGetProp(enc, QJL_JPGENC_PROP_THUMB_SIZE, size, 8), 0);
  EXPECT_EQ(size[0], -1);  // nothing written while off
  MLong s = 2;
  ASSERT_EQ(qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_THUMB_SCALE, &s, 4), 0);
  // The same call succeeded above; with the scale on, the buffer is examined and refused.
  EXPECT_EQ(qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_THUMB_BUFFER, &target, sizeof(target)), 0x8008);
  EXPECT_EQ(qjlJpgEncoderGetProp(enc, QJL_JPGENC_PROP_THUMB_SIZE, size, 8), 0);
  // 16 / 2 = 8: the size is still reported after the buffer has been refused.
  EXPECT_EQ(size[0], 8);
  EXPECT_EQ(size[1], 8);
  qjlJpgEncoderDestroy(enc);
}

}  // namespace
