// MCU requests: any order, with and without the random-access index, equal
// the band decode; buffers sized as the header says are never overrun.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "support/guard_page.h"
#include "support/jpeg_decode.h"

using namespace jpegtest;

namespace {

// Checks that MCUs requested singly, in runs or out of order carry the same samples as a band
// decode of the whole image. The geometry comes from the decoder's properties plus the sampling
// factors parsed from the file's frame header, and it fixes the buffer sizes and the place where
// each MCU must land. CheckRun issues one request and compares its result. Further tests cover
// coefficient and position requests, and use guard pages to catch writes beyond the documented
// sizes.
struct Geometry {
  MLong across, down, H, V, n;
  std::vector<int> hs, vs;
};

Geometry Read(const Decoder &d) {
  Geometry g;
  g.across = d.Prop(QJL_JPGDEC_PROP_MCU_COUNT, 0);
  g.down = d.Prop(QJL_JPGDEC_PROP_MCU_COUNT, 1);
  g.H = d.Prop(QJL_JPGDEC_PROP_SAMPLING, 0);
  g.V = d.Prop(QJL_JPGDEC_PROP_SAMPLING, 1);
  g.n = d.Prop(QJL_JPGDEC_PROP_COMPONENTS);
  const std::string &b = d.bytes;
  for (size_t i = 2; i + 10 < b.size();) {
    MByte m = static_cast<MByte>(b[i + 1]);
    size_t len = static_cast<MByte>(b[i + 2]) << 8 | static_cast<MByte>(b[i + 3]);
    // Baseline, extended and progressive frame headers share one layout. After marker, length,
    // precision, height, width and component count, the three-byte component entries begin at i +
    // 10, which puts the sampling byte at i + 11. 0x21 means 2 horizontally and 1 vertically.
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
      for (MLong c = 0; c < g.n; ++c) {
        MByte hv = static_cast<MByte>(b[i + 11 + 3 * c]);
        g.hs.push_back(hv >> 4);
        g.vs.push_back(hv & 15);
      }
      break;
    }
    i += 2 + len;
  }
  return g;
}

// Decodes a run of MCUs into row-wide buffers (the plane pointer at the
// buffer's start) and checks every visible sample against the band decode.
void CheckRun(Decoder &d, const Geometry &g, const std::vector<Plane> &want, MLong x, MLong y, MLong count,
              const std::string &what) {
  std::vector<std::vector<MByte>> bufs(g.n);
  std::vector<MByte *> planes(3, nullptr);
  std::vector<MLong> pitches(3, 0);
  // The MCU rows the run touches, rounded up, plus one spare. With 7 MCUs across, x = 4 and count
  // = 5 this is 15 / 7 + 1 = 3, while the run touches 2.
  const MLong rows = (x + count + g.across - 1) / g.across + 1;
  for (MLong c = 0; c < g.n; ++c) {
    pitches[c] = g.across * 8 * g.hs[c];
    bufs[c].assign(static_cast<size_t>(pitches[c]) * rows * 8 * g.vs[c], 0xEE);
    planes[c] = bufs[c].data();
  }
  JpgMCUTarget target = {planes.data(), pitches.data()};
  JpgMCUReadParams req = {QJL_JPG_MCU_PIXELS, count, x, y, &target};
  ASSERT_EQ(qjlJpgDecoderReadMCUs(d.h, &req), 0) << what;
  // The decoder counts this field down in place. It may end below zero, so only a positive
  // remainder means that MCUs were left out.
  EXPECT_LE(req.lCount, 0) << what;
  for (MLong k = 0; k < count; ++k) {
    const MLong lin = y * g.across + x + k;
    // A run may ask for more MCUs than the image has left; those past the end have nothing to
    // compare.
    if (lin >= g.across * g.down) break;
    const MLong mx = lin % g.across, my = lin / g.across;
    // The plane pointer stands for the first MCU requested, so only the first row is shifted by x;
    // later rows start at the buffer's left edge. With 7 across and x = 4, the fourth MCU of the
    // run is column 0 of the next row and lands at relRow 1, relCol 0.
    const MLong relRow = my - y, relCol = relRow == 0 ? mx - x : mx;
    for (MLong c = 0; c < g.n; ++c) {
      const int w = 8 * g.hs[c], h = 8 * g.vs[c];
      for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
          const int px = mx * w + xx, py = my * h + yy;
          // Edge MCUs extend beyond the picture, and the band decode has no samples there to
          // compare with.
          if (px >= want[c].width || py >= want[c].height) continue;
          const MByte got = bufs[c][static_cast<size_t>(relRow * h + yy) * pitches[c] + relCol * w + xx];
          if (got != want[c].at(px, py)) {
            ADD_FAILURE() << what << ": MCU " << mx << "," << my << " component " << c << " at " << xx << ","
                          << yy << " got " << int(got) << " want " << int(want[c].at(px, py));
            // One report per run is enough; a misplaced MCU would otherwise produce hundreds.
            return;
          }
        }
    }
  }
}

const char *const kRequestFixtures[] = {"s420_101x75.jpg", "restart_101x75.jpg", "s422h_101x75.jpg",
                                        "grey_101x75.jpg", "s411_101x75.jpg", "prog_101x75.jpg",
                                        "scans_sequential_101x75.jpg", "prog_restart_101x75.jpg"};

TEST(JpegRequests, AnyOrderWithOrWithoutIndexEqualsTheBands) {
  for (const char *name : kRequestFixtures) {
    const std::string bytes = Fixture(name);
    const Image bands = DecodeBands(bytes, 1);
    ASSERT_EQ(bands.result, 0) << name;
    for (MLong interval : {0, 1, 3}) {
      // One decoder serves the whole sequence of requests, so each starts from the state the
      // previous one left behind.
      Decoder d(bytes, interval);
      ASSERT_EQ(d.created, 0) << name;
      const Geometry g = Read(d);
      const std::string what = std::string(name) + " interval " + std::to_string(interval);
      const MLong total = g.across * g.down;
      // Forward one by one, then backward, then wrapping runs, then the last alone.
      for (MLong i = 0; i < total; ++i) CheckRun(d, g, bands.planes, i % g.across, i / g.across, 1, what + " fwd");
      // Every step goes back by three MCUs, so each request lies before the point the decoder has
      // already reached.
      for (MLong i = total - 1; i >= 0; i -= 3) CheckRun(d, g, bands.planes, i % g.across, i / g.across, 1, what + " back");
      // Runs of five wrap over row ends and can pass the end of the image: with 35 MCUs the last
      // run starts at 31 and asks for one too many.
      for (MLong i = 4; i < total; i += 9) CheckRun(d, g, bands.planes, i % g.across, i / g.across, 5, what + " run");
      CheckRun(d, g, bands.planes, g.across - 1, g.down - 1, 1, what + " last");
      CheckRun(d, g, bands.planes, 3, 2, 1, what + " (3,2)");
      CheckRun(d, g, bands.planes, 0, 0, total, what + " all");
    }
  }
}

TEST(JpegRequests, CoefficientsOfOneMcuFillExactlyItsBlocks) {
  Decoder d(Fixture("s420_101x75.jpg"));
  ASSERT_EQ(d.created, 0);
  // A 4:2:0 MCU has six blocks, four of luma and two of chroma, each of 64 coefficients of 2
  // bytes, or 128 bytes.
  qmtest::GuardedBuffer buf(6 * 128);
  MByte *planes[1] = {buf.data()};
  // Coefficients go one after another through the first plane pointer, so one plane is passed and
  // its pitch is 0.
  MLong pitches[1] = {0};
  JpgMCUTarget target = {planes, pitches};
  JpgMCUReadParams req = {QJL_JPG_MCU_COEF, 1, 0, 0, &target};
  EXPECT_EQ(qjlJpgDecoderReadMCUs(d.h, &req), 0);
  EXPECT_EQ(req.lCount, -1);
}

TEST(JpegRequests, ProgressiveRefusesPositionRequests) {
  Decoder d(Fixture("prog_101x75.jpg"), 4);
  ASSERT_EQ(d.created, 0);
  // The interval of 4 asked for above is reset to 0, since a progressive file gets no index.
  EXPECT_EQ(d.params.lIndexInterval, 0);
  EXPECT_EQ(d.ByteProp(QJL_JPGDEC_PROP_PROCESS), 1);
  JpgMCUReadParams req = {QJL_JPG_MCU_POSITION, 1, 0, 0, nullptr};
  EXPECT_EQ(qjlJpgDecoderReadMCUs(d.h, &req), QJL_JPG_ERR_UNSUPPORTED);
  MByte dummy;
  EXPECT_EQ(qjlJpgDecoderGetProp(d.h, QJL_JPGDEC_PROP_BUILD_INDEX, &dummy, 0), QJL_JPG_ERR_ARG);
}

TEST(JpegRequests, PositionRequestHandsBackTheDecoder) {
  Decoder d(Fixture("s420_101x75.jpg"));
  ASSERT_EQ(d.created, 0);
  JpgMCUReadParams req = {QJL_JPG_MCU_POSITION, 4, 2, 1, nullptr};
  EXPECT_EQ(qjlJpgDecoderReadMCUs(d.h, &req), 0);
  // The request carries no target in; the decoder's own handle is written into that field.
  EXPECT_EQ(req.pTarget, d.h);
  EXPECT_EQ(req.lCount, 0);
}

// Planes sized exactly as the header says, each ending at a guard page.
TEST(JpegRequests, BandsWriteOnlyInsideTheComponentAreas) {
  for (const char *name : {"s420_101x75.jpg", "s411_101x75.jpg", "prog_17x17.jpg", "s420_4095x1.jpg",
                           "grey_101x75.jpg", "s420_7x7.jpg"})
    for (MLong scale : {1, 2, 4, 8}) {
      Decoder d(Fixture(name));
      ASSERT_EQ(d.created, 0);
      ASSERT_EQ(qjlJpgDecoderSetProp(d.h, QJL_JPGDEC_PROP_SCALE, &scale, 4), 0);
      // The sizes depend on the scale, so they are taken only after it has been set.
      std::vector<Plane> sizes = d.EmptyPlanes();
      std::vector<qmtest::GuardedBuffer *> guards;
      MByte *planes[3] = {};
      MLong pitches[3] = {};
      for (size_t c = 0; c < sizes.size(); ++c) {
        guards.push_back(new qmtest::GuardedBuffer(static_cast<size_t>(sizes[c].width) * sizes[c].height));
        planes[c] = guards.back()->data();
        // The pitch equals the width, which leaves no padding to hide an overrun of the last row.
        pitches[c] = sizes[c].width;
      }
      // More lines than the image has: the call lowers the value to the number delivered. Asking
      // again at the end succeeds with 0 lines.
      MLong lines = 100000;
      EXPECT_EQ(qjlJpgDecoderScanlines(d.h, planes, pitches, 0, &lines), 0) << name << " " << scale;
      EXPECT_EQ(lines, d.Prop(QJL_JPGDEC_PROP_SIZE, 1));
      MLong again = 10;
      EXPECT_EQ(qjlJpgDecoderScanlines(d.h, planes, pitches, 0, &again), 0);
      EXPECT_EQ(again, 0);
      for (auto *g : guards) delete g;
    }
}

}  // namespace
