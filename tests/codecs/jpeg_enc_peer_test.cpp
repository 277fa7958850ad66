// The JPEG encoder against libjpeg-turbo (host only): headers equal cjpeg's,
// every file passes djpeg -strict and jpeginfo -c, coefficients survive a
// round trip exactly, ffmpeg's packed frames give the planar files, and the
// quality of our files on a plasma picture is locked as a floor.
#include <gtest/gtest.h>

#if defined(QM_HAVE_JPEG_PEERS)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "support/jpeg_enc_rig.h"
#include "support/stream_scratch.h"

using namespace jpegrig;

namespace {

// Encodes pictures and judges the results with outside programs: cjpeg makes reference files,
// djpeg and jpeginfo accept or refuse ours, and libjpeg reads quantised coefficients back. The
// fixture hands data to these programs as files in its scratch directory, so a file has to be
// saved before the command that names it, and a later save under the same name replaces it. The
// tests run Encode or Transcode from the rig, then compare headers, coefficient blocks or whole
// files exactly. Pixels are compared only in the plasma test, through PSNR, because two lossy
// encoders need not agree bit for bit.
class JpegEncPeer : public streamscratch::ScratchDirTest {
 protected:
  JpegEncPeer() : ScratchDirTest("jpeg_enc_peer_") {}
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  void Save(const std::string &name, const Bytes &b) {
    streamscratch::WriteFile(Path(name), std::string(b.begin(), b.end()));
  }
  Bytes Load(const std::string &name) {
    std::string s = streamscratch::ReadFile(Path(name));
    return Bytes(s.begin(), s.end());
  }
  // The redirection is appended to the end of the command, so in a pipeline it applies to the last
  // program only. The result is the shell's wait status, 0 when the command succeeded; for a
  // pipeline that is the status of its last program.
  int Run(const std::string &cmd) { return system((cmd + " >/dev/null 2>&1").c_str()); }
  // Both checkers accept the file.
  void ExpectClean(const Bytes &jpeg, const std::string &what) {
    Save("check.jpg", jpeg);
    // With -strict djpeg treats warnings as errors, so corrupt data that it would otherwise patch
    // over gives a non-zero status.
    EXPECT_EQ(Run("djpeg -strict -outfile " + Path("check.pnm") + " " + Path("check.jpg")), 0) << what;
    // The verdict is read from jpeginfo's text: grep -q succeeds only if the line holds " OK", and
    // its status is the one Run returns.
    EXPECT_EQ(Run("jpeginfo -c " + Path("check.jpg") + " | grep -q ' OK'"), 0) << what;
  }
  void SavePnm(const std::string &name, const Bytes &pix, int w, int h, int ch) {
    std::string head = std::string(ch == 1 ? "P5" : "P6") + "\n" + std::to_string(w) + " " +
                       std::to_string(h) + "\n255\n";
    std::string body(pix.begin(), pix.end());
    streamscratch::WriteFile(Path(name), head + body);
  }
  // Steps over the four header fields, whatever white space parts them, and returns the rest. It
  // expects a binary PNM whose header has no comment lines, since the words of a comment would be
  // counted as fields.
  Bytes LoadPnmPixels(const std::string &name) {
    Bytes b = Load(name);
    int fields = 0;
    size_t i = 0;
    while (i < b.size() && fields < 4) {  // magic, width, height, maxval
      while (i < b.size() && isspace(b[i])) ++i;
      while (i < b.size() && !isspace(b[i])) ++i;
      ++fields;
    }
    // The loop stops on the white space after maxval, and exactly one such byte ends the header.
    // Skipping more would eat pixels whose values happen to be white space. For "P6 40 24 255"
    // plus a newline, i is 12 and the pixels start at 13.
    return Bytes(b.begin() + i + 1, b.end());
  }
};

// Quantised coefficients of every component, in libjpeg's block order.
struct Coefficients {
  int comps = 0;
  std::vector<int> wBlocks, hBlocks;
  std::vector<std::vector<int16_t>> blocks;  // per component, row-major blocks, 64 each
};

// Stops after entropy decoding: no dequantisation or inverse DCT takes place, so the values are
// the integers stored in the file and can be compared for equality. Results are appended, so out
// should be a fresh Coefficients.
bool ReadCoefficients(const Bytes &jpeg, Coefficients *out) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) return false;
  jvirt_barray_ptr *arrays = jpeg_read_coefficients(&d);
  out->comps = d.num_components;
  for (int c = 0; c < d.num_components; ++c) {
    jpeg_component_info *ci = &d.comp_info[c];
    // These counts cover the component's real size and leave out the padding blocks of edge MCUs.
    // A 52 pixel wide 4:2:0 picture has 7 luma blocks across, though its 4 MCUs code 8.
    out->wBlocks.push_back(ci->width_in_blocks);
    out->hBlocks.push_back(ci->height_in_blocks);
    std::vector<int16_t> all;
    for (JDIMENSION y = 0; y < ci->height_in_blocks; ++y) {
      // Asks for one block row at a time, read-only. The row pointer belongs to libjpeg and may be
      // invalid after the next access, hence the copy into our own vector.
      JBLOCKARRAY row = d.mem->access_virt_barray((j_common_ptr)&d, arrays[c], y, 1, FALSE);
      for (JDIMENSION x = 0; x < ci->width_in_blocks; ++x)
        for (int k = 0; k < 64; ++k) all.push_back(row[0][x][k]);
    }
    out->blocks.push_back(all);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

// Takes the mean squared error over the samples of a, so b must be at least as long. Equal inputs
// would divide by zero; the tiny substitute error gives a very high finite figure instead.
double Psnr(const Bytes &a, const Bytes &b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return 10 * log10(255.0 * 255.0 * a.size() / (se > 0 ? se : 1e-9));
}

struct SamplingCase {
  int layout;
  const char *sample;  // cjpeg -sample, or null for grey
};
// The sample strings are horizontal by vertical luma factors, so layout 3 with "1x2" halves the
// chroma height only. The null entry makes the tests choose grey input or -grayscale.
const SamplingCase kSamplings[] = {{1, "2x2"}, {2, "2x1"}, {3, "1x2"}, {4, "1x1"}, {0, nullptr}};

TEST_F(JpegEncPeer, HeadersEqualCjpegAndFilesPassTheCheckers) {
  // 40x24 is not a whole number of 16x16 MCUs (2.5 by 1.5), so the 4:2:0 files include partly
  // filled MCUs on both edges.
  const int w = 40, h = 24;
  const Bytes rgb = Picture(w, h, 3);
  const Planes444 yuv = ToYCbCr(rgb, w, h);
  SavePnm("in.ppm", rgb, w, h, 3);
  SavePnm("in.pgm", yuv.y, w, h, 1);
  for (int q : {1, 10, 50, 75, 90, 95, 100})
    for (const SamplingCase &s : kSamplings)
      for (int rst : {0, 3}) {
        const std::string what = "q" + std::to_string(q) + " " + (s.sample ? s.sample : "grey") +
                                 " restart " + std::to_string(rst);
        // -baseline holds quantiser steps to 255. It matters at quality 1, where the tables are
        // scaled by 50: a step of 16 would become 800 and need a 16-bit table.
        std::string cmd = "cjpeg -baseline -quality " + std::to_string(q);
        if (s.sample) cmd += std::string(" -sample ") + s.sample;
        // The B suffix counts the interval in MCUs; without it cjpeg would take the number as MCU
        // rows.
        if (rst) cmd += " -restart " + std::to_string(rst) + "B";
        cmd += " -outfile " + Path("ref.jpg") + " " + Path(s.sample ? "in.ppm" : "in.pgm");
        ASSERT_EQ(Run(cmd), 0) << cmd;
        EncodeOptions o;
        o.width = w;
        o.height = h;
        o.layout = s.layout;
        o.quality = q;
        o.restart = rst;
        EncodeResult r = Encode(o, MakeLayout(yuv, s.layout, 0));
        ASSERT_EQ(r.bands, 0) << what;
        ASSERT_EQ(r.destroy, 0) << what;
        EXPECT_EQ(HeaderBytes(r.jpeg), HeaderBytes(Load("ref.jpg"))) << what;
        ExpectClean(r.jpeg, what);
      }
}

// Coefficient input at the file's own quality gives back the file's blocks.
TEST_F(JpegEncPeer, CoefficientInputRoundTripsExactly) {
  const int w = 52, h = 36;
  const Bytes rgb = Picture(w, h, 5);
  SavePnm("in.ppm", rgb, w, h, 3);
  for (const SamplingCase &s : kSamplings) {
    for (int rst : {0, 2}) {
      // The reference has no restart interval even when ours does. Restarts reset the DC
      // prediction but leave the coefficients alone, so the blocks must match in both cases.
      std::string cmd = "cjpeg -baseline -quality 75";
      cmd += s.sample ? std::string(" -sample ") + s.sample : std::string(" -grayscale");
      cmd += " -outfile " + Path("ref.jpg") + " " + Path("in.ppm");
      ASSERT_EQ(Run(cmd), 0);
      Coefficients ref;
      ASSERT_TRUE(ReadCoefficients(Load("ref.jpg"), &ref));
      // Interleave the blocks MCU by MCU in the encoder's block order.
      const int mh = s.layout == 0 ? 1 : (s.layout == 1 || s.layout == 2) ? 2 : 1;
      const int mv = s.layout == 0 ? 1 : (s.layout == 1 || s.layout == 3) ? 2 : 1;
      // Rounds up to whole MCUs. For 52x36 in 4:2:0 this gives 4 columns and 3 rows, with 6 blocks
      // in each MCU.
      const int mcuCols = (w + 8 * mh - 1) / (8 * mh), mcuRows = (h + 8 * mv - 1) / (8 * mv);
      const int blocks = s.layout == 0 ? 1 : mh * mv + 2;
      std::vector<int16_t> plane;
      for (int my = 0; my < mcuRows; ++my)
        for (int mx = 0; mx < mcuCols; ++mx)
          for (int c = 0; c < ref.comps; ++c) {
            const int ch = c == 0 ? mh : 1, cv = c == 0 ? mv : 1;
            for (int by = 0; by < cv; ++by)
              for (int bx = 0; bx < ch; ++bx) {
                // An edge MCU may reach past the component's last block, so that block is
                // repeated. In the 4:2:0 case the last MCU column wants luma blocks 6 and 7 but
                // only 0 to 6 exist, so 7 becomes 6. The copies are not compared later, as
                // ReadCoefficients leaves padding out.
                const int X = std::min(mx * ch + bx, ref.wBlocks[c] - 1);
                const int Y = std::min(my * cv + by, ref.hBlocks[c] - 1);
                const int16_t *blk = &ref.blocks[c][(size_t(Y) * ref.wBlocks[c] + X) * 64];
                plane.insert(plane.end(), blk, blk + 64);
              }
          }
      LayoutPlanes in;
      in.planes = {reinterpret_cast<MByte *>(plane.data())};
      // One pitch is a whole row of MCUs in bytes, a block being 64 values of 2 bytes: 4 * 6 * 128
      // = 3072 for 4:2:0. The plane pointer refers into the vector, which must stay unchanged
      // until Encode returns.
      in.pitches = {static_cast<MLong>(mcuCols * blocks * 128)};
      EncodeOptions o;
      o.width = w;
      o.height = h;
      o.layout = 6;
      // Coefficient input does not carry its sampling in the layout number, so colorMode tells it:
      // 4 for grey, then 0 to 3 for 2x2, 2x1, 1x2 and 1x1.
      o.colorMode = s.layout == 0 ? 4 : s.layout == 1 ? 0 : s.layout == 2 ? 1 : s.layout == 3 ? 2 : 3;
      o.quality = 75;
      o.restart = rst;
      EncodeResult r = Encode(o, in);
      ASSERT_EQ(r.bands, 0);
      ASSERT_EQ(r.destroy, 0);
      ExpectClean(r.jpeg, "coefficients");
      Coefficients got;
      ASSERT_TRUE(ReadCoefficients(r.jpeg, &got));
      ASSERT_EQ(got.comps, ref.comps);
      for (int c = 0; c < ref.comps; ++c) EXPECT_EQ(got.blocks[c], ref.blocks[c]) << "component " << c;
    }
  }
}

// Raw frames repacked by ffmpeg (no resampling: the source is already in
// the sampling) give the file of the planar frame they came from.
TEST_F(JpegEncPeer, FfmpegPackedFramesGiveThePlanarFile) {
  const int w = 48, h = 32;
  SavePnm("in.ppm", Picture(w, h, 23), w, h, 3);
  // With an empty inFmt ffmpeg works out the format from the file itself; raw frames have no
  // header, so their pixel format and size must be given. The output is named after outFmt.
  auto raw = [&](const std::string &in, const std::string &inFmt, const std::string &outFmt) {
    const std::string out = Path(outFmt + ".raw");
    std::string cmd = "ffmpeg -loglevel error -y ";
    cmd += inFmt.empty() ? "-i " + Path(in)
                         : "-f rawvideo -pix_fmt " + inFmt + " -s " + std::to_string(w) + "x" + std::to_string(h) +
                               " -i " + Path(in);
    cmd += " -pix_fmt " + outFmt + " -f rawvideo " + out;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this lambda
    // returns bytes.
    EXPECT_EQ(Run(cmd), 0) << cmd;
    return Load(outFmt + ".raw");
  };
  struct Planar {
    const char *fmt;
    int layout, cw, ch;
  } planars[] = {{"yuv420p", 1, w / 2, h / 2}, {"yuv422p", 2, w / 2, h}, {"yuv440p", 3, w, h / 2}};
  struct Packed {
    const char *fmt;
    int from, layout;
  } packeds[] = {{"yuyv422", 1, 7}, {"uyvy422", 1, 8}, {"yvyu422", 1, 9}, {"nv12", 0, 21}, {"nv21", 0, 22}};
  // Filled in the order of planars, so that from in the packed table indexes both vectors.
  std::vector<Bytes> planarFiles;
  std::vector<std::string> planarRaw;
  for (const Planar &pl : planars) {
    const Bytes frame = raw("in.ppm", "", pl.fmt);
    ASSERT_EQ(frame.size(), size_t(w * h + 2 * pl.cw * pl.ch)) << pl.fmt;
    Save(std::string(pl.fmt) + ".yuv", frame);
    LayoutPlanes in;
    in.buffers = {frame};
    // The pointers are taken from the copy held in in.buffers, so the buffer has to be set first.
    MByte *base = in.buffers[0].data();
    in.planes = {base, base + w * h, base + w * h + pl.cw * pl.ch};
    in.pitches = {w, pl.cw, pl.cw};
    EncodeOptions o;
    o.width = w;
    o.height = h;
    o.layout = pl.layout;
    planarFiles.push_back(Encode(o, in).jpeg);
    planarRaw.push_back(std::string(pl.fmt) + ".yuv");
  }
  for (const Packed &pk : packeds) {
    const Bytes frame = raw(planarRaw[pk.from], planars[pk.from].fmt, pk.fmt);
    LayoutPlanes in;
    in.buffers = {frame};
    MByte *base = in.buffers[0].data();
    if (pk.layout >= 21) {
      // Planes go in as Y, Cb, Cr. Both chroma pointers lead into one interleaved plane a byte
      // apart: layout 21 has Cb first, layout 22 has Cr first. Each chroma row holds w / 2 pairs,
      // hence the pitch of w.
      in.planes = {base, base + w * h + (pk.layout == 21 ? 0 : 1), base + w * h + (pk.layout == 21 ? 1 : 0)};
      in.pitches = {w, w, w};
    } else {
      in.planes = {base};
      in.pitches = {2 * w};
    }
    EncodeOptions o;
    o.width = w;
    o.height = h;
    o.layout = pk.layout;
    o.colorMode = 1;
    EXPECT_EQ(Encode(o, in).jpeg, planarFiles[pk.from]) << pk.fmt;
  }
  // Alternate-line chroma (layouts 11 to 14) shuffled from the 4:4:0 frame.
  const Bytes f440 = Load("yuv440p.yuv");
  for (int layout = 11; layout <= 14; ++layout) {
    Bytes packed(size_t(w) * h * 2);
    // Layouts 13 and 14 put luma in the second byte of each pair, 11 and 12 in the first; the
    // chroma sample takes the other byte.
    const int yo = layout >= 13 ? 1 : 0;
    const bool cbFirst = layout == 11 || layout == 13;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        packed[(y * w + x) * 2 + yo] = f440[y * w + x];
        const bool cb = ((y & 1) == 0) == cbFirst;
        packed[(y * w + x) * 2 + 1 - yo] = f440[w * h + (cb ? 0 : w * h / 2) + (y / 2) * w + x];
      }
    LayoutPlanes in;
    in.buffers = {packed};
    in.planes = {in.buffers[0].data()};
    in.pitches = {2 * w};
    EncodeOptions o;
    o.width = w;
    o.height = h;
    o.layout = layout;
    EXPECT_EQ(Encode(o, in).jpeg, planarFiles[2]) << layout;
  }
}

// A sampling factor above 2 (colour type 5) is not re-encoded.
TEST_F(JpegEncPeer, ColourTypeFiveIsRefused) {
  SavePnm("in.ppm", Picture(32, 16, 2), 32, 16, 3);
  ASSERT_EQ(Run("cjpeg -sample 4x1 -outfile " + Path("src.jpg") + " " + Path("in.ppm")), 0);
  const Bytes src = Load("src.jpg");
  // Starts as a value the test does not accept, so the check passes only if Transcode stores the
  // expected code.
  MRESULT r = 0;
  Transcode(std::string(src.begin(), src.end()), 0, 1, &r);
  EXPECT_EQ(r, 0x8001);
}

// A cjpeg file with optimised Huffman tables and restarts (also a
// progressive one), re-encoded with its own tables (mode 1) and with the
// standard ones (mode 0): libjpeg reads the same coefficients back, and
// mode 1 of a sequential file writes the source's tables.
TEST_F(JpegEncPeer, TranscodingKeepsLibjpegsCoefficients) {
  const int w = 70, h = 50;
  SavePnm("in.ppm", Picture(w, h, 17), w, h, 3);
  for (const char *sample : {"2x2", "2x1", "1x1", "2x2 -progressive"}) {
    // -optimize builds tables from the symbols this file uses, so mode 1 has to work with tables
    // that may lack codes the standard ones have.
    ASSERT_EQ(Run(std::string("cjpeg -optimize -restart 2B -quality 80 -sample ") + sample + " -outfile " +
                  Path("src.jpg") + " " + Path("in.ppm")),
              0);
    const bool progressive = strstr(sample, "progressive") != nullptr;
    const Bytes src = Load("src.jpg");
    Coefficients ref;
    ASSERT_TRUE(ReadCoefficients(src, &ref));
    // A progressive file's last tables are those of its later scans: only the
    // standard tables are sure to hold every symbol.
    for (MLong mode : {0, 1}) {
      if (progressive && mode == 1) continue;
      MRESULT r = -1;
      const Bytes out = Transcode(std::string(src.begin(), src.end()), mode, 9, &r);
      ASSERT_EQ(r, 0) << sample << " mode " << mode;
      ExpectClean(out, "transcoded");
      Coefficients got;
      ASSERT_TRUE(ReadCoefficients(out, &got));
      for (int c = 0; c < ref.comps; ++c) EXPECT_EQ(got.blocks[c], ref.blocks[c]) << sample << " mode " << mode;
      if (mode == 1) {
        // Joins the DHT segments in file order, markers included: the length field counts itself
        // but not the 2 marker bytes, hence the 2 added. Equality therefore also demands the same
        // order and grouping of tables.
        auto dhts = [](const Bytes &j) {
          Bytes all;
          for (const Segment &s : Segments(j))
            if (s.marker == 0xC4) all.insert(all.end(), j.begin() + s.offset, j.begin() + s.offset + 2 + s.length);
          return all;
        };
        EXPECT_EQ(dhts(out), dhts(src)) << sample;
      }
    }
  }
}

// Our files of the plasma picture against cjpeg -dct fast at the same
// quality; the PSNR floors are the measured values rounded down.
TEST_F(JpegEncPeer, PlasmaQualityFloors) {
  const int w = 640, h = 480;
  // The fixed seed makes the picture repeatable, which the measured floors depend on.
  ASSERT_EQ(Run("convert -seed 42 -size 640x480 plasma: -depth 8 " + Path("plasma.ppm")), 0);
  const Bytes rgb = LoadPnmPixels("plasma.ppm");
  ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
  struct Floor {
    int q;
    double psnr;
  } floors[] = {{50, 29.7}, {75, 31.2}, {90, 32.1}};  // measured: 29.73, 31.21, 32.14
  for (const Floor &f : floors) {
    EncodeOptions o;
    o.width = w;
    o.height = h;
    // Packed RGB at 3 bytes a pixel goes in, so the encoder's colour conversion and chroma
    // reduction count towards the PSNR too. colorMode 0 asks for the same 2x2 sampling as the
    // cjpeg run.
    o.layout = 16;
    o.colorMode = 0;
    o.quality = f.q;
    LayoutPlanes in;
    in.buffers = {rgb};
    in.planes = {const_cast<MByte *>(rgb.data())};
    in.pitches = {w * 3};
    EncodeResult r = Encode(o, in);
    ASSERT_EQ(r.destroy, 0);
    Save("ours.jpg", r.jpeg);
    // Both files are decoded by the same djpeg with the same settings, so a difference in PSNR
    // comes from the encoders.
    ASSERT_EQ(Run("djpeg -outfile " + Path("ours.ppm") + " " + Path("ours.jpg")), 0);
    ASSERT_EQ(Run("cjpeg -dct fast -quality " + std::to_string(f.q) + " -sample 2x2 -outfile " +
                  Path("ref.jpg") + " " + Path("plasma.ppm")),
              0);
    ASSERT_EQ(Run("djpeg -outfile " + Path("ref.ppm") + " " + Path("ref.jpg")), 0);
    const double ours = Psnr(rgb, LoadPnmPixels("ours.ppm"));
    const double ref = Psnr(rgb, LoadPnmPixels("ref.ppm"));
    printf("plasma q%d: ours %.2f dB %zu bytes, cjpeg -dct fast %.2f dB %zu bytes\n", f.q, ours, r.jpeg.size(),
           ref, Load("ref.jpg").size());
    // Only our own floor is asserted. The cjpeg figures and the file sizes are printed for
    // comparison and cannot fail the test.
    EXPECT_GE(ours, f.psnr);
  }
}

}  // namespace

#else
// Keeps the suite visible in builds without the peers, reported as skipped rather than absent.
TEST(JpegEncPeer, NeedsTheHostPeers) { GTEST_SKIP() << "libjpeg-turbo is linked on the host only"; }
#endif
