// The training windows are the scans' windows: the smile grid lists per
// slot what the still scan lists, the eye grid what the eye search's full
// passes and second looks can reach; a window's label follows the band's
// class and its IoU with the object box; band files read back as written.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tools/cascade_trainer/blob_bands.h"

namespace {

using namespace trainer;

TEST(BlobBands, GridsAreTheScansWindows) {
  std::map<int, int> smile, eye;
  for (const GridWindow &w : SmileGridWindows()) {
    ++smile[w.slot];
    EXPECT_LE(w.x + w.w, 72);
    EXPECT_LE(w.y + w.h, 57);
  }
  const std::map<int, int> smileListed = {{0, 170}, {1, 272}, {2, 182}, {3, 90}, {4, 35}};
  EXPECT_EQ(smile, smileListed);
  for (const GridWindow &w : EyeGridWindows()) {
    ++eye[w.slot];
    EXPECT_LE(w.x + w.w, 72);
    EXPECT_LE(w.y + w.h, 65);
  }
  // Full passes 6 x 11, 15 x 19, 18 x 21; each second look on the same origins.
  const std::map<int, int> eyeListed = {{4, 66}, {5, 66}, {2, 285}, {3, 285}, {1, 378}, {0, 378}};
  EXPECT_EQ(eye, eyeListed);
}

TEST(BlobBands, WindowLabelsFollowClassAndOverlap) {
  const GridWindow onBox = {2, 10, 10, 40, 28}, beside = {2, 30, 20, 40, 28};
  BandRecord band;
  band.box = {10, 10, 40, 28};
  struct Case {
    uint8_t cls;
    int onBox;
  } cases[] = {{kPositiveClass, 1}, {kNegativeClass, -1}, {kUnknownClass, 0}};
  for (const Case &c : cases) {
    band.cls = c.cls;
    EXPECT_EQ(WindowLabel(band, onBox), c.onBox) << (int)c.cls;
    EXPECT_EQ(WindowLabel(band, beside), -1) << (int)c.cls;
  }
  EXPECT_NEAR(WindowIou(beside, band.box), 360.0 / 1880.0, 1e-9);
}

TEST(BlobBands, FileRoundTripAndTruncation) {
  BandFile f;
  f.height = 57;
  for (int i = 0; i < 3; ++i) {
    BandRecord b;
    b.set = (uint8_t)i, b.cls = (uint8_t)(i % 3), b.split = (uint8_t)(2 - i), b.side = (uint8_t)(i & 1);
    b.index = 1000u * i + 7;
    b.box = {1.5f * i, 2.25f, 30.0f, 21.0f};
    b.pixels.assign(72 * 57, (uint8_t)(40 * i));
    b.pixels[5] = 200;
    f.bands.push_back(b);
  }
  const std::string path = testing::TempDir() + "/bands.bin";
  ASSERT_TRUE(WriteBandFile(path, f));
  BandFile g;
  ASSERT_TRUE(ReadBandFile(path, &g));
  ASSERT_EQ(g.bands.size(), 3u);
  EXPECT_EQ(g.height, 57);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g.bands[i].index, f.bands[i].index);
    EXPECT_EQ(g.bands[i].split, f.bands[i].split);
    EXPECT_EQ(g.bands[i].box.x, f.bands[i].box.x);
    EXPECT_EQ(g.bands[i].pixels, f.bands[i].pixels);
  }
  // A file cut short is refused.
  FILE *in = fopen(path.c_str(), "rb");
  std::vector<char> bytes(100000);
  const size_t n = fread(bytes.data(), 1, bytes.size(), in);
  fclose(in);
  FILE *out = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, n - 10, out);
  fclose(out);
  EXPECT_FALSE(ReadBandFile(path, &g));
  remove(path.c_str());
}

}  // namespace
