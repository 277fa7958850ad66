// The JPEG decoder component: its region and scale arithmetic, the result
// mapping, the property table, and decodes of the JPEG fixtures whose
// regions and scales match the whole decode and the bare decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "codec_rig.h"
#include "imaging/jpeg_dec_geometry.h"
#include "imaging/jpeg_result.h"
#include "qjljpeg.h"
#include "support/jpeg_decode.h"

namespace {

using codectest::Component;
using codectest::ReadStream;

TEST(JpegDecComponent, ResultMapping) {
  // The second field is the direction. It matters for 0x8010, which becomes 0x1006 when decoding
  // and 0x1007 when encoding. Small codes such as 5 and 0 pass through unchanged, and 0x8FFF falls
  // back to 1.
  struct Case { MDWord code, decoding; MRESULT want; };
  const Case cases[] = {{0x8001, 1, 2}, {0x8004, 0, 2}, {0x8002, 1, 4}, {0x8008, 1, 3}, {0x8010, 1, 0x1006},
                        {0x8010, 0, 0x1007}, {0x8020, 1, 0x1007}, {0x8FFF, 1, 1}, {5, 1, 5}, {0, 0, 0}};
  for (const Case &c : cases) EXPECT_EQ(MdUtilsConvertResult(c.code, c.decoding), c.want) << std::hex << c.code;
  EXPECT_EQ(MdUtilsDecodeConvertResult(0x8010), QM_ERR_READ);
  EXPECT_EQ(MdUtilsEncodeConvertResult(0x8010), QM_ERR_WRITE);
}

// Builds a geometry by hand from image size, MCU size and luma sampling factors, with no file
// involved. GeometryStart has to run first, because PlaneSizes works from the output size it sets.
qmcomp::JpegGeometry Geometry(MLong w, MLong h, MLong mw, MLong mh, MLong hf, MLong vf) {
  qmcomp::JpegGeometry g = {};
  g.imageW = w;
  g.imageH = h;
  g.mcuW = mw;
  g.mcuH = mh;
  g.bits = 8;
  g.hf = hf;
  g.vf = vf;
  qmcomp::GeometryStart(&g);
  qmcomp::PlaneSizes(&g);
  return g;
}

TEST(JpegDecComponent, RegionsAlignToMcusAndSizeThePlanes) {
  qmcomp::JpegGeometry g = Geometry(64, 64, 16, 16, 2, 2);
  EXPECT_EQ(g.whole, 1u);
  // The edges move outwards to whole 16-pixel MCUs: 10 goes down to 0 and 20 goes up to 32. The
  // four numbers are packed into one, so 0, 0, 32, 32 reads as 3232.
  MLong r[4] = {10, 10, 20, 20};
  // The caller stores the region it asked for before SetCropRegion, which then overwrites its
  // argument with the aligned one.
  memcpy(g.requested, r, sizeof(r));
  qmcomp::SetCropRegion(&g, r);
  EXPECT_EQ(r[0] * 1000000 + r[1] * 10000 + r[2] * 100 + r[3], 3232);
  EXPECT_EQ(g.outW * 100 + g.outH, 3232);
  EXPECT_EQ(g.whole, 0u);
  // The plane sizes do not follow the crop by themselves and have to be worked out again. With
  // factors of 2 the chroma planes are half of 32 each way.
  qmcomp::PlaneSizes(&g);
  EXPECT_EQ(g.pitch[0], 32);
  EXPECT_EQ(g.planeSize[0], 32 * 32);
  EXPECT_EQ(g.pitch[1], 16);
  EXPECT_EQ(g.planeSize[1], 16 * 16);

  // A region past the image is clipped; a region at 1/2 aligns in image pixels.
  g.scale = 2;
  // At 1/2 the region is in output pixels. The top, 10, is image row 20, which aligns to 16 and
  // comes back as 8. The bottom, 40, is row 80, which is clipped to 64 and comes back as 32. The
  // effective region keeps the image rows 16 and 64.
  MLong r2[4] = {0, 10, 40, 40};
  memcpy(g.requested, r2, sizeof(r2));
  qmcomp::SetCropRegion(&g, r2);
  EXPECT_EQ(r2[0] * 1000000 + r2[1] * 10000 + r2[2] * 100 + r2[3], 83232);
  EXPECT_EQ(g.effective[1], 16);
  EXPECT_EQ(g.effective[3], 64);

  // 101 x 75: the output size after the start is even; 51 x 38 is scale 2.
  qmcomp::JpegGeometry odd = Geometry(101, 75, 16, 16, 2, 2);
  EXPECT_EQ(odd.outW * 100 + odd.outH, 10276);
  // Sizes round up: 101 / 2 gives 51 and 75 / 2 gives 38, so 50 x 37 matches no scale of 2. At 8
  // they give 13 and 10.
  EXPECT_TRUE(qmcomp::ScaleGives(odd, 2, 51, 38));
  EXPECT_FALSE(qmcomp::ScaleGives(odd, 2, 50, 37));
  EXPECT_TRUE(qmcomp::ScaleGives(odd, 8, 13, 10));

  // 37840 x 37840 in 4:2:0: the three planes add up past 2^31 - 1.
  qmcomp::JpegGeometry huge = Geometry(37840, 37840, 16, 16, 2, 2);
  EXPECT_EQ(huge.sizesFit, 0u);
  qmcomp::JpegGeometry fits = Geometry(37824, 37824, 16, 16, 2, 2);
  EXPECT_EQ(fits.sizesFit, 1u);
}

// A component opened on a JPEG, with its region, scale and plane layout.
struct Opened {
  ReadStream in;  // outlives the component
  Component c{MDecoder_QJL2Create};
  MRESULT init = -1;
  explicit Opened(const std::string &bytes) : in(bytes) { init = c.Init(in.s); }
};

// The results start at -1, so a decode that stopped early cannot be taken for a successful one.
struct Planes {
  MLong region[4] = {}, sizes[3] = {}, pitches[3] = {};
  std::vector<uint8_t> data[3];
  MLong first = -1, count = -1;
  MRESULT result = -1;
  // Here x counts bytes within the row, so callers reading interleaved pixels pass 3 * x + c.
  // There is no range check, and after a failed Init the planes are empty.
  uint8_t at(int p, MLong x, MLong y) const { return data[p][static_cast<size_t>(y * pitches[p] + x)]; }
};

// Region (or null for the whole image) at 1/scale, decoded.
Planes Decode(const std::string &bytes, MLong scale, const MLong *region) {
  Planes out;
  Opened o(bytes);
  if (o.init != 0) {
    out.result = o.init;
    return out;
  }
  MLong req[4] = {0, 0, 0, 0}, wh[2];
  o.c.Get(2, wh, 8);
  if (region != nullptr) {
    memcpy(req, region, sizeof(req));
    EXPECT_EQ(o.c.Set(0x1006, req, 16), 0);
  } else {
    req[2] = wh[0];
    req[3] = wh[1];
  }
  // The end rounds up and the start rounds down. For columns 33 to 101 at 1/4 that is 104 / 4 - 33
  // / 4 = 26 - 8 = 18.
  MLong want[2] = {(req[2] + scale - 1) / scale - req[0] / scale, (req[3] + scale - 1) / scale - req[1] / scale};
  EXPECT_EQ(o.c.Set(0x1007, want, 8), 0);
  // Read back after both settings, because the component widens the region to whole MCUs. Callers
  // must use this region to place the samples.
  o.c.Get(0x1006, out.region, 16);
  EXPECT_EQ(o.c.Get(0x1504, out.sizes, 12), 0);
  EXPECT_EQ(o.c.Get(0x1505, out.pitches, 12), 0);
  MByte *planes[3] = {};
  for (int p = 0; p < 3; ++p) {
    out.data[p].assign(static_cast<size_t>(out.sizes[p]) + 64, 0);
    // Grey and interleaved pictures leave planes with a size of 0, and those get a null pointer.
    planes[p] = out.sizes[p] > 0 ? out.data[p].data() : nullptr;
  }
  // The count goes in as 1, yet one call delivers the whole region and sets the count to its
  // number of rows.
  out.count = 1;
  out.result = o.c.Decode(planes, out.pitches, &out.first, &out.count);
  return out;
}

// The factors hf and vf say how many luma samples share one chroma sample across and down, and
// planes is how many planes are compared.
struct FixtureCase { const char *name; int hf, vf, planes; };
const FixtureCase kFixtures[] = {
    {"s420_101x75.jpg", 2, 2, 3}, {"s422h_101x75.jpg", 2, 1, 3}, {"s422v_101x75.jpg", 1, 2, 3},
    {"s444_101x75.jpg", 1, 1, 3}, {"grey_101x75.jpg", 1, 1, 1}, {"prog_101x75.jpg", 2, 2, 3},
    {"restart_101x75.jpg", 2, 2, 3}, {"s411_101x75.jpg", 4, 1, 3}, {"s420_17x17.jpg", 2, 2, 3},
};

TEST(JpegDecComponent, WholeDecodeEqualsTheBareDecoder) {
  for (const FixtureCase &f : kFixtures) {
    const std::string bytes = jpegtest::Fixture(f.name);
    ASSERT_FALSE(bytes.empty()) << f.name;
    for (MLong s : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(f.name) + " 1/" + std::to_string(s));
      const Planes got = Decode(bytes, s, nullptr);
      ASSERT_EQ(got.result, 0);
      EXPECT_EQ(got.first, 0);
      EXPECT_EQ(got.count, got.region[3] - got.region[1]);
      const jpegtest::Image bare = jpegtest::DecodeBands(bytes, static_cast<int>(s));
      ASSERT_EQ(bare.result, 0);
      // The loops cover the sizes reported by the bare decoder, so padding in the component's rows
      // is left out of the comparison.
      for (int p = 0; p < f.planes; ++p) {
        const jpegtest::Plane &b = bare.planes[p];
        for (int y = 0; y < b.height; ++y)
          for (int x = 0; x < b.width; ++x) ASSERT_EQ(got.at(p, x, y), b.at(x, y)) << p << ":" << x << "," << y;
      }
    }
  }
}

TEST(JpegDecComponent, RegionsAreTheMatchingPartOfTheWholeDecode) {
  // The regions cover one inside the picture, the whole picture given explicitly, some that touch
  // one or two edges, and the single pixel in the last corner.
  const MLong regions[][4] = {{10, 10, 20, 20}, {0, 0, 101, 75}, {33, 17, 101, 75}, {90, 60, 101, 75},
                              {0, 40, 50, 75}, {17, 0, 64, 31}, {100, 74, 101, 75}};
  for (const FixtureCase &f : kFixtures) {
    const std::string bytes = jpegtest::Fixture(f.name);
    for (MLong s : {1, 2, 4, 8}) {
      const Planes whole = Decode(bytes, s, nullptr);
      ASSERT_EQ(whole.result, 0);
      // The samples the decoder defines (beyond them a region's whole MCUs
      // may hold more than the whole decode).
      const jpegtest::Image bare = jpegtest::DecodeBands(bytes, static_cast<int>(s));
      for (const auto &r : regions) {
        SCOPED_TRACE(std::string(f.name) + " 1/" + std::to_string(s) + " region " + std::to_string(r[0]) + "," +
                     std::to_string(r[1]));
        MLong req[4] = {r[0], r[1], r[2], r[3]};
        // A size that a smaller scale also gives chooses that scale.
        auto size = [&](MLong k) { return ((r[2] + k - 1) / k - r[0] / k) * 1000 + (r[3] + k - 1) / k - r[1] / k; };
        bool ambiguous = false;
        // The corner pixel at 1/2 is 51 - 50 by 38 - 37, again 1 x 1, the same size as at full
        // scale. The component would stay at the smaller scale, so the comparison is skipped.
        for (MLong k = 1; k < s; k *= 2) ambiguous = ambiguous || size(k) == size(s);
        if (ambiguous) continue;
        const Planes part = Decode(bytes, s, req);
        ASSERT_EQ(part.result, 0);
        const MLong w = part.region[2] - part.region[0], h = part.region[3] - part.region[1];
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        EXPECT_EQ(part.count, h);
        // The first row is reported in image rows, while the region is in output rows, hence the
        // factor s.
        EXPECT_EQ(part.first, part.region[1] * s);
        for (MLong y = 0; y < h && part.region[1] + y < bare.planes[0].height; ++y)
          for (MLong x = 0; x < w && part.region[0] + x < bare.planes[0].width; ++x)
            ASSERT_EQ(part.at(0, x, y), whole.at(0, part.region[0] + x, part.region[1] + y)) << x << "," << y;
        // The region starts on an MCU boundary, so dividing its origin by the factors is exact. In
        // 4:1:1 an MCU is 32 pixels wide, which at 1/8 is 4 luma samples and one chroma sample.
        // The region's extent rounds up.
        for (int p = 1; p < f.planes; ++p)
          for (MLong y = 0; y < (h + f.vf - 1) / f.vf && part.region[1] / f.vf + y < bare.planes[p].height; ++y)
            for (MLong x = 0; x < (w + f.hf - 1) / f.hf && part.region[0] / f.hf + x < bare.planes[p].width; ++x)
              ASSERT_EQ(part.at(p, x, y), whole.at(p, part.region[0] / f.hf + x, part.region[1] / f.vf + y))
                  << p << ":" << x << "," << y;
      }
    }
  }
}

// The samples the scaled decoder leaves unwritten take their neighbours'.
TEST(JpegDecComponent, RepairedEdgesEqualTheirNeighbours) {
  for (const char *name : {"s420_101x75.jpg", "s422h_101x75.jpg", "s444_101x75.jpg", "grey_101x75.jpg"}) {
    SCOPED_TRACE(name);
    const Planes half = Decode(jpegtest::Fixture(name), 2, nullptr);
    ASSERT_EQ(half.result, 0);
    ASSERT_EQ(half.region[2] * 100 + half.region[3], 5138);
    // At 1/2 the picture is 51 x 38, so column 50 and row 37 are the last ones. They have to
    // repeat column 49 and row 36.
    for (MLong y = 0; y < 38; ++y) EXPECT_EQ(half.at(0, 50, y), half.at(0, 49, y)) << y;
    for (MLong x = 0; x < 51; ++x) EXPECT_EQ(half.at(0, x, 37), half.at(0, x, 36)) << x;
  }
  const Planes half = Decode(jpegtest::Fixture("s420_101x75.jpg"), 2, nullptr);
  // The chroma planes are 26 x 19 here, from 51 and 38 halved and rounded up, so the same rule
  // applies to column 25 and row 18.
  for (MLong y = 0; y < 19; ++y) EXPECT_EQ(half.at(1, 25, y), half.at(1, 24, y)) << y;
  for (MLong x = 0; x < 26; ++x) EXPECT_EQ(half.at(2, x, 18), half.at(2, x, 17)) << x;
}

// A tiny 4:2:0 picture made by the library's encoder (width 3 and 2 at 1/2
// leave one chroma sample, which has no left neighbour).
std::string TinyJpeg(MLong w, MLong h) {
  codectest::WriteStream out;
  JpgEncCreateParams p = {};
  p.hStream = out.s;
  p.lWidth = w;
  p.lHeight = h;
  p.byLayout = QJL_JPGENC_YUV420;
  QJLJPGENC enc = nullptr;
  if (qjlJpgEncoderCreate(&enc, &p) != 0) return std::string();
  // The buffers hold a full 16 x 16 MCU although the picture is smaller, so whole blocks can be
  // read from them. The chroma is flat, with different values for the two planes so that a swap
  // would show.
  std::vector<MByte> y(static_cast<size_t>(16 * 16)), u(64, 90), v(64, 160);
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<MByte>(i * 13);
  MByte *planes[3] = {y.data(), u.data(), v.data()};
  MLong pitches[3] = {16, 8, 8}, start = 0, lines = h;
  qjlJpgEncoderScanlines(enc, planes, pitches, &start, &lines);
  // The encoder is ended before the bytes are taken, so the file is complete by then.
  qjlJpgEncoderDestroy(enc);
  return out.Bytes();
}

TEST(JpegDecComponent, NarrowPicturesAtHalfScaleKeepTheirOnlyChromaSample) {
  // At 1/2 these widths give 1 and 2 luma columns but one chroma column each. Copying a left
  // neighbour into the last column would read outside the row, so that sample has to stay as
  // decoded.
  for (MLong w : {2, 3}) {
    const std::string bytes = TinyJpeg(w, 5);
    ASSERT_FALSE(bytes.empty());
    const Planes whole = Decode(bytes, 1, nullptr);
    ASSERT_EQ(whole.result, 0);
    const Planes half = Decode(bytes, 2, nullptr);
    ASSERT_EQ(half.result, 0);
    const jpegtest::Image bare = jpegtest::DecodeBands(bytes, 2);
    ASSERT_EQ(bare.result, 0);
    EXPECT_EQ(half.at(1, 0, 0), bare.planes[1].at(0, 0)) << "w " << w;
    EXPECT_EQ(half.at(2, 0, 0), bare.planes[2].at(0, 0)) << "w " << w;
    if (w == 3) {
      // With two luma columns there is a left neighbour, and the last column takes its value.
      EXPECT_EQ(half.at(0, 1, 0), half.at(0, 0, 0));
    }
  }
}

TEST(JpegDecComponent, PropertiesAndScaleChoice) {
  Component fresh(MDecoder_QJL2Create);
  ASSERT_EQ(fresh.created, 0);
  MLong v = 0, wh[2] = {};
  // Without a stream the region cannot be set, but the component's kind and type id can still be
  // read.
  EXPECT_EQ(fresh.Set(0x1006, wh, 8), 5) << "no decoder yet";
  EXPECT_EQ(fresh.Get(1, &v), 0);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(fresh.Init(nullptr), 2);
  MDWord id = 0;
  EXPECT_EQ(fresh.ops()->GetTypeID(fresh.h, &id), 0);
  EXPECT_EQ(id, 0x81001202u);

  Opened o(jpegtest::Fixture("s420_101x75.jpg"));
  ASSERT_EQ(o.init, 0);
  EXPECT_EQ(o.c.Get(2, wh, 8), 0);
  EXPECT_EQ(wh[0] * 100 + wh[1], 10175);
  EXPECT_EQ(o.c.Get(0x1007, wh, 8), 0);
  // The image is 101 x 75, but the output size is rounded up to even numbers at full scale, as in
  // the geometry test.
  EXPECT_EQ(wh[0] * 100 + wh[1], 10276);
  struct Get4 { MDWord id; MLong want; };
  for (const Get4 &g : {Get4{0x1005, 24}, Get4{0x1008, PAF_YUV420PL}, Get4{0x1503, 1}, Get4{0x1506, 0},
                        Get4{0x1507, 0}, Get4{0x1605, 0}}) {
    v = -1;
    EXPECT_EQ(o.c.Get(g.id, &v), 0) << std::hex << g.id;
    EXPECT_EQ(v, g.want) << std::hex << g.id;
  }
  EXPECT_EQ(o.c.Get(0x1008, &v, 8), 2);
  EXPECT_EQ(o.c.Get(0x1605, &v, 2), 2);
  EXPECT_EQ(o.c.Get(0x1508, &v), 1);
  EXPECT_EQ(o.c.Get(0x1501, &v), 3);
  EXPECT_EQ(o.c.Get(0xFF01, wh, 8), 0);
  // 16 x 16 is the MCU size of a 4:2:0 file.
  EXPECT_EQ(wh[0] * 100 + wh[1], 1616);
  EXPECT_EQ(o.c.Get(0x7777, &v), 2);
  EXPECT_EQ(o.c.Get(0x1005, nullptr, 4), 2);

  MLong size[2] = {50, 37};
  // No scale gives 50 x 37, because sizes round up. The refused call has to leave both the output
  // size and the region as they were.
  EXPECT_EQ(o.c.Set(0x1007, size, 8), 3);
  EXPECT_EQ(o.c.Get(0x1007, wh, 8), 0);
  MLong region[4];
  EXPECT_EQ(o.c.Get(0x1006, region, 16), 0);
  EXPECT_EQ(region[2] * 100 + region[3], 10175) << "scale stays 1";
  size[0] = 51;
  size[1] = 38;
  EXPECT_EQ(o.c.Set(0x1007, size, 8), 0);
  EXPECT_EQ(o.c.Get(0x1007, wh, 8), 0);
  EXPECT_EQ(wh[0] * 100 + wh[1], 5138);

  // A negative left edge and a negative top edge are tried one at a time, so each has to be
  // refused on its own.
  MLong bad[4] = {-16, 0, 32, 32};
  EXPECT_EQ(o.c.Set(0x1006, bad, 16), 2);
  bad[0] = 0;
  bad[1] = -1;
  EXPECT_EQ(o.c.Set(0x1006, bad, 16), 2);
  MLong r12[4] = {16, 16, 32, 32};
  EXPECT_EQ(o.c.Set(0x1006, r12, 12), 0);
  EXPECT_EQ(o.c.Get(0x1006, region, 16), 0);
  EXPECT_EQ(region[2] * 100 + region[3], 5138) << "12 bytes change nothing";

  struct SetCase { MDWord id; MDWord size; MRESULT want; };
  MLong buf[8] = {};
  // Properties that can only be read answer 3, while unknown ids and wrong sizes answer 2. Two
  // neighbours differ in size: 0x1603 takes 4 bytes and refuses 8, and 0x1604 takes 8.
  for (const SetCase &sc : {SetCase{1, 4, 3}, SetCase{2, 8, 3}, SetCase{0x1005, 4, 3}, SetCase{0x1501, 4, 3},
                            SetCase{0x1508, 4, 0}, SetCase{0x1603, 4, 0}, SetCase{0x1603, 8, 2}, SetCase{0x1604, 8, 0},
                            SetCase{3, 4, 2}, SetCase{0x1002, 4, 2}, SetCase{0x1007, 4, 2}, SetCase{0x1006, 2, 2}})
    EXPECT_EQ(o.c.Set(sc.id, buf, sc.size), sc.want) << std::hex << sc.id;
  // The record's own address serves as a recognisable user pointer, and reading it back shows that
  // the record was stored.
  MCodecProgress progress = {nullptr, &progress};
  EXPECT_EQ(o.c.Set(0x1002, &progress, sizeof(progress)), 0);
  MCodecProgress back = {};
  EXPECT_EQ(o.c.Get(0x1002, &back, sizeof(back)), 0);
  EXPECT_EQ(back.pUser, &progress);

  Opened prog(jpegtest::Fixture("prog_101x75.jpg"));
  ASSERT_EQ(prog.init, 0);
  EXPECT_EQ(prog.c.Get(0x1506, &v), 0);
  // The same property read 0 for the first file, so it tells the progressive file from the other.
  EXPECT_EQ(v, 1);
}

TEST(JpegDecComponent, RgbFilesGiveBgrRows) {
  const std::string bytes = jpegtest::Fixture("rgb_101x75.jpg");
  Opened o(bytes);
  ASSERT_EQ(o.init, 0);
  MLong v = 0;
  EXPECT_EQ(o.c.Get(0x1008, &v), 0);
  EXPECT_EQ(v, PAF_B8G8R8);
  EXPECT_EQ(o.c.Get(0x1507, &v), 0);
  EXPECT_EQ(v, 1);
  for (MLong s : {1, 2}) {
    const Planes got = Decode(bytes, s, nullptr);
    ASSERT_EQ(got.result, 0);
    const MLong w = got.region[2], h = got.region[3];
    // Rows are padded to a multiple of 4: 303 bytes become 304 at full scale, and 153 become 156
    // at 1/2.
    EXPECT_EQ(got.pitches[0], (w * 3 + 3) / 4 * 4);
    EXPECT_EQ(got.sizes[0], got.pitches[0] * h);
    // The pixels are interleaved in the first plane, so the other two have neither size nor pitch.
    EXPECT_EQ(got.sizes[1] + got.sizes[2] + got.pitches[1] + got.pitches[2], 0);
    const jpegtest::Image bare = jpegtest::DecodeBands(bytes, static_cast<int>(s));
    ASSERT_EQ(bare.result, 0);
    for (int y = 0; y < bare.planes[0].height; ++y)
      for (int x = 0; x < bare.planes[0].width; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(got.at(0, 3 * x + c, y), bare.planes[2 - c].at(x, y)) << x << "," << y;
  }
}

// The B,G,R rows of the R,G,B file against libjpeg-turbo's decode of its
// components (written by the codec tests' host setup step).
TEST(JpegDecComponent, RgbRowsAgreeWithLibjpeg) {
  std::vector<jpegtest::Plane> ref;
  if (!jpegtest::ReferencePlanes("rgb_101x75.jpg", 1, &ref) || ref.size() != 3)
    GTEST_SKIP() << "no libjpeg-turbo reference (host setup step codecs_jpeg_reference_setup)";
  const Planes got = Decode(jpegtest::Fixture("rgb_101x75.jpg"), 1, nullptr);
  ASSERT_EQ(got.result, 0);
  // The largest difference is gathered over the picture and tested once. A difference of 1 is
  // accepted between the two decoders.
  int worst = 0;
  for (int y = 0; y < ref[0].height; ++y)
    for (int x = 0; x < ref[0].width; ++x)
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got.at(0, 3 * x + c, y) - ref[2 - c].at(x, y)));
  EXPECT_LE(worst, 1);
}

// The 4:2:0 fixture relabelled 37840 x 37840: its planes cannot be sized in
// 32 bits, but a small region of it can be.
TEST(JpegDecComponent, HugeDeclaredSizesAreRefusedWholeAndServedInRegions) {
  std::string bytes = jpegtest::Fixture("s420_101x75.jpg");
  size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  const unsigned char dims[4] = {0x93, 0xD0, 0x93, 0xD0};  // 37840 = 0x93D0
  // After the two marker bytes come a 2-byte length and a 1-byte precision, so the height starts
  // at offset 5 with the width right behind it. Both are stored high byte first.
  memcpy(&bytes[sof + 5], dims, 4);
  Opened o(bytes);
  ASSERT_EQ(o.init, 0);
  MLong sizes[3];
  // The sizes are refused as a set, but the pitches fit in 32 bits and are still given.
  EXPECT_EQ(o.c.Get(0x1504, sizes, 12), 3);
  MLong pitchesHuge[3];
  EXPECT_EQ(o.c.Get(0x1505, pitchesHuge, 12), 0);
  EXPECT_EQ(pitchesHuge[0], 37840);
  // These buffers are far too small for the picture. That is fine only because Decode has to
  // refuse before it writes a row.
  std::vector<uint8_t> small(64);
  MByte *planes[3] = {small.data(), small.data(), small.data()};
  MLong pitches[3] = {8, 4, 4}, first = 0, count = 1;
  EXPECT_EQ(o.c.Decode(planes, pitches, &first, &count), 3);

  // A new component is opened for the region, which is exactly one MCU. Its planes can be sized,
  // and the few rows it needs come from the start of the coded data.
  Opened r(bytes);
  ASSERT_EQ(r.init, 0);
  MLong region[4] = {0, 0, 16, 16};
  ASSERT_EQ(r.c.Set(0x1006, region, 16), 0);
  ASSERT_EQ(r.c.Get(0x1504, sizes, 12), 0);
  MLong pt[3];
  ASSERT_EQ(r.c.Get(0x1505, pt, 12), 0);
  std::vector<uint8_t> p[3];
  for (int i = 0; i < 3; ++i) p[i].resize(static_cast<size_t>(sizes[i]));
  MByte *pl[3] = {p[0].data(), p[1].data(), p[2].data()};
  EXPECT_EQ(r.c.Decode(pl, pt, &first, &count), 0);
  EXPECT_EQ(count, 16);
}

// Global data 0x92000007 (pointer-sized) gives the decoder its stream routine.
int g_streamCalls = 0;
MLong CountingStream(MLong op, MVoid *stream, MVoid *args) {
  ++g_streamCalls;
  HMSTREAM s = static_cast<HMSTREAM>(stream);
  switch (op) {
    case QJL_JPG_STREAM_READ: {
      JpgStreamIoArgs *io = static_cast<JpgStreamIoArgs *>(args);
      return MStreamRead(s, io->pBuffer, io->lCount);
    }
    case QJL_JPG_STREAM_SEEK: {
      JpgStreamSeekArgs *sk = static_cast<JpgStreamSeekArgs *>(args);
      // The library's seek origins are translated to the stream's own. Any value other than end or
      // current counts as the beginning.
      const MDWord origin = sk->lOrigin == QJL_JPG_SEEK_END ? STREAM_END
                            : sk->lOrigin == QJL_JPG_SEEK_CUR ? STREAM_CUR : STREAM_BEGIN;
      return MStreamSeek(s, origin, sk->lOffset);
    }
    case QJL_JPG_STREAM_TELL: return MStreamTell(s);
    default: return 0;
  }
}

TEST(JpegDecComponent, StreamRoutineFromGlobalData) {
  ReadStream in(jpegtest::Fixture("s420_101x75.jpg"));
  Component c(MDecoder_QJL2Create);
  JpgStreamFn fn = CountingStream;
  // The routine has to be registered with the component's manager before Init, since the decoder
  // already reads the stream there. The data handed over is the function pointer itself.
  ASSERT_EQ(QMCM_SetGlobalData(c.mgr.h, QMCM_GLOBAL_JPEGDEC_STREAM, &fn, sizeof(fn)), 0);
  g_streamCalls = 0;
  ASSERT_EQ(c.Init(in.s), 0);
  // Shows that Init read through the registered routine, and the size checked below shows that the
  // header arrived intact.
  EXPECT_GT(g_streamCalls, 0);
  MLong wh[2];
  ASSERT_EQ(c.Get(2, wh, 8), 0);
  EXPECT_EQ(wh[0] * 100 + wh[1], 10175);
}

TEST(JpegDecComponent, BrokenFilesGiveCodesAndKeepTheStreamPosition) {
  // The mixed-chroma files (cjpeg -sample) give the chroma components
  // different factors, which no plane layout of the component holds.
  for (const char *name : {"unsupported_arithmetic.jpg", "unsupported_cmyk.jpg", "bad_sampling_5x1.jpg",
                           "mixed_chroma_2x2_1x1_1x2.jpg", "mixed_chroma_2x1_1x1_2x1.jpg",
                           "mixed_chroma_1x2_1x1_1x2.jpg"}) {
    const std::string bytes = jpegtest::Fixture(name);
    ReadStream in(bytes);
    MStreamSeek(in.s, STREAM_BEGIN, 0);
    Component c(MDecoder_QJL2Create);
    // The exact code is left open, because the files fail for different reasons. What is fixed is
    // that Init fails and the stream is back at 0.
    EXPECT_NE(c.Init(in.s), 0) << name;
    EXPECT_EQ(MStreamTell(in.s), 0) << name;
  }
  std::string truncated = jpegtest::Fixture("s420_101x75.jpg");
  // Cuts the file in half, so the coded data stops before the picture is complete.
  truncated.resize(truncated.size() / 2);
  for (MLong scale : {1, 2}) Decode(truncated, scale, nullptr);  // ends, whatever it answers
}

}  // namespace
