// The cropped load and the JPEG crop: rectangles of cjpeg pictures against
// djpeg -crop of the same rectangle, PNG and GIF rectangles against Pillow's
// crop (exact at unit scale) and resize, the in-place rounding of the
// rectangle, and the JPEG crop by path, which replaces the target only once
// the new file is complete. The crops are written to file_crop_out for the
// host check after this test (djpeg -strict, Pillow).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/codec_rig.h"
#include "imaging/file_ops_refs.h"
#include "qmbitmap.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"
#include "support/fake_codec.h"

namespace {

using codectest::LibraryManager;
using codectest::ReadStream;
using codectest::WriteStream;
using fileops::Bare;
using fileops::Freed;
using fileops::FromBitmap;
using fileops::Psnr;
using fileops::RefBytes;
using fileops::RefPixels;

constexpr MDWord kRgb = MPAF_RGB24_R8G8B8;
const std::string kOut = std::string(QM_TEST_BINARY_DIR) + "/file_crop_out";

// A whole file decoded by the library into R,G,B.
fileops::Pixels Decoded(hQMCM mgr, const std::string &bytes, MLong *w, MLong *h) {
  ReadStream s(bytes);
  MBITMAP bm = Bare();
  Freed keep{&bm};
  fileops::Pixels p;
  if (MdBitmapLoad(mgr, s.s, 0, &bm) != 0) return p;
  *w = bm.lWidth;
  *h = bm.lHeight;
  return FromBitmap(bm);
}

void WriteFile(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// R,G,B bytes cut to the bits of 5-6-5 pixels.
void Truncate565(fileops::Pixels *p) {
  for (size_t i = 0; i < p->data.size(); ++i) p->data[i] &= i % 3 == 1 ? 0xFC : 0xF8;
}

// The crops of the host step's table (tools/imaging/file_crop_refs.py CROPS).
struct CropCase {
  const char *name, *source;
  MLong W, H;
  MRECT rect;
  MDWord type;
};
const CropCase kCrops[] = {
    {"c420", "photo_420.jpg", 200, 150, {10, 21, 130, 138}, FILETYPE_JPEG},
    {"c420even", "photo_420.jpg", 200, 150, {10, 22, 130, 139}, FILETYPE_JPEG},  // bands on the 16-row grid
    {"c422", "photo_422.jpg", 200, 150, {8, 16, 168, 150}, FILETYPE_JPEG},
    {"c444", "photo_444.jpg", 200, 150, {6, 3, 86, 124}, FILETYPE_JPEG},  // 121 rows of 8-row MCUs
    {"cgrey", "photo_grey.jpg", 200, 150, {20, 7, 100, 140}, FILETYPE_JPEG},
    {"cgreyall", "photo_grey.jpg", 200, 150, {0, 0, 200, 150}, FILETYPE_JPEG},
    {"c420png", "photo_420.jpg", 200, 150, {30, 40, 170, 130}, FILETYPE_PNG},
    {"c420half", "photo_420.jpg", 100, 75, {10, 10, 90, 60}, FILETYPE_JPEG},
};

TEST(JpegCrop, RectanglesMatchDjpegCrop) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  mkdir(kOut.c_str(), 0755);
  for (const CropCase &c : kCrops) {
    SCOPED_TRACE(c.name);
    ReadStream src(RefBytes(c.source));
    WriteStream out;
    MRECT rect = c.rect;
    ASSERT_EQ(MdBitmapJpgFileCrop(m.h, src.s, c.W, c.H, &rect, c.type, out.s), 0);
    const std::string bytes = out.Bytes();
    WriteFile(kOut + "/" + c.name + (c.type == FILETYPE_PNG ? ".png" : ".jpg"), bytes);
    const MLong rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    MLong w = 0, h = 0;
    fileops::Pixels ours = Decoded(m.h, bytes, &w, &h);
    ASSERT_EQ(w, rw);
    ASSERT_EQ(h, rh);
    fileops::Pixels ref = RefPixels(std::string("crop_") + c.name + ".rgb", rw, rh);
    if (c.type == FILETYPE_PNG) {
      // The PNG is written from 5-6-5 rows: both sides to 5-6-5.
      Truncate565(&ours);
      Truncate565(&ref);
    }
    EXPECT_GE(Psnr(ours, ref), 35.0);
    MDWord info[5] = {};
    ReadStream again(bytes);
    ASSERT_EQ(MdGetImgFileInfo(m.h, again.s, info), 0);
    EXPECT_EQ(info[0], c.type);
  }
}

TEST(JpegCrop, SmallRectangles) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  ReadStream src(RefBytes("photo_420.jpg"));
  WriteStream out;
  MRECT rect = {1, 1, 3, 3};
  ASSERT_EQ(MdBitmapJpgFileCrop(m.h, src.s, 200, 150, &rect, FILETYPE_JPEG, out.s), 0);
  EXPECT_EQ(rect.right, 2);
  EXPECT_EQ(rect.bottom, 2);
  MLong w = 0, h = 0;
  Decoded(m.h, out.Bytes(), &w, &h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  // The decoder's index interval of the manager is put back: absent stays
  // absent, a value set stays.
  MLong interval = 0;
  EXPECT_NE(QMCM_GetGlobalData(m.h, QMCM_GLOBAL_JPEGDEC_OPTION, &interval, 4), 0);
  const MLong seven = 7;
  ASSERT_EQ(QMCM_SetGlobalData(m.h, QMCM_GLOBAL_JPEGDEC_OPTION, &seven, 4), 0);
  WriteStream again;
  rect = {1, 1, 3, 3};
  ASSERT_EQ(MdBitmapJpgFileCrop(m.h, src.s, 200, 150, &rect, FILETYPE_JPEG, again.s), 0);
  ASSERT_EQ(QMCM_GetGlobalData(m.h, QMCM_GLOBAL_JPEGDEC_OPTION, &interval, 4), 0);
  EXPECT_EQ(interval, 7);
  QMCM_RemoveGlobalData(m.h, QMCM_GLOBAL_JPEGDEC_OPTION);
  // A rectangle of fewer than 16 rows at the picture's bottom: its one band
  // ends at the rectangle, not 16 rows down past the picture.
  WriteStream low;
  rect = {0, 141, 32, 150};
  ASSERT_EQ(MdBitmapJpgFileCrop(m.h, src.s, 200, 150, &rect, FILETYPE_JPEG, low.s), 0);
  Decoded(m.h, low.Bytes(), &w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 9);
}

TEST(JpegCrop, RefusalsWriteNothing) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  struct Refusal {
    const char *source;
    MLong W, H;
    MRECT rect;
    MDWord type;
  } cases[] = {
      {"pic.png", 100, 80, {0, 0, 10, 10}, FILETYPE_JPEG},        // not a JPEG
      {"photo_420.jpg", 200, 150, {0, 0, 10, 10}, FILETYPE_GIF},  // not an output type
      {"photo_420.jpg", 200, 150, {0, 0, 201, 10}, FILETYPE_JPEG},
      {"photo_420.jpg", 200, 150, {5, 5, 5, 10}, FILETYPE_JPEG},
      {"photo_420.jpg", 0, 150, {0, 0, 1, 1}, FILETYPE_JPEG},
  };
  for (const Refusal &c : cases) {
    ReadStream src(RefBytes(c.source));
    WriteStream out;
    MRECT rect = c.rect;
    EXPECT_EQ(MdBitmapJpgFileCrop(m.h, src.s, c.W, c.H, &rect, c.type, out.s), 2) << c.source;
    EXPECT_EQ(MStreamGetSize(out.s), 0);
  }
}

// A scratch folder with a copy of a reference file.
struct Scratch {
  std::string dir;
  Scratch() {
    char tmpl[] = "/tmp/qm_crop_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() {
    for (const char *n : {"a.jpg", "a.jpg_tmp", "b.png", "b.png_tmp"}) unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
  }
  std::string Put(const std::string &name, const std::string &bytes) {
    WriteFile(dir + "/" + name, bytes);
    return dir + "/" + name;
  }
  std::string Read(const std::string &name) {
    std::vector<uint8_t> b;
    qmtest::ReadFileBytes(dir + "/" + name, &b);
    return std::string(b.begin(), b.end());
  }
};

TEST(JpegCrop, ByPathInPlaceAndFailuresLeaveTheFile) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  Scratch t;
  const std::string photo = RefBytes("photo_420.jpg");
  const std::string path = t.Put("a.jpg", photo);
  MRECT rect = {16, 16, 80, 64};
  ASSERT_EQ(MdBitmapJpgFileCrop2(m.h, path.c_str(), 200, 150, &rect, FILETYPE_JPEG, path.c_str()), 0);
  MLong w = 0, h = 0;
  Decoded(m.h, t.Read("a.jpg"), &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_FALSE(Exists(path + "_tmp"));

  const std::string png = RefBytes("pic.png");
  const std::string pngPath = t.Put("b.png", png);
  rect = {0, 0, 10, 10};
  EXPECT_EQ(MdBitmapJpgFileCrop2(m.h, pngPath.c_str(), 100, 80, &rect, FILETYPE_JPEG, pngPath.c_str()), 2);
  EXPECT_EQ(t.Read("b.png"), png);
  EXPECT_FALSE(Exists(pngPath + "_tmp"));
  EXPECT_EQ(MdBitmapJpgFileCrop2(m.h, (t.dir + "/none.jpg").c_str(), 200, 150, &rect, FILETYPE_JPEG,
                                 pngPath.c_str()),
            0x1006);
  EXPECT_EQ(MdBitmapJpgFileCrop2(m.h, path.c_str(), 64, 48, &rect, FILETYPE_JPEG, "/nonexistent/dir/x.jpg"),
            0x1007);
}

// A decoder that fails on its third band: the crop ends with its status and
// the photo replaced in place stays byte for byte.
TEST(JpegCrop, FailedBandEndsTheCropAndKeepsTheFile) {
  QM_NEED_FILE_OPS_REFS();
  hQMCM mgr = nullptr;
  ASSERT_EQ(QMCM_Create(nullptr, &mgr), 0);
  qmtest::FakeCodecPlan dec;
  dec.id = 0x81009201u;
  dec.subType = CODEC_SUBTYPE_JPEG;
  const MDWord rgb565 = MdUtilPixelFormatNew2Old(MPAF_RGB16_R5G6B5);
  dec.AnswerU32(CODEC_PROP_NATIVE_FORMAT, rgb565);
  dec.AnswerPair(CODEC_PROP_IMAGE_SIZE, 200, 150);
  dec.AnswerPair(CODEC_PROP_OUTPUT_SIZE, 200, 150);
  dec.AnswerU32(CODEC_PROP_TRANSFER_MODE, CODEC_TRANSFER_BLOCK);
  dec.blockPitches[0] = 2 * 64;
  dec.blockPlanes[0].assign(16 * 2 * 64, 0x42);
  dec.blockRows = 16;
  dec.failScanAfter = 2;
  dec.scanResult = 0x1006;
  ASSERT_EQ(qmtest::RegisterFake(mgr, 0, &dec), 0);
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_PNG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_PNG, 3, MEncoder_PNGCreate);
  Scratch t;
  const std::string photo = RefBytes("photo_420.jpg");
  const std::string path = t.Put("a.jpg", photo);
  MRECT rect = {0, 0, 64, 100};
  EXPECT_EQ(MdBitmapJpgFileCrop2(mgr, path.c_str(), 200, 150, &rect, FILETYPE_PNG, path.c_str()), 0x1006);
  EXPECT_EQ(dec.Count("Scanlines"), 3);
  EXPECT_EQ(t.Read("a.jpg"), photo);
  EXPECT_FALSE(Exists(path + "_tmp"));
  QMCM_Destroy(mgr);
}

// The BMP road through a recording encoder: 5-6-5 rows in bands of 16, the
// last band only the rows left, the pixels those of djpeg's crop.
TEST(JpegCrop, BandsOf565RowsReachTheEncoder) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  qmtest::FakeCodecPlan enc;
  enc.id = 0x81009202u;
  enc.mainType = QMCM_MAINTYPE_ENCODER;
  enc.subType = CODEC_SUBTYPE_BMP;
  enc.encFormatRewrite = MdUtilPixelFormatNew2Old(MPAF_RGB16_R5G6B5);
  enc.rowBytes = 120 * 2;
  ASSERT_EQ(qmtest::RegisterFake(m.h, 0, &enc), 0);
  ReadStream src(RefBytes("photo_420.jpg"));
  WriteStream out;
  MRECT rect = {10, 21, 130, 62};  // 41 rows: 16, 16 and 9
  ASSERT_EQ(MdBitmapJpgFileCrop(m.h, src.s, 200, 150, &rect, FILETYPE_BMP, out.s), 0);
  std::vector<MDWord> bands;
  for (const qmtest::FakeCall &c : enc.calls)
    if (c.op == "Scanlines") bands.push_back(c.size);
  EXPECT_EQ(bands, (std::vector<MDWord>{16, 16, 9}));
  ASSERT_EQ(enc.received.size(), 41u);
  fileops::Pixels got;
  got.w = 120;
  got.h = 41;
  for (const std::vector<uint8_t> &row : enc.received)
    for (int x = 0; x < 120; ++x) {
      const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
      got.data.push_back(static_cast<uint8_t>((v >> 8) & 0xF8));
      got.data.push_back(static_cast<uint8_t>((v >> 3) & 0xFC));
      got.data.push_back(static_cast<uint8_t>((v << 3) & 0xF8));
    }
  // djpeg's crop of rows 21 to 138; the first 41 of them, cut to 5-6-5.
  fileops::Pixels ref = RefPixels("crop_c420.rgb", 120, 117);
  ref.h = 41;
  ref.data.resize(120 * 41 * 3);
  Truncate565(&ref);
  EXPECT_GE(Psnr(got, ref), 35.0);
}

struct LoadCase {
  const char *source;
  MLong W, H;
  MRECT rect;
  MLong bmW, bmH;     // 0: the bitmap is given without a size
  MRECT rectAfter;
  const char *ref;    // R,G,B of the result
  double minPsnr;     // 99: exact
};

TEST(CroppedLoad, RectanglesAgainstDjpegAndPillow) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  const LoadCase cases[] = {
      {"photo_420.jpg", 200, 150, {10, 21, 130, 138}, 0, 0, {10, 21, 130, 138}, "crop_c420.rgb", 35},
      {"photo_444.jpg", 200, 150, {6, 3, 86, 124}, 0, 0, {6, 3, 86, 124}, "crop_c444.rgb", 35},
      {"photo_420.jpg", 100, 75, {10, 10, 90, 60}, 0, 0, {10, 10, 90, 60}, "crop_c420half.rgb", 35},
      {"pic.png", 100, 80, {10, 10, 50, 40}, 40, 30, {0, 0, 40, 30}, "pic_png_crop.rgb", 99},
      {"pic.png", 100, 80, {10, 10, 50, 40}, 20, 15, {0, 0, 20, 15}, "pic_png_small.rgb", 30},
      {"pic.gif", 100, 100, {10, 10, 20, 20}, 0, 0, {0, 0, 10, 10}, "pic_gif_crop.rgb", 99},
  };
  for (const LoadCase &c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.ref + " " + std::to_string(c.bmW));
    ReadStream src(RefBytes(c.source));
    MBITMAP bm = Bare(c.bmW, c.bmH);
    Freed keep{&bm};
    MRECT rect = c.rect;
    ASSERT_EQ(MdBitmapLoadFilewithCrop(m.h, src.s, c.W, c.H, &rect, &bm), 0);
    EXPECT_EQ(rect.left, c.rectAfter.left);
    EXPECT_EQ(rect.top, c.rectAfter.top);
    EXPECT_EQ(rect.right, c.rectAfter.right);
    EXPECT_EQ(rect.bottom, c.rectAfter.bottom);
    const MLong w = c.bmW ? c.bmW : c.rect.right - c.rect.left, h = c.bmH ? c.bmH : c.rect.bottom - c.rect.top;
    ASSERT_EQ(bm.lWidth, w);
    ASSERT_EQ(bm.lHeight, h);
    EXPECT_GE(Psnr(FromBitmap(bm), RefPixels(c.ref, w, h)), c.minPsnr);
  }
}

TEST(CroppedLoad, RoundingFormatsAndFailures) {
  QM_NEED_FILE_OPS_REFS();
  LibraryManager m;
  ReadStream jpeg(RefBytes("photo_420.jpg"));
  {
    MBITMAP bm = Bare();
    Freed keep{&bm};
    MRECT rect = {1, 3, 5, 7};
    ASSERT_EQ(MdBitmapLoadFilewithCropEx(m.h, jpeg.s, 200, 150, &rect, &bm), 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 4);
    EXPECT_EQ(rect.top, 3);
    EXPECT_EQ(bm.lWidth, 4);
    EXPECT_EQ(bm.lHeight, 4);
  }
  {
    // A reference size other than the picture's, into a bitmap of its own size.
    MBITMAP bm = Bare(50, 50);
    Freed keep{&bm};
    MRECT rect = {0, 0, 100, 100};
    EXPECT_EQ(MdBitmapLoadFilewithCrop(m.h, jpeg.s, 200, 200, &rect, &bm), 0);
    EXPECT_EQ(bm.lWidth, 50);
  }
  for (MDWord format : {0x50000811u, 0x37000777u, 0x64000000u}) {
    MBITMAP bm = Bare(0, 0, format);
    MRECT rect = {0, 0, 10, 10};
    EXPECT_EQ(MdBitmapLoadFilewithCrop(m.h, jpeg.s, 200, 150, &rect, &bm), 2) << std::hex << format;
    EXPECT_EQ(bm.pPlane[0], nullptr);
  }
  MBITMAP bm = Bare();
  MRECT bad = {0, 0, 201, 10};
  EXPECT_EQ(MdBitmapLoadFilewithCrop(m.h, jpeg.s, 200, 150, &bad, &bm), 2);
  MRECT rect = {0, 0, 10, 10};
  EXPECT_EQ(MdBitmapLoadFilewithCrop(nullptr, jpeg.s, 200, 150, &rect, &bm), 2);
  EXPECT_EQ(MdBitmapLoadFilewithCrop2(m.h, "/nonexistent/a.jpg", 200, 150, &rect, &bm), 0x1008);
  // A truncated JPEG: the planes allocated for it are freed again.
  const std::string photo = RefBytes("photo_420.jpg");
  ReadStream cut(photo.substr(0, 300));
  EXPECT_NE(MdBitmapLoadFilewithCrop(m.h, cut.s, 200, 150, &rect, &bm), 0);
  EXPECT_EQ(bm.pPlane[0], nullptr);
}

}  // namespace
