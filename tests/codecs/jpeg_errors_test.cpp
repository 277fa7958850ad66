// Files the decoder refuses or survives: hostile headers, unsupported coding
// processes, truncation at every point, and data that runs long.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/jpeg_decode.h"

using namespace jpegtest;

namespace {

struct Refusal {
  const char *file;
  MRESULT code;
};

TEST(JpegDecodeErrors, HostileAndUnsupportedFilesGetTheirCodes) {
  const Refusal cases[] = {
      {"bad_sampling_5x1.jpg", QJL_JPG_ERR_UNSUPPORTED},   // factor outside 1..4
      {"bad_sampling_0x1.jpg", QJL_JPG_ERR_UNSUPPORTED},
      {"bad_blocks_per_mcu.jpg", QJL_JPG_ERR_UNSUPPORTED}, // 14 blocks in an MCU
      {"bad_dc_symbol.jpg", QJL_JPG_ERR_ARG},              // DC size 16
      {"bad_scan_component.jpg", QJL_JPG_ERR_STREAM},      // no such component
      {"bad_scan_twice.jpg", QJL_JPG_ERR_STREAM},
      {"bad_scan_order.jpg", QJL_JPG_ERR_STREAM},
      {"bad_prog_se64.jpg", QJL_JPG_ERR_STREAM},
      {"bad_prog_ss_gt_se.jpg", QJL_JPG_ERR_STREAM},
      {"bad_prog_dc_se.jpg", QJL_JPG_ERR_STREAM},
      {"bad_prog_al14.jpg", QJL_JPG_ERR_STREAM},
      {"unsupported_arithmetic.jpg", QJL_JPG_ERR_UNSUPPORTED},
      {"unsupported_cmyk.jpg", QJL_JPG_ERR_UNSUPPORTED},
      {"unsupported_lossless.jpg", QJL_JPG_ERR_UNSUPPORTED},
  };
  for (const Refusal &c : cases) {
    std::string bytes = Fixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    Decoder d(bytes);
    EXPECT_EQ(d.created, c.code) << c.file;
    EXPECT_EQ(d.h, nullptr) << c.file;
  }
}

// A DNL segment before the scans (a frame height of 0 is refused, so it can
// only contradict the frame): the frame's size stays and the picture decodes
// as without it, progressive or sequential, in bands at full size and 1/8.
TEST(JpegDecodeErrors, ADnlSegmentKeepsTheFrameHeight) {
  for (const char *name : {"prog_101x75.jpg", "s420_101x75.jpg"}) {
    SCOPED_TRACE(name);
    const std::string plain = Fixture(name);
    const size_t sos = plain.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    std::string dnl = plain;
    dnl.insert(sos, std::string("\xFF\xDC\x00\x04\x00\x03", 6));
    Decoder d(dnl);
    ASSERT_EQ(d.created, 0);
    EXPECT_EQ(d.Prop(QJL_JPGDEC_PROP_SIZE, 1), 75);
    for (int scale : {1, 8}) {
      const Image want = DecodeBands(plain, scale, 16), got = DecodeBands(dnl, scale, 16);
      ASSERT_EQ(got.result, 0);
      ASSERT_EQ(got.planes.size(), want.planes.size());
      for (size_t i = 0; i < want.planes.size(); ++i) EXPECT_TRUE(got.planes[i].data == want.planes[i].data);
    }
  }
}

// A chroma component of more than one block per MCU (Cr 1x2 or Cb 2x1
// beside a 2x2 luma, found by the decoder interface's fuzzer) is refused at
// the frame header: the colour types size chroma for one block per MCU.
TEST(JpegDecodeErrors, ChromaOfSeveralBlocksPerMcuIsRefused) {
  const std::string base = Fixture("s420_101x75.jpg");
  const size_t sof = base.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // After the marker: length (2), precision (1), height (2), width (2),
  // count (1), then id, factors, table of each component.
  const struct { int component; unsigned char factors; } cases[] = {{2, 0x12}, {1, 0x21}, {2, 0x22}};
  for (const auto &c : cases) {
    std::string bytes = base;
    bytes[sof + 2 + 8 + 3 * c.component + 1] = static_cast<char>(c.factors);
    Decoder d(bytes);
    EXPECT_EQ(d.created, QJL_JPG_ERR_UNSUPPORTED) << c.component << " " << int(c.factors);
    EXPECT_EQ(d.h, nullptr);
  }
}

TEST(JpegDecodeErrors, LongCodesThatOverflowAFixedTableDecode) {
  // A valid table with 200 codes of 16 bits: its lookups need 768 entries
  // (the coefficients are checked against libjpeg with the other fixtures).
  for (int scale : {1, 8}) {
    Image img = DecodeBands(Fixture("long_codes_crafted.jpg"), scale);
    EXPECT_EQ(img.result, 0);
  }
}

TEST(JpegDecodeErrors, SequentialScansHoldAll64CoefficientsWhateverTheySay) {
  std::vector<CoefPlane> want, got;
  ASSERT_EQ(DecodeCoefficients(Fixture("s420_17x17.jpg"), &want), 0);
  ASSERT_EQ(DecodeCoefficients(Fixture("seq_scan_se5.jpg"), &got), 0);  // Ss 1, Se 5, Ah 1, Al 1
  ASSERT_EQ(got.size(), want.size());
  for (size_t c = 0; c < want.size(); ++c) EXPECT_EQ(got[c].coef, want[c].coef) << c;
}

TEST(JpegDecodeErrors, EndlessTableSegmentsHitTheLookupBudget) {
  // After the SOI, 20000 copies of a DHT segment with 200 codes of 16 bits
  // (a 768-entry lookup each), then the rest of a valid file.
  const std::string base = Fixture("long_codes_crafted.jpg");
  size_t at = base.find("\xFF\xC4");
  while (at != std::string::npos && base[at + 4] != 0x10) at = base.find("\xFF\xC4", at + 2);
  ASSERT_NE(at, std::string::npos);  // the AC table's segment
  const size_t len = static_cast<MByte>(base[at + 2]) << 8 | static_cast<MByte>(base[at + 3]);
  const std::string dht = base.substr(at, 2 + len);
  std::string bytes = base.substr(0, 2);
  for (int i = 0; i < 20000; ++i) bytes += dht;
  bytes += base.substr(2);
  Decoder d(bytes);
  EXPECT_EQ(d.created, QJL_JPG_ERR_MEMORY);
}

TEST(JpegDecodeErrors, AHugeDeclaredSizeBoundsItsIndex) {
  Decoder d(Fixture("huge_65535x65535.jpg"), 1);
  ASSERT_EQ(d.created, 0);
  EXPECT_EQ(d.Prop(QJL_JPGDEC_PROP_SIZE, 0), 65535);
  EXPECT_GT(d.params.lIndexInterval, 1);  // raised until the index fits its bound
}

TEST(JpegDecodeErrors, StuffedDataRunningPastTheLookAheadStaysInTheBuffer) {
  for (MDWord buf : {0u, 100u, 512u}) {
    Decoder d(Fixture("stuffed_run.jpg"), 0, buf);
    ASSERT_EQ(d.created, 0);
    std::vector<Plane> planes = d.EmptyPlanes();
    MByte *p[3] = {planes[0].data.data(), planes[1].data.data(), planes[2].data.data()};
    MLong pitches[3] = {planes[0].width, planes[1].width, planes[2].width};
    MLong lines = 17;
    MRESULT r = qjlJpgDecoderScanlines(d.h, p, pitches, 0, &lines);
    EXPECT_TRUE(r == 0 || r == QJL_JPG_ERR_ENTROPY) << std::hex << r;
  }
}

// Every prefix of a small file, spaced prefixes of larger ones: a status
// code, never a crash; sequential data cut short decodes grey from the cut.
void SweepPrefixes(const std::string &bytes, bool progressive, size_t count) {
  const size_t step = bytes.size() <= count ? 1 : bytes.size() / count;
  for (size_t n = 0; n < bytes.size(); n += step) {
    std::string cut = bytes.substr(0, n);
    Decoder d(cut);
    if (d.created != 0) {
      EXPECT_TRUE(d.created == QJL_JPG_ERR_STREAM || d.created == QJL_JPG_ERR_UNSUPPORTED) << n << " " << std::hex << d.created;
      continue;
    }
    std::vector<Plane> planes = d.EmptyPlanes();
    MByte *p[3] = {};
    MLong pitches[3] = {};
    for (size_t c = 0; c < planes.size(); ++c) {
      p[c] = planes[c].data.data();
      pitches[c] = planes[c].width;
    }
    MLong lines = d.Prop(QJL_JPGDEC_PROP_SIZE, 1);
    MRESULT r = qjlJpgDecoderScanlines(d.h, p, pitches, 0, &lines);
    if (progressive) {
      EXPECT_TRUE(r == 0 || r == QJL_JPG_ERR_STREAM) << n << " " << std::hex << r;
    } else {
      EXPECT_TRUE(r == 0 || r == QJL_JPG_ERR_ENTROPY) << n << " " << std::hex << r;
      // Cut in the first half of the file: the last row is grey.
      if (r == 0 && n < bytes.size() / 2 && n > 700) {
        const Plane &y = planes[0];
        EXPECT_EQ(y.at(y.width - 1, y.height - 1), 128) << n;
      }
    }
  }
}

TEST(JpegDecodeErrors, TruncationSweep) {
  SweepPrefixes(Fixture("s420_101x75.jpg"), false, 4096);
  SweepPrefixes(Fixture("restart_101x75.jpg"), false, 4096);
  SweepPrefixes(Fixture("grey_101x75.jpg"), false, 4096);
  SweepPrefixes(Fixture("prog_101x75.jpg"), true, 4096);
  SweepPrefixes(Fixture("scans_successive_101x75.jpg"), true, 4096);
  SweepPrefixes(Fixture("optimize_q95_long_codes.jpg"), false, 256);
}

TEST(JpegDecodeErrors, TruncationSweepOfPhotos) {
  const std::string dir = std::string(QM_DATA_DIR) + "/eval/voc9";
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) GTEST_SKIP() << "no photos in " << dir << " (the shared data folder)";
  std::vector<std::string> names;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".jpg") names.push_back(n);
  }
  closedir(d);
  for (const std::string &n : names) {
    SCOPED_TRACE(n);
    FILE *f = fopen((dir + "/" + n).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
    fclose(f);
    Decoder whole(bytes);
    const bool progressive = whole.created == 0 && whole.ByteProp(QJL_JPGDEC_PROP_PROCESS) != 0;
    // 256 spaced prefixes over all the photos.
    SweepPrefixes(bytes, progressive, 256 / names.size() > 16 ? 256 / names.size() : 16);
  }
}

}  // namespace
