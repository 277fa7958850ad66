// The JPEG transform plug-in, loaded through an INI registry: its answers,
// and turned and mirrored pictures whose quantised blocks equal those of
// libjpeg-turbo's lossless jpegtran -perfect (reference files of a host
// setup step) for every code and sampling.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "imaging/jpeg_transform_abi.h"
#include "qjljpeg.h"
#include "qmcm.h"

namespace {

const std::string kRefs = std::string(QM_TEST_BINARY_DIR) + "/jpeg_transform_refs";
const std::string kOut = std::string(QM_TEST_BINARY_DIR) + "/jpeg_transform_out";

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A manager whose registry names the plug-in.
struct Manager {
  hQMCM h = MNull;
  Manager() {
    mkdir(kOut.c_str(), 0755);
    const std::string reg = kOut + "/registry.ini";
    FILE *f = fopen(reg.c_str(), "wb");
    if (f == MNull) return;
    fprintf(f, "[%u]\r\nMAIN_TYPE=%u\r\nSUB_TYPE=%u\r\nPRIORITY=1\r\npath=%s\r\n", QM_JPEG_TRANSFORM_ID,
            QM_JPEG_TRANSFORM_MAINTYPE, QM_JPEG_TRANSFORM_SUBTYPE, QM_JPEG_TRANSFORM_PLUGIN);
    fclose(f);
    if (QMCM_Create(MNull, &h) != QM_OK) return;
    if (QMCM_SetDynComponentRegPath(h, reg.c_str()) != QM_OK) {
      QMCM_Destroy(h);
      h = MNull;
    }
  }
  ~Manager() {
    if (h != MNull) QMCM_Destroy(h);
  }
};

const QMJpegTransformOps &Ops(MVoid *comp) { return **static_cast<const QMJpegTransformOps **>(comp); }

bool Turned(MByte code) { return code == 3 || code == 5 || code == 6 || code == 7; }

// The caller's side of a whole-picture turn: one output MCU row per band.
MRESULT Turn(hQMCM mgr, const std::string &src, const std::string &dst, MByte code) {
  MVoid *comp = MNull;
  MRESULT res = QMCM_CreateComponent(mgr, QM_JPEG_TRANSFORM_ID, &comp);
  if (res != QM_OK) return res;
  const QMJpegTransformOps &ops = Ops(comp);
  HMSTREAM in = MStreamOpenFromFileS(src.c_str(), 1);
  HMSTREAM out = MStreamOpenFromFileS(dst.c_str(), 2);
  MLong size[2] = {0, 0}, mcu[2] = {0, 0};
  QMJpegTransformInit init = {1, in, out};
  res = ops.base.Init(comp, &init);
  if (res == QM_OK) res = ops.base.GetProp(comp, QM_JPEG_TRANSFORM_PROP_SIZE, size, 8);
  if (res == QM_OK) res = ops.base.GetProp(comp, QM_JPEG_TRANSFORM_PROP_MCU_SIZE, mcu, 8);
  const bool turned = Turned(code);
  const MLong outW = turned ? size[1] : size[0], outH = turned ? size[0] : size[1];
  const MLong bandRows = turned ? mcu[0] : mcu[1];
  QMJpegBlocks srcBlocks = {QM_JPEG_BLOCKS_COEF}, dstBlocks = {QM_JPEG_BLOCKS_COEF};
  std::vector<MByte> buffer;
  if (res == QM_OK) {
    MRECT band = {0, 0, turned ? bandRows : outW, turned ? outW : bandRows};
    res = ops.Layout(comp, &band, &srcBlocks);
  }
  if (res == QM_OK) {
    dstBlocks = srcBlocks;
    if (turned) {
      dstBlocks.lDim1 = srcBlocks.lDim2;
      dstBlocks.lDim2 = srcBlocks.lDim1;
      dstBlocks.lSize = dstBlocks.lDim2 * srcBlocks.lSize / mcu[1];
    }
    buffer.assign(2 * dstBlocks.lSize, 0xFF);
    dstBlocks.pBuffer = buffer.data();
    srcBlocks.pBuffer = buffer.data() + dstBlocks.lSize;
    MRECT region = {0, 0, size[0], size[1]};
    MLong outSize[2] = {outW, outH};
    res = ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_REGION, &region, 16);
    if (res == QM_OK) res = ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_CODE, &code, 1);
    if (res == QM_OK) res = ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_SIZE, outSize, 8);
  }
  const MLong L = 0, T = 0, R = size[0], B = size[1];
  for (MLong i = 0; res == QM_OK; ++i) {
    const MLong l = 0, t = i * bandRows, r = outW, b = (i + 1) * bandRows;
    if (b > outH) break;
    MRECT s;
    switch (code) {
      case 1: s = {R - r, T + t, R - l, T + b}; break;
      case 2: s = {L + l, B - b, L + r, B - t}; break;
      case 3: s = {L + t, B - r, L + b, B - l}; break;
      case 4: s = {R - r, B - b, R - l, B - t}; break;
      case 5: s = {R - b, T + l, R - t, T + r}; break;
      case 6: s = {L + t, T + l, L + b, T + r}; break;
      case 7: s = {R - b, B - r, R - t, B - l}; break;
      default: s = {L + l, T + t, L + r, T + b}; break;
    }
    QMJpegBlocks *target = &dstBlocks;
    QMJpegBlocks copy;
    res = ops.Read(comp, &s, &srcBlocks);
    if (res == QM_OK && code == 0) {
      copy = srcBlocks;
      target = &copy;
    } else if (res == QM_OK) {
      res = ops.Transform(comp, &srcBlocks, &dstBlocks);
    }
    if (res == QM_OK) res = ops.Write(comp, target);
  }
  const MRESULT ended = ops.base.Destroy(comp);
  if (res == QM_OK) res = ended;
  MStreamClose(in);
  MStreamClose(out);
  return res;
}

struct Coefficients {
  MLong width = 0, height = 0;
  MByte colorType = 0xFF;
  std::vector<int16_t> blocks;
};

bool ReadCoefficients(const std::string &path, Coefficients *c) {
  HMSTREAM s = MStreamOpenFromFileS(path.c_str(), 1);
  if (s == MNull) return false;
  JpgDecCreateParams p = {};
  p.hStream = s;
  QJLJPGDEC dec = MNull;
  bool ok = qjlJpgDecoderCreate(&dec, &p) == QJL_JPG_OK;
  MLong size[2] = {0, 0}, count[2] = {0, 0}, blocks = 0;
  ok = ok && qjlJpgDecoderGetProp(dec, QJL_JPGDEC_PROP_SIZE, size, 8) == QJL_JPG_OK &&
       qjlJpgDecoderGetProp(dec, QJL_JPGDEC_PROP_MCU_COUNT, count, 8) == QJL_JPG_OK &&
       qjlJpgDecoderGetProp(dec, QJL_JPGDEC_PROP_MCU_BLOCKS, &blocks, 4) == QJL_JPG_OK &&
       qjlJpgDecoderGetProp(dec, QJL_JPGDEC_PROP_COLOR_TYPE, &c->colorType, 1) == QJL_JPG_OK;
  if (ok) {
    c->width = size[0];
    c->height = size[1];
    const MLong perRow = count[0] * blocks * 64;
    c->blocks.assign(perRow * count[1], 0);
    MByte *planes[3] = {reinterpret_cast<MByte *>(c->blocks.data()), MNull, MNull};
    MLong pitches[3] = {perRow, 0, 0};
    JpgMCUTarget target = {planes, pitches};
    JpgMCUReadParams req = {QJL_JPG_MCU_COEF, count[0] * count[1], 0, 0, &target};
    ok = qjlJpgDecoderReadMCUs(dec, &req) == QJL_JPG_OK;
  }
  if (dec != MNull) qjlJpgDecoderDestroy(dec);
  MStreamClose(s);
  return ok;
}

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
  EXPECT_EQ(mcu[0], 16);
  EXPECT_EQ(mcu[1], 8);
  EXPECT_EQ(ops.base.GetProp(comp, QM_JPEG_TRANSFORM_PROP_SIZE, size, 4), QM_ERR_BAD_ARG);
  // Only the whole picture, only codes 0 to 7, only rectangles inside it.
  MRECT part = {0, 0, 32, 32};
  EXPECT_EQ(ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_REGION, &part, 16), QM_ERR_BAD_ARG);
  MByte code = 8;
  EXPECT_EQ(ops.base.SetProp(comp, QM_JPEG_TRANSFORM_PROP_CODE, &code, 1), QM_ERR_BAD_ARG);
  QMJpegBlocks blocks = {QM_JPEG_BLOCKS_COEF};
  MRECT band = {0, 0, 48, 8};
  ASSERT_EQ(ops.Layout(comp, &band, &blocks), QM_OK);
  EXPECT_EQ(blocks.lDim1, 8);
  EXPECT_EQ(blocks.lDim2, 3);
  EXPECT_EQ(blocks.lSize, 3 * 4 * 128);
  std::vector<MByte> buffer(blocks.lSize);
  blocks.pBuffer = buffer.data();
  MRECT outside = {0, 32, 48, 40};
  EXPECT_EQ(ops.Read(comp, &outside, &blocks), QM_ERR_BAD_ARG);
  MRECT twoRows = {0, 0, 48, 16};
  EXPECT_EQ(ops.Read(comp, &twoRows, &blocks), QM_ERR_BAD_ARG);  // more than the buffer holds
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
  EXPECT_NE(Ops(comp).base.Init(comp, &init), QM_OK);
  EXPECT_EQ(Ops(comp).base.Destroy(comp), QM_OK);
  MStreamClose(in);
  MStreamClose(out);
}

// Every code on every sampling: the blocks of jpegtran -perfect, 4:2:2 and
// 4:4:0 exchanged when turned. The outputs stay for the host's djpeg check.
TEST(JpegTransform, EqualsJpegtranPerfectForEveryCode) {
  SKIP_WITHOUT_REFS();
  Manager m;
  ASSERT_TRUE(m.h != MNull);
  const char *kSources[] = {"420", "422", "440", "444", "grey", "420p", "420r"};
  const MByte kTurnedType[5] = {0, 2, 1, 3, 4};
  for (const char *name : kSources) {
    Coefficients src;
    ASSERT_TRUE(ReadCoefficients(kRefs + "/src_" + name + ".jpg", &src)) << name;
    for (MByte code = 0; code < 8; ++code) {
      SCOPED_TRACE(std::string(name) + " code " + std::to_string(code));
      const std::string out = kOut + "/out_" + name + "_" + std::to_string(code) + ".jpg";
      ASSERT_EQ(Turn(m.h, kRefs + "/src_" + name + ".jpg", out, code), QM_OK);
      Coefficients ours, theirs;
      ASSERT_TRUE(ReadCoefficients(out, &ours));
      if (code == 0) theirs = src;
      else ASSERT_TRUE(ReadCoefficients(kRefs + "/ref_" + name + "_" + std::to_string(code) + ".jpg", &theirs));
      EXPECT_EQ(ours.width, Turned(code) ? src.height : src.width);
      EXPECT_EQ(ours.height, Turned(code) ? src.width : src.height);
      EXPECT_EQ(ours.colorType, Turned(code) ? kTurnedType[src.colorType] : src.colorType);
      EXPECT_EQ(theirs.colorType, ours.colorType);
      EXPECT_TRUE(ours.blocks == theirs.blocks);
    }
  }
}

}  // namespace
