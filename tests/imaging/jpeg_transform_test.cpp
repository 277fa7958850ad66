// The JPEG transform plug-in, loaded through an INI registry: its answers,
// and turned and mirrored pictures whose quantised blocks equal those of
// libjpeg-turbo's lossless jpegtran -perfect (reference files of a host
// setup step) for every code and sampling.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "codecs/exif/exif_info.h"
#include "codecs/exif/exif_reader.h"
#include "codecs/exif/exif_segments.h"
#include "imaging/codec_rig.h"
#include "imaging/jpeg_transform_rig.h"
#include "imaging/jpeg_transform_abi.h"
#include "qjljpeg.h"
#include "qmcm.h"
#include "qmimgfile.h"
#include "support/file_bytes.h"

namespace {

using qmtest::ReadFileBytes;

using transformtest::Exists;
using transformtest::ExifWord;
using transformtest::kOut;
using transformtest::kRefs;
using transformtest::Out;
using transformtest::Ref;
using Manager = transformtest::PluginManager;

// A component handle points at an object whose first field is the pointer to its function table,
// hence the double indirection. FailingTransform below keeps its ops field first for the same
// reason.
const QMJpegTransformOps &Ops(MVoid *comp) { return **static_cast<const QMJpegTransformOps **>(comp); }

// True for the codes that exchange width and height: the quarter turns 3 and 5, and the mirrored
// quarter turns 6 and 7. Code 4, a half turn, keeps them.
bool Turned(MByte code) { return code == 3 || code == 5 || code == 6 || code == 7; }
// What two JPEG files are compared by: their quantised blocks, without going through pixels, so
// equality means that no further loss occurred. The colour type starts at 0xFF to stand apart from
// a value that was read.
struct Coefficients {
  MLong width = 0, height = 0;
  MByte colorType = 0xFF;
  std::vector<int16_t> blocks;
};

// Reads all quantised coefficients of a file into one vector. Every failure after the stream is
// open still runs through the clean-up at the end, and the caller gets false.
bool ReadCoefficients(const std::string &path, Coefficients *c) {
  HMSTREAM s = MStreamOpenFromFileS(path.c_str(), 1);
  if (s == MNull) return false;
  JpgDecCreateParams p = {};
  p.hStream = s;
  QJLJPGDEC dec = MNull;
  bool ok = qjlJpgDecoderCreate(&dec, &p) == QJL_JPG_OK;
  MLong size[2] = {0, 0}, count[2] = {0, 0}, blocks = 0;
  // The chain stops at the first failure, so no property is asked of a decoder that was not
  // created.
  ok = ok && qjlJpgDecoderGetProp(dec, QJL_JPGDEC_PROP_SIZE, size, 8) == QJL_JPG_OK &&
       qjlJpgDecoderGetProp(dec, QJL_JPGDEC_PROP_MCU_COUNT, count, 8) == QJL_JPG_OK &&
       qjlJpgDecoderGetProp(dec, QJL_JPGDEC_PROP_MCU_BLOCKS, &blocks, 4) == QJL_JPG_OK &&
       qjlJpgDecoderGetProp(dec, QJL_JPGDEC_PROP_COLOR_TYPE, &c->colorType, 1) == QJL_JPG_OK;
  if (ok) {
    c->width = size[0];
    c->height = size[1];
    // Coefficients in one row of MCUs. A 48x32 picture in 4:2:0 has 3 by 2 MCUs of 6 blocks, so a
    // row holds 3 * 6 * 64 = 1152 and the vector 2304.
    const MLong perRow = count[0] * blocks * 64;
    c->blocks.assign(perRow * count[1], 0);
    // The blocks of all components go into this single plane in MCU order, so the other two stay
    // null.
    MByte *planes[3] = {reinterpret_cast<MByte *>(c->blocks.data()), MNull, MNull};
    MLong pitches[3] = {perRow, 0, 0};
    JpgMCUTarget target = {planes, pitches};
    JpgMCUReadParams req = {QJL_JPG_MCU_COEF, count[0] * count[1], 0, 0, &target};
    ok = qjlJpgDecoderReadMCUs(dec, &req) == QJL_JPG_OK;
  }
  // The decoder goes before the stream it reads from.
  if (dec != MNull) qjlJpgDecoderDestroy(dec);
  MStreamClose(s);
  return ok;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would run on. One file is taken as the sign that the whole
// set was written.
#define SKIP_WITHOUT_REFS()                                                                    \
  if (!Exists(kRefs + "/src_420.jpg")) GTEST_SKIP() << "no reference files in " << kRefs \
                                                    << " (written by the host setup step)"

TEST(JpegTransform, ComesFromThePluginAndAnswersItsProperties) {
  SKIP_WITHOUT_REFS();
  Manager m;
  ASSERT_TRUE(m.h != MNull);
  MVoid *comp = MNull;
  ASSERT_EQ(QMCM_CreateComponent(m.h, QM_JPEG_TRANSFORM_ID, &comp), QM_OK);
  const QMJpegTransformOps &ops = Ops(comp);
  MDWord id = 0;
  EXPECT_EQ(ops.base.GetTypeID(comp, &id), QM_OK);
  EXPECT_EQ(id, QM_JPEG_TRANSFORM_ID);
  // Null streams are refused, and the same component must still accept a proper Init afterwards.
  QMJpegTransformInit bad = {1, MNull, MNull};
  EXPECT_EQ(ops.base.Init(comp, &bad), QM_ERR_BAD_ARG);
  HMSTREAM in = MStreamOpenFromFileS((kRefs + "/src_422.jpg").c_str(), 1);
  HMSTREAM out = MStreamOpenFromMemoryBlock(MNull, 0);
  QMJpegTransformInit init = {1, in, out};
  ASSERT_EQ(ops.base.Init(comp, &init), QM_OK);
  MLong format = 0, size[2] = {0, 0}, mcu[2] = {0, 0};
  EXPECT_EQ(ops.base.GetProp(comp, QM_JPEG_TRANSFORM_PROP_FORMAT, &format, 4), QM_OK);
  EXPECT_EQ(format, PAF_YUV422HPL);
  EXPECT_EQ(ops.base.GetProp(comp, QM_JPEG_TRANSFORM_PROP_SIZE, size, 8), QM_OK);
  EXPECT_EQ(size[0], 48);
  EXPECT_EQ(size[1], 32);
  EXPECT_EQ(ops.base.GetProp(comp, QM_JPEG_TRANSFORM_PROP_MCU_SIZE, mcu, 8), QM_OK);
  // In 4:2:2 an MCU covers 16x8 pixels: two luma blocks side by side and one block for each chroma
  // component, four in all.
  EXPECT_EQ(mcu[0], 16);
  EXPECT_EQ(mcu[1], 8);
  // A size pair needs 8 bytes, so a 4-byte buffer is refused instead of being half filled.
  EXPECT_EQ(ops.base.GetProp(comp, QM_JPEG_TRANSFORM_PROP_SIZE, size, 4), QM_ERR_BAD_ARG);
  // Only the whole picture, only codes 0 to 7, only rectangles inside it.
  MRECT part = {0, 0, 32, 32};
  EXPECT_EQ(ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_REGION, &part, 16), QM_ERR_BAD_ARG);
  MByte code = 8;
  EXPECT_EQ(ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_CODE, &code, 1), QM_ERR_BAD_ARG);
  QMJpegBlocks blocks = {QM_JPEG_BLOCKS_COEF};
  // One MCU row across the full width. It holds 48 / 16 = 3 MCUs of 4 blocks, and a block is 64
  // coefficients of 2 bytes, so the size is 3 * 4 * 128 = 1536 bytes.
  MRECT band = {0, 0, 48, 8};
  ASSERT_EQ(ops.Layout(comp, &band, &blocks), QM_OK);
  EXPECT_EQ(blocks.lDim1, 8);
  EXPECT_EQ(blocks.lDim2, 3);
  EXPECT_EQ(blocks.lSize, 3 * 4 * 128);
  std::vector<MByte> buffer(blocks.lSize);
  // Layout only reports the size; the memory belongs to the caller and has to be attached before
  // Read.
  blocks.pBuffer = buffer.data();
  // Starts at row 32, the first one below the picture.
  MRECT outside = {0, 32, 48, 40};
  EXPECT_EQ(ops.Read(comp, &outside, &blocks), QM_ERR_BAD_ARG);
  // Two MCU rows would need 3072 bytes, twice what the layout above was made for.
  MRECT twoRows = {0, 0, 48, 16};
  EXPECT_EQ(ops.Read(comp, &twoRows, &blocks), QM_ERR_BAD_ARG);  // more than the buffer holds
  // The component is destroyed before the streams it was given are closed.
  EXPECT_EQ(ops.base.Destroy(comp), QM_OK);
  MStreamClose(in);
  MStreamClose(out);
}

TEST(JpegTransform, RefusesWhatIsNotAJpeg) {
  SKIP_WITHOUT_REFS();
  Manager m;
  ASSERT_TRUE(m.h != MNull);
  MVoid *comp = MNull;
  ASSERT_EQ(QMCM_CreateComponent(m.h, QM_JPEG_TRANSFORM_ID, &comp), QM_OK);
  HMSTREAM in = MStreamOpenFromFileS((kRefs + "/source.ppm").c_str(), 1);
  HMSTREAM out = MStreamOpenFromMemoryBlock(MNull, 0);
  QMJpegTransformInit init = {1, in, out};
  // Any failure code will do here, but Destroy must still succeed on a component whose Init
  // failed.
  EXPECT_NE(Ops(comp).base.Init(comp, &init), QM_OK);
  EXPECT_EQ(Ops(comp).base.Destroy(comp), QM_OK);
  MStreamClose(in);
  MStreamClose(out);
}

// Every code on every sampling, through the file turn: the blocks of
// jpegtran -perfect, 4:2:2 and 4:4:0 exchanged when turned. The outputs stay
// for the host's djpeg check.
TEST(JpegTransform, EqualsJpegtranPerfectForEveryCode) {
  SKIP_WITHOUT_REFS();
  Manager m;
  ASSERT_TRUE(m.h != MNull);
  const char *kSources[] = {"420", "422", "440", "444", "grey", "420p", "420r"};
  // Indexed by the source's colour type. Types 1 and 2 change places under a quarter turn and the
  // others map to themselves.
  const MByte kTurnedType[5] = {0, 2, 1, 3, 4};
  for (const char *name : kSources) {
    Coefficients src;
    ASSERT_TRUE(ReadCoefficients(kRefs + "/src_" + name + ".jpg", &src)) << name;
    for (MByte code = 0; code < 8; ++code) {
      SCOPED_TRACE(std::string(name) + " code " + std::to_string(code));
      const std::string out = kOut + "/out_" + name + "_" + std::to_string(code) + ".jpg";
      // Rotation and flip for each code. Code 0 is asked for as flip 3, which counts as no flip,
      // because the plain pair 0 and 0 is refused as a bad argument.
      static const MLong kTurn[8][2] = {{0, 3}, {0, 1}, {0, 2}, {90, 0}, {180, 0}, {270, 0}, {90, 1}, {90, 2}};
      ASSERT_EQ(MdFileRotateFlip2(m.h, (kRefs + "/src_" + name + ".jpg").c_str(), out.c_str(), kTurn[code][0],
                                  kTurn[code][1]),
                QM_OK);
      Coefficients ours, theirs;
      ASSERT_TRUE(ReadCoefficients(out, &ours));
      // The identity has no reference file, so the source's own blocks are the expected result.
      if (code == 0) theirs = src;
      else ASSERT_TRUE(ReadCoefficients(kRefs + "/ref_" + name + "_" + std::to_string(code) + ".jpg", &theirs));
      // A quarter turn makes 32x48 out of 48x32.
      EXPECT_EQ(ours.width, Turned(code) ? src.height : src.width);
      EXPECT_EQ(ours.height, Turned(code) ? src.width : src.height);
      EXPECT_EQ(ours.colorType, Turned(code) ? kTurnedType[src.colorType] : src.colorType);
      // Holds the reference to the same expected type, so an unsuitable reference file shows up
      // here and not just as differing blocks.
      EXPECT_EQ(theirs.colorType, ours.colorType);
      EXPECT_TRUE(ours.blocks == theirs.blocks);
    }
  }
}


// Every rotation and flip pair maps to its code (180 with flip 1 is a
// top-bottom mirror; flip 3 counts as none); 0x92000005 is left at 1.
TEST(FileRotateFlip, AlignedPicturesEqualJpegtranPerfect) {
  SKIP_WITHOUT_REFS();
  Manager m;
  ASSERT_TRUE(m.h != MNull);
  // Several pairs lead to one code. A half turn mirrors both axes; a left-right flip then undoes
  // one of them, so 180 with flip 1 leaves the top-bottom mirror, code 2.
  struct Case { MLong rotation, flip; int code; } cases[] = {
      {0, 1, 1}, {0, 2, 2}, {90, 0, 3}, {180, 0, 4}, {270, 0, 5}, {90, 1, 6}, {90, 2, 7},
      {180, 1, 2}, {180, 2, 1}, {270, 1, 7}, {270, 2, 6}, {0, 3, 0}, {90, 5, 3}};
  for (const char *name : {"420", "grey"}) {
    Coefficients src;
    ASSERT_TRUE(ReadCoefficients(Ref(std::string("src_") + name + ".jpg"), &src));
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(name) + " rotation " + std::to_string(c.rotation) + " flip " + std::to_string(c.flip));
      // The name does not change between cases, so after the first one each call also has to
      // replace an existing file.
      const std::string out = Out(std::string("file_") + name + ".jpg");
      ASSERT_EQ(MdFileRotateFlip2(m.h, Ref(std::string("src_") + name + ".jpg").c_str(), out.c_str(), c.rotation, c.flip),
                QM_OK);
      Coefficients ours, theirs;
      ASSERT_TRUE(ReadCoefficients(out, &ours));
      if (c.code == 0) theirs = src;
      else ASSERT_TRUE(ReadCoefficients(Ref(std::string("ref_") + name + "_" + std::to_string(c.code) + ".jpg"), &theirs));
      EXPECT_EQ(ours.width, theirs.width);
      EXPECT_EQ(ours.colorType, theirs.colorType);
      EXPECT_TRUE(ours.blocks == theirs.blocks);
    }
  }
  // Read after all the turns on this manager. Starting from 0 shows that the 1 came from the call.
  MLong option = 0;
  EXPECT_EQ(QMCM_GetGlobalData(m.h, QMCM_GLOBAL_JPEGDEC_OPTION, &option, sizeof option), QM_OK);
  EXPECT_EQ(option, 1);
}

// EXIF kept: dimensions of the turned picture, the thumbnail turned with it;
// none written without EXIF in the source; without a thumbnail, none made.
TEST(FileRotateFlip, KeepsExifInStep) {
  SKIP_WITHOUT_REFS();
  Manager m;
  ASSERT_TRUE(m.h != MNull);
  // A width of -1 means that no EXIF is expected, and a thumbnail width of 0 that no thumbnail is.
  // The first case turns 48x32 into 32x48, and its 16x12 thumbnail into 12x16.
  struct Case { const char *source; MLong rotation, flip, width, height, thumbW, thumbH; } cases[] = {
      {"exif_thumb.jpg", 90, 0, 32, 48, 12, 16},
      {"exif_thumb.jpg", 0, 1, 48, 32, 16, 12},
      {"exif_thumb.jpg", 0, 3, 48, 32, 16, 12},
      {"exif_plain.jpg", 270, 0, 32, 48, 0, 0},
      {"src_420.jpg", 90, 0, -1, -1, 0, 0}};
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.rotation));
    // The index gives every case its own file, since three cases share one source.
    const std::string out = Out("exif_out_" + std::to_string(index++) + ".jpg");
    ASSERT_EQ(MdFileRotateFlip2(m.h, Ref(c.source).c_str(), out.c_str(), c.rotation, c.flip), QM_OK);
    HMSTREAM s = MStreamOpenFromFileS(out.c_str(), 1);
    ASSERT_TRUE(s != MNull);
    MeExifInfo *info = MNull;
    const bool hasExif = MeGetExifInfo(s, &info, 1) == 0 && info != MNull;
    EXPECT_EQ(hasExif, c.width > 0);
    if (hasExif) {
      // These two tags hold the picture's width and height. ExifWord gives -1 for a missing tag,
      // which no case with EXIF expects.
      EXPECT_EQ(ExifWord(info, 0xA002), c.width);
      EXPECT_EQ(ExifWord(info, 0xA003), c.height);
      MeFreeExifInfo(info);
    }
    // The EXIF reader has used this stream, so the thumbnail search is started again from the
    // beginning.
    MStreamSeek(s, STREAM_BEGIN, 0);
    MByte *thumb = MNull;
    MLong thumbSize = 0;
    const bool hasThumb = MeGetThumbnailData(s, &thumb, &thumbSize) == 0;
    EXPECT_EQ(hasThumb, c.thumbW > 0);
    if (hasThumb) {
      HMSTREAM t = MStreamOpenFromMemoryBlock(thumb, thumbSize);
      JpgDecCreateParams p = {};
      p.hStream = t;
      QJLJPGDEC dec = MNull;
      ASSERT_EQ(qjlJpgDecoderCreate(&dec, &p), QJL_JPG_OK);
      MLong size[2] = {0, 0};
      EXPECT_EQ(qjlJpgDecoderGetProp(dec, QJL_JPGDEC_PROP_SIZE, size, 8), QJL_JPG_OK);
      EXPECT_EQ(size[0], c.thumbW);
      EXPECT_EQ(size[1], c.thumbH);
      // The decoder and the memory stream both work on the thumbnail's bytes, so these are freed
      // last.
      qjlJpgDecoderDestroy(dec);
      MStreamClose(t);
      MeFreeThumbnailData(thumb);
    }
    MStreamClose(s);
  }
}

// In place by path; failures leave the file byte for byte and no temporary.
TEST(FileRotateFlip, ReplacesInPlaceOnlyWhenComplete) {
  SKIP_WITHOUT_REFS();
  Manager m;
  ASSERT_TRUE(m.h != MNull);
  std::vector<uint8_t> original, ppm, after;
  ASSERT_TRUE(ReadFileBytes(Ref("src_422.jpg"), &original));
  ASSERT_TRUE(ReadFileBytes(Ref("source.ppm"), &ppm));
  const std::string photo = Out("in_place.jpg");
  // Opening with "wb" empties the file, so each stage starts from exactly the bytes given,
  // whatever the stage before left behind.
  auto put = [&](const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(photo.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  };
  put(original);
  // Source and destination are the same path, so the input must stay readable until the output is
  // complete.
  ASSERT_EQ(MdFileRotateFlip2(m.h, photo.c_str(), photo.c_str(), 90, 0), QM_OK);
  Coefficients ours, theirs;
  ASSERT_TRUE(ReadCoefficients(photo, &ours));
  ASSERT_TRUE(ReadCoefficients(Ref("ref_422_3.jpg"), &theirs));
  EXPECT_TRUE(ours.blocks == theirs.blocks);
  // Not a JPEG: 2, the file as it was.
  put(ppm);
  EXPECT_EQ(MdFileRotateFlip2(m.h, photo.c_str(), photo.c_str(), 90, 0), QM_ERR_BAD_ARG);
  ASSERT_TRUE(ReadFileBytes(photo, &after));
  EXPECT_TRUE(after == ppm);
  // A truncated JPEG: a failure, the file as it was.
  std::vector<uint8_t> cut(original.begin(), original.begin() + original.size() / 3);
  put(cut);
  // Only the first third of the file is there. The test asks for some failure without fixing its
  // code; what counts is that the photo keeps its bytes.
  EXPECT_NE(MdFileRotateFlip2(m.h, photo.c_str(), photo.c_str(), 180, 0), QM_OK);
  ASSERT_TRUE(ReadFileBytes(photo, &after));
  EXPECT_TRUE(after == cut);
  EXPECT_FALSE(Exists(photo + "_tmp"));
}

TEST(FileRotateFlip, RefusesBadCallsAndNeedsTheComponent) {
  SKIP_WITHOUT_REFS();
  Manager m;
  ASSERT_TRUE(m.h != MNull);
  HMSTREAM in = MStreamOpenFromFileS(Ref("src_420.jpg").c_str(), 1);
  HMSTREAM out = MStreamOpenFromMemoryBlock(MNull, 0);
  EXPECT_EQ(MdFileRotateFlip(m.h, MNull, out, 90, 0), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdFileRotateFlip(m.h, in, MNull, 90, 0), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdFileRotateFlip(m.h, in, out, 45, 0), QM_ERR_BAD_ARG);
  // A call that would change nothing is refused, and so is the path form with 0 and 0 below.
  EXPECT_EQ(MdFileRotateFlip(m.h, in, out, 0, 0), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdFileRotateFlip2(m.h, MNull, "x.jpg", 90, 0), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdFileRotateFlip2(m.h, Ref("src_420.jpg").c_str(), Out("x.jpg").c_str(), 0, 0), QM_ERR_BAD_ARG);
  // A source that cannot be opened counts as a bad argument, not as a read error.
  EXPECT_EQ(MdFileRotateFlip2(m.h, Out("absent.jpg").c_str(), Out("x.jpg").c_str(), 90, 0), QM_ERR_BAD_ARG);
  // The stream form puts both streams back.
  MStreamSeek(in, STREAM_BEGIN, 5);
  // The turn succeeds although the stream stands at byte 5, so it cannot start reading from the
  // current position. Afterwards the input is back at 5 and the output at 0, ready to be read.
  EXPECT_EQ(MdFileRotateFlip(m.h, in, out, 90, 0), QM_OK);
  EXPECT_EQ(MStreamTell(in), 5);
  EXPECT_EQ(MStreamTell(out), 0);
  // A manager without the plug-in.
  codectest::LibraryManager bare;
  // The streams are the ones that just worked, so the absent component is what makes this call
  // fail.
  EXPECT_EQ(MdFileRotateFlip(bare.h, in, out, 90, 0), QM_ERR_BAD_ARG);
  MStreamClose(in);
  MStreamClose(out);
}

// A transform component that writes some bytes and fails on its second
// (last) band: the photo replaced in place stays byte for byte, no temporary left.
struct FailingTransform {
  // Has to be the first field, since callers find the function table through the start of the
  // object.
  const QMJpegTransformOps *ops;
  HMSTREAM target;
  // Counts the bands written, which both triggers the failure and lets the test see how far the
  // turn came.
  int writes;
};
// Static storage starts zeroed, so entries that CreateFailing does not set, such as GetTypeID,
// stay null.
QMJpegTransformOps g_failing;
// A single shared state, so only one of these components can be in use at a time.
FailingTransform g_failingState;

// Keeps the output stream without owning it; FailWrite puts its bytes there.
MRESULT FailInit(MHandle h, MVoid *arg) {
  static_cast<FailingTransform *>(h)->target = static_cast<QMJpegTransformInit *>(arg)->hTarget;
  return QM_OK;
}
// Nothing to free, because the state is a global.
MRESULT FailDestroy(MHandle) { return QM_OK; }
// Describes a 48x32 picture in 4:2:0 with 16x16 MCUs, which makes two bands. Any property other
// than format and size is answered with the MCU size, and the buffer length is not looked at.
MRESULT FailGet(MHandle, MDWord id, MVoid *data, MDWord) {
  const MLong values[3][2] = {{PAF_YUV420PL, 0}, {48, 32}, {16, 16}};
  const int i = id == QM_JPEG_TRANSFORM_PROP_FORMAT ? 0 : id == QM_JPEG_TRANSFORM_PROP_SIZE ? 1 : 2;
  memcpy(data, values[i], i == 0 ? 4 : 8);
  return QM_OK;
}
MRESULT FailSet(MHandle, MDWord, MVoid *, MDWord) { return QM_OK; }
// Three MCUs of 6 blocks at 128 bytes each make 2304 bytes for a band, in line with the sizes
// FailGet reports.
MRESULT FailLayout(MHandle, const MRECT *, QMJpegBlocks *b) {
  b->lDim1 = 16;
  b->lDim2 = 3;
  b->lSize = 3 * 6 * 128;
  return QM_OK;
}
// The buffer is left as it is; the coefficients do not matter because the output is thrown away.
MRESULT FailRead(MHandle, const MRECT *, QMJpegBlocks *) { return QM_OK; }
MRESULT FailTransform(MHandle, QMJpegBlocks *, QMJpegBlocks *) { return QM_OK; }
// Writes before it reports, so the output already holds 14 stray bytes when the second of the 32 /
// 16 = 2 bands fails.
MRESULT FailWrite(MHandle h, QMJpegBlocks *) {
  FailingTransform *t = static_cast<FailingTransform *>(h);
  MStreamWrite(t->target, "partial", 7);
  return ++t->writes == 2 ? QM_ERR_WRITE : QM_OK;
}
// Fills the table and sets the write count back to 0 at every creation, so the count belongs to
// the latest component.
MRESULT CreateFailing(hQMCM, MVoid **out) {
  g_failing.base.Init = FailInit;
  g_failing.base.Destroy = FailDestroy;
  g_failing.base.GetProp = FailGet;
  g_failing.base.SetProp = FailSet;
  g_failing.Layout = FailLayout;
  g_failing.Read = FailRead;
  g_failing.Transform = FailTransform;
  g_failing.Write = FailWrite;
  g_failingState = {&g_failing, MNull, 0};
  *out = &g_failingState;
  return QM_OK;
}

TEST(FileRotateFlip, AComponentFailingMidwayLeavesThePhoto) {
  SKIP_WITHOUT_REFS();
  codectest::LibraryManager m;
  // Registered under the plug-in's own id, in a manager without the plug-in, so the file turn
  // picks up this component.
  ASSERT_EQ(QMCM_RegisterEx(m.h, QM_JPEG_TRANSFORM_ID, QM_JPEG_TRANSFORM_MAINTYPE, QM_JPEG_TRANSFORM_SUBTYPE, 1,
                            CreateFailing),
            QM_OK);
  std::vector<uint8_t> original, after;
  ASSERT_TRUE(ReadFileBytes(Ref("src_420.jpg"), &original));
  const std::string photo = Out("failing.jpg");
  FILE *f = fopen(photo.c_str(), "wb");
  ASSERT_TRUE(f != MNull);
  fwrite(original.data(), 1, original.size(), f);
  fclose(f);
  // The component's error code must come through unchanged.
  EXPECT_EQ(MdFileRotateFlip2(m.h, photo.c_str(), photo.c_str(), 180, 0), QM_ERR_WRITE);
  // Two writes show that the turn really reached the last band, so the untouched photo is not due
  // to an early refusal.
  EXPECT_EQ(g_failingState.writes, 2);
  ASSERT_TRUE(ReadFileBytes(photo, &after));
  EXPECT_TRUE(after == original);
  EXPECT_FALSE(Exists(photo + "_tmp"));
}

}  // namespace
