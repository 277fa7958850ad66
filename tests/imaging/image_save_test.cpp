// Saving bitmaps through the registered encoders: JPEG from each source
// layout read back by the library's decoder, the quality and type rules,
// and path forms that never harm an existing file.
#include <gtest/gtest.h>
#include <math.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "imaging/codec_rig.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"
#include "support/fake_codec.h"
#include "support/jpeg_decode.h"
#include "support/stream_scratch.h"
#include "support/test_bitmap.h"

namespace {

using codectest::WriteStream;
using qmtest::TestBitmap;

// A smooth picture with some texture: luma and chroma that JPEG keeps well.
MByte Luma(int x, int y) { return static_cast<MByte>(128 + 90 * sin(x * 0.05) * cos(y * 0.04) + 10 * sin(x * 0.7)); }
// U and V both stay within 88 to 168, and Luma's two terms add at most 100 to either side of 128,
// so the casts to a byte cannot wrap.
MByte ChromaU(int x, int y) { return static_cast<MByte>(128 + 40 * sin((x + y) * 0.03)); }
MByte ChromaV(int x, int y) { return static_cast<MByte>(128 + 40 * cos((x - y) * 0.025)); }

// Writes the same picture into each layout, so the decoded results can all be held against Luma.
// The bitmap's own format picks the branch, and rows are reached through At or the pitch because a
// pitch may exceed the width.
void FillPicture(TestBitmap &b) {
  MBITMAP &bm = b.bm;
  for (int y = 0; y < bm.lHeight; ++y)
    for (int x = 0; x < bm.lWidth; ++x) {
      switch (bm.dwPixelArrayFormat) {
        case MPAF_GRAY8: *b.At(0, x, y) = Luma(x, y); break;
        case MPAF_YUV_PLANAR_420:
          *b.At(0, x, y) = Luma(x, y);
          // One chroma sample serves a 2x2 luma cell and is taken at the cell's top-left pixel:
          // luma (6, 4) fills chroma (3, 2).
          if (x % 2 == 0 && y % 2 == 0) {
            *b.At(1, x / 2, y / 2) = ChromaU(x, y);
            *b.At(2, x / 2, y / 2) = ChromaV(x, y);
          }
          break;
        case MPAF_YUV_NV21:
          *b.At(0, x, y) = Luma(x, y);
          if (x % 2 == 0 && y % 2 == 0) {
            // V comes first in each interleaved pair. Two bytes cover two luma columns, so an even
            // x is already the byte offset: x = 6 puts V at 6 and U at 7.
            b.bm.pPlane[2][(y / 2) * bm.lPitch[2] + x] = ChromaV(x, y);
            b.bm.pPlane[2][(y / 2) * bm.lPitch[2] + x + 1] = ChromaU(x, y);
          }
          break;
        // Any format not named above lands here and is written as three bytes per pixel, so a new
        // layout of another size needs its own case.
        default: {  // 24-bit: a grey picture in both orders
          MByte *p = b.At(0, x, y, 3);
          p[0] = p[1] = p[2] = Luma(x, y);
        }
      }
    }
}

// Returns whatever reached the stream, also after a failure, so a caller can check that a refused
// save wrote nothing. The coded format is 4:2:0 for every source layout.
std::string SaveJpeg(hQMCM mgr, MBITMAP *bm, MLong quality, MRESULT *rc) {
  WriteStream out;
  *rc = MdBitmapSaveEx(mgr, out.s, FILETYPE_JPEG, bm, quality, MPAF_YUV_PLANAR_420);
  return out.Bytes();
}

// PSNR of the decoded luma against the picture's.
double LumaPsnr(const std::string &jpeg, int w, int h) {
  jpegtest::Image img = jpegtest::DecodeBands(jpeg, 1);
  // A failed decode counts as 0 dB, which falls below every floor used here and keeps planes[0]
  // from being read when there is none.
  if (img.result != 0 || img.planes.empty()) return 0;
  // The reference is recomputed from Luma, not copied from the bitmap. Grey pixels with equal
  // components have that same luma, so one reference also fits the 24-bit sources, and their
  // colour conversion is measured along with the coding.
  jpegtest::Plane ref;
  ref.width = w;
  ref.height = h;
  ref.data.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ref.data[static_cast<size_t>(y) * w + x] = Luma(x, y);
  return jpegtest::Compare(img.planes[0], ref).psnr;
}

TEST(ImageSave, JpegFromEachLayoutDecodesBack) {
  codectest::LibraryManager lib;
  for (MDWord format : {MPAF_YUV_PLANAR_420, MPAF_YUV_NV21, MPAF_RGB24_B8G8R8, MPAF_RGB24_R8G8B8, MPAF_GRAY8}) {
    SCOPED_TRACE(format);
    TestBitmap b(format, 160, 120);
    ASSERT_EQ(b.status, 0);
    FillPicture(b);
    MRESULT rc;
    const std::string jpeg = SaveJpeg(lib.h, &b, 90, &rc);
    ASSERT_EQ(rc, QM_OK);
    // With a peak of 255, 38 dB allows a mean squared error of about 10.3, roughly three grey
    // levels per pixel.
    EXPECT_GE(LumaPsnr(jpeg, 160, 120), 38.0);
    // For djpeg -strict and Pillow after the test (host step).
    const std::string dir = std::string(QM_TEST_BINARY_DIR) + "/image_save_files";
    // The result is ignored because the folder may be there from an earlier run.
    mkdir(dir.c_str(), 0755);
    char name[64];
    // The format value in the name keeps the five layouts from overwriting each other's file.
    snprintf(name, sizeof name, "/%08x.jpg", format);
    streamscratch::WriteFile(dir + name, jpeg);
  }
}

// The NV21 road converts to 4:2:0 planes before coding: its JPEG is the
// one of the same picture saved from I420, byte for byte, through the fast
// converter member (sizes of whole 4x4 cells) and the generic kernel.
TEST(ImageSave, Nv21SavesTheBytesOfI420) {
  codectest::LibraryManager lib;
  // Both widths and the height are even, so chroma divides evenly: 80 or 81 columns by 59 rows.
  for (int w : {160, 162}) {
    TestBitmap nv21(MPAF_YUV_NV21, w, 118), i420(MPAF_YUV_PLANAR_420, w, 118);
    ASSERT_EQ(nv21.status, 0);
    ASSERT_EQ(i420.status, 0);
    FillPicture(nv21);
    FillPicture(i420);
    MRESULT rc1, rc2;
    const std::string a = SaveJpeg(lib.h, &nv21, 90, &rc1), b = SaveJpeg(lib.h, &i420, 90, &rc2);
    ASSERT_EQ(rc1, QM_OK);
    ASSERT_EQ(rc2, QM_OK);
    // Two empty outputs would also compare equal, so the size shows that something was really
    // coded.
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b) << "width " << w;
  }
}

TEST(ImageSave, QualityRulesAndRisingFidelity) {
  codectest::LibraryManager lib;
  TestBitmap b(MPAF_YUV_PLANAR_420, 96, 64);
  FillPicture(b);
  // Values just outside 0 to 100 are refused, while both ends of the range are accepted.
  struct Case { MLong quality; MRESULT rc; } cases[] = {{101, QM_ERR_BAD_ARG}, {-1, QM_ERR_BAD_ARG}, {100, QM_OK}, {0, QM_OK}, {3, QM_OK}};
  std::string q0, q3;
  for (const Case &c : cases) {
    MRESULT rc;
    const std::string bytes = SaveJpeg(lib.h, &b, c.quality, &rc);
    EXPECT_EQ(rc, c.rc) << c.quality;
    if (c.rc != QM_OK) {
      // The quality must be refused before any byte goes out.
      EXPECT_TRUE(bytes.empty()) << c.quality;
    }
    if (c.quality == 0) q0 = bytes;
    if (c.quality == 3) q3 = bytes;
  }
  EXPECT_EQ(q0, q3);  // 0 is written as 3
  // Starting at 0 makes a failed save or decode show up at the first step, since LumaPsnr then
  // gives 0 and the comparison is strict.
  double last = 0;
  for (MLong q : {50, 75, 90}) {
    MRESULT rc;
    const double psnr = LumaPsnr(SaveJpeg(lib.h, &b, q, &rc), 96, 64);
    EXPECT_GT(psnr, last) << q;
    last = psnr;
  }
}

TEST(ImageSave, RefusalsAndArguments) {
  codectest::LibraryManager lib;
  TestBitmap b(MPAF_RGB24_B8G8R8, 16, 16);
  WriteStream out;
  for (MDWord type : {FILETYPE_GIF, FILETYPE_WBMP}) {
    EXPECT_EQ(MdBitmapSave(lib.h, out.s, type, &b), QM_ERR_UNSUPPORTED);
    EXPECT_EQ(MdBitmapSaveEx(lib.h, out.s, type, &b, 90, MPAF_RGB24_B8G8R8), QM_ERR_UNSUPPORTED);
  }
  // The four refused calls above share this stream, so one size check covers them all.
  EXPECT_EQ(MStreamGetSize(out.s), 0);
  EXPECT_EQ(MdBitmapSave(lib.h, out.s, 0, &b), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapSave(nullptr, out.s, FILETYPE_JPEG, &b), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapSave(lib.h, nullptr, FILETYPE_JPEG, &b), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapSave(lib.h, out.s, FILETYPE_JPEG, nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdBitmapSave(lib.h, out.s, FILETYPE_BMP, &b), QM_ERR_BAD_ARG);  // no BMP encoder registered
  EXPECT_EQ(MdUtilPixelFormatNew2Old(MPAF_YUV_PLANAR_420), 15u);
}

TEST(ImageSave, PassesTheBitmapFormatAndBmpSwitch) {
  // The fake records its calls in this plan, which must therefore outlive the manager it is
  // registered with.
  qmtest::FakeCodecPlan bmp;
  bmp.id = 0x81002001u;
  bmp.mainType = QMCM_MAINTYPE_ENCODER;
  bmp.subType = CODEC_SUBTYPE_BMP;
  hQMCM mgr = nullptr;
  QMCM_Create(nullptr, &mgr);
  ASSERT_EQ(qmtest::RegisterFake(mgr, 0, &bmp), QM_OK);
  TestBitmap b(MPAF_RGB24_B8G8R8, 8, 4);
  WriteStream out;
  EXPECT_EQ(MdBitmapSave(mgr, out.s, FILETYPE_BMP, &b), QM_OK);
  EXPECT_EQ(bmp.Count("SetProp", 0x2203), 1);
  // The four rows must arrive in a single call, not one call per row.
  EXPECT_EQ(bmp.Count("Scanlines"), 1);
  // Checked before the manager is destroyed, so the save itself has to release the encoder.
  EXPECT_EQ(bmp.live, 0);
  QMCM_Destroy(mgr);
}

class ImageSavePath : public streamscratch::ScratchDirTest {
 public:
  ImageSavePath() : ScratchDirTest("image_save_") {}
};

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Masks off the file type bits, leaving 0640 of 0100640. A missing file gives 0, which matches
// none of the modes expected below.
mode_t ModeOf(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(ImageSavePath, WritesAndKeepsTheMode) {
  codectest::LibraryManager lib;
  TestBitmap b(MPAF_YUV_PLANAR_420, 64, 48);
  FillPicture(b);
  const std::string path = dir_ + "/photo.jpg";
  // An old file with a mode of its own lets one save show both that the content is replaced and
  // that the permissions survive.
  streamscratch::WriteFile(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  EXPECT_EQ(MdBitmapSave2(lib.h, path.c_str(), FILETYPE_JPEG, &b), QM_OK);
  EXPECT_GE(LumaPsnr(streamscratch::ReadFile(path), 64, 48), 38.0);
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_FALSE(Exists(path + "_tmp"));
  // A folder that does not exist is reported as a write failure, not as a bad argument.
  EXPECT_EQ(MdBitmapSave2(lib.h, (dir_ + "/missing/x.jpg").c_str(), FILETYPE_JPEG, &b), QM_ERR_WRITE);
}

// Four failing saves aim at the same path, and the checks at the end hold for all of them
// together: old bytes, old mode and no temporary.
TEST_F(ImageSavePath, FailuresLeaveTheOldFile) {
  codectest::LibraryManager lib;
  TestBitmap b(MPAF_YUV_PLANAR_420, 64, 48);
  const std::string path = dir_ + "/keep.jpg", fresh = dir_ + "/fresh.gif";
  streamscratch::WriteFile(path, "the old bytes");
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  // A refused type creates nothing and empties nothing.
  EXPECT_EQ(MdBitmapSave2(lib.h, fresh.c_str(), FILETYPE_GIF, &b), QM_ERR_UNSUPPORTED);
  EXPECT_FALSE(Exists(fresh));
  EXPECT_EQ(MdBitmapSaveEx2(lib.h, path.c_str(), FILETYPE_WBMP, &b, 90, MPAF_YUV_PLANAR_420), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(MdBitmapSaveEx2(lib.h, path.c_str(), FILETYPE_JPEG, &b, 101, MPAF_YUV_PLANAR_420), QM_ERR_BAD_ARG);
  // An encoder failing mid-way.
  qmtest::FakeCodecPlan failing;
  failing.id = 0x81002001u;
  failing.mainType = QMCM_MAINTYPE_ENCODER;
  failing.subType = CODEC_SUBTYPE_BMP;
  failing.failScanAfter = 0;
  // The save must hand back this very code from the encoder.
  failing.scanResult = QM_ERR_WRITE;
  hQMCM mgr = nullptr;
  QMCM_Create(nullptr, &mgr);
  ASSERT_EQ(qmtest::RegisterFake(mgr, 0, &failing), QM_OK);
  TestBitmap rgb(MPAF_RGB24_B8G8R8, 8, 4);
  EXPECT_EQ(MdBitmapSave2(mgr, path.c_str(), FILETYPE_BMP, &rgb), QM_ERR_WRITE);
  QMCM_Destroy(mgr);
  // A file-size limit below the photo's size.
  TestBitmap big(MPAF_YUV_PLANAR_420, 256, 256);
  FillPicture(big);
  // Going over the size limit raises SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write returns an error that the save can report.
  void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit low = saved;
  // Only the soft limit is lowered; an unprivileged process could not raise the hard limit again
  // afterwards.
  low.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &low);
  // The result is kept and checked after the limit is lifted, because the limit applies to every
  // file the process writes, a test report included.
  const MRESULT limited = MdBitmapSave2(lib.h, path.c_str(), FILETYPE_JPEG, &big);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old);
  EXPECT_EQ(limited, QM_ERR_WRITE);
  EXPECT_EQ(streamscratch::ReadFile(path), "the old bytes");
  EXPECT_EQ(ModeOf(path), 0604u);
  EXPECT_FALSE(Exists(path + "_tmp"));
}

}  // namespace

namespace {

// Floors locked at the measured luma PSNR of a second-generation save at
// quality 90 (34.96 and 34.90 dB; Pillow's re-encode of the same photos
// gives 38.1 and 48.6 dB, its quantised coefficients landing where the
// photo's were).
TEST(ImageSave, PhotoKeepsItsLumaAtQuality90) {
  struct Case { const char *name; double floor; } cases[] = {{"2007_007763", 34.9}, {"2008_001322", 34.8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(QM_DATA_DIR) + "/eval/voc9/" + c.name + ".jpg";
    const std::string photo = streamscratch::ReadFile(path);
    // Skipping returns from the whole test, so one absent photo also leaves out those after it.
    if (photo == "<missing>") GTEST_SKIP() << "no photo at " << path;
    codectest::LibraryManager lib;
    codectest::ReadStream in(photo);
    MBITMAP src = {};
    // Only the wanted layout is set; the size and planes are read from the structure after the
    // load.
    src.dwPixelArrayFormat = MPAF_YUV_PLANAR_420;
    ASSERT_EQ(MdBitmapLoad(lib.h, in.s, 0, &src), QM_OK);
    MRESULT rc;
    const std::string saved = SaveJpeg(lib.h, &src, 90, &rc);
    ASSERT_EQ(rc, QM_OK);
    jpegtest::Image back = jpegtest::DecodeBands(saved, 1);
    ASSERT_EQ(back.result, 0);
    jpegtest::Plane luma;
    luma.width = src.lWidth;
    luma.height = src.lHeight;
    // The reference is the photo as loaded, so only the loss of the second save is measured. Rows
    // are copied one by one to drop the padding between width and pitch.
    for (MLong y = 0; y < src.lHeight; ++y)
      luma.data.insert(luma.data.end(), src.pPlane[0] + y * src.lPitch[0], src.pPlane[0] + y * src.lPitch[0] + src.lWidth);
    EXPECT_GE(jpegtest::Compare(back.planes[0], luma).psnr, c.floor);
    MdBitmapFree(&src);
  }
}

}  // namespace
