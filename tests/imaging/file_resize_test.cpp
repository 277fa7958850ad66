// The JPEG resize to a byte budget, on sources written by a host step (a
// small picture searched directly, a large one estimated on a half size
// first, grey, 4:4:4, a PNG). A recording shell around the JPEG encoder
// traces the qualities tried and their sizes: the trace must be the search
// itself, every quality above the one kept tried and found too big. The
// outputs stay for the host check (djpeg -strict, Pillow's tables at the
// quality found).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "imaging/codec_rig.h"
#include "imaging/file_resize.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"
#include "qmimgfile.h"
#include "support/file_bytes.h"
#include "support/hostile_fs.h"
#include "support/wrapped_codec.h"

namespace {

const std::string kDir = std::string(QM_TEST_BINARY_DIR) + "/file_resize_files";
std::string In(const std::string &name) { return kDir + "/" + name; }

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

#define SKIP_WITHOUT_SOURCES() \
  if (!Exists(In("small.jpg"))) GTEST_SKIP() << "no sources in " << kDir << " (written by the host setup step)"

// A manager with the library's JPEG and PNG components, the JPEG encoder
// (or decoder) behind a recording shell.
struct Rig {
  codectest::Manager m;
  qmtest::WrapPlan plan;
  explicit Rig(bool wrapDecoder = false) {
    plan.create = wrapDecoder ? MDecoder_QJL2Create : MEncoder_QJL2Create;
    qmtest::RegisterWrapped(m.h, 0, wrapDecoder ? QMCM_COMPONENT_JPEG_DECODER : QMCM_COMPONENT_JPEG_ENCODER,
                            wrapDecoder ? QMCM_MAINTYPE_DECODER : QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_JPEG, 3, &plan);
    if (wrapDecoder)
      QMCM_RegisterEx(m.h, QMCM_COMPONENT_JPEG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_JPEG, 3, MEncoder_QJL2Create);
    else
      QMCM_RegisterEx(m.h, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_JPEG, 3, MDecoder_QJL2Create);
    QMCM_RegisterEx(m.h, QMCM_COMPONENT_PNG_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_PNG, 3, MDecoder_PNGCreate);
  }
  MRESULT Resize(const std::string &source, MLong w, MLong h, MLong budget, std::string *out) {
    plan.qualities.clear();
    plan.outSizes.clear();
    plan.scanRows.clear();
    std::vector<uint8_t> bytes;
    if (!qmtest::ReadFileBytes(In(source), &bytes)) return -1;
    HMSTREAM in = MStreamOpenFromMemoryBlock(bytes.data(), static_cast<MLong>(bytes.size()));
    codectest::WriteStream target;
    const MRESULT r = MdFileResizeStream(m.h, in, w, h, budget, target.s);
    MStreamClose(in);
    *out = target.Bytes();
    return r;
  }
};

// Width and height of a JPEG in memory (0, 0 when it is none).
std::pair<MDWord, MDWord> SizeOf(const std::string &jpeg) {
  codectest::ReadStream s(jpeg);
  MDWord type = 0, size[2] = {0, 0};
  if (MdUtilsGetImgInfo(s.s, &type, size, MNull) != QM_OK || type != FILETYPE_JPEG) return {0, 0};
  return {size[0], size[1]};
}

// Kept for the host check, named after the quality found and the size.
void Keep(const std::string &name, MLong quality, MLong w, MLong h, const std::string &bytes) {
  const std::string path = In("resized_" + name + "_q" + std::to_string(quality) + "_" + std::to_string(w) + "x" +
                              std::to_string(h) + ".jpg");
  FILE *f = fopen(path.c_str(), "wb");
  if (f == MNull) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// The search replayed on the trace's own sizes: the qualities it must have
// tried in order, and the one it keeps (0: none fits).
struct Replay {
  std::vector<MLong> qualities;
  MLong kept = 0;
};
Replay ReplaySearch(const std::vector<MLong> &sizes, MLong budget, bool large) {
  Replay r;
  size_t i = 0;
  auto tried = [&](MLong q, MLong scale) {
    r.qualities.push_back(q);
    return i < sizes.size() && sizes[i] > 0 && sizes[i++] * scale <= budget;
  };
  MLong estimate = 0;
  for (MLong q = 90; q >= 40 && estimate == 0; q -= 10)
    if (tried(q, large ? 4 : 1)) estimate = q;
  if (!large) {
    r.kept = estimate;
    return r;
  }
  if (estimate == 0 && tried(40, 1)) estimate = 40;
  if (estimate == 0) return r;
  for (MLong q = estimate + 10 > 90 ? (estimate > 90 ? estimate : 90) : estimate + 10; q >= 40; q -= 5)
    if (tried(q, 1)) {
      r.kept = q;
      break;
    }
  return r;
}

// Budgets between the sizes of a first trace (budget 1: every trial too
// big): the qualities tried are the replayed search, the output is the
// encode kept, and it is within the budget.
TEST(FileResize, QualitySearchTriesEveryHigherGridQualityFirst) {
  SKIP_WITHOUT_SOURCES();
  struct Source { const char *name; MLong w, h; bool large; } sources[] = {
      {"small.jpg", 160, 120, false}, {"large.jpg", 320, 240, true}};
  for (const Source &src : sources) {
    SCOPED_TRACE(src.name);
    Rig rig;
    std::string out;
    ASSERT_EQ(rig.Resize(src.name, src.w, src.h, 1, &out), QM_ERR_BAD_ARG);
    EXPECT_TRUE(out.empty());  // nothing from a trial that does not fit
    const std::vector<MLong> all = rig.plan.outSizes;
    const std::vector<MLong> none = {90, 80, 70, 60, 50, 40};
    std::vector<MLong> expectNone = none;
    if (src.large) expectNone.push_back(40);  // the whole picture at 40 after the estimate
    EXPECT_EQ(rig.plan.qualities, expectNone);
    ASSERT_EQ(all.size(), expectNone.size());
    // Budgets that stop the first search at each grid quality (for the
    // large picture: four times the half-size encode), one byte under, and
    // the whole picture's encode at 40 when the estimate finds nothing.
    std::vector<MLong> budgets;
    const MLong scale = src.large ? 4 : 1;
    for (size_t k = 0; k < none.size(); ++k) {
      budgets.push_back(all[k] * scale);
      budgets.push_back(all[k] * scale - 1);
    }
    if (src.large) budgets.push_back(all.back());
    int kept = 0;
    for (MLong budget : budgets) {
      SCOPED_TRACE("budget " + std::to_string(budget));
      const MRESULT r = rig.Resize(src.name, src.w, src.h, budget, &out);
      const Replay replay = ReplaySearch(rig.plan.outSizes, budget, src.large);
      EXPECT_EQ(rig.plan.qualities, replay.qualities);
      if (replay.kept == 0) {
        EXPECT_EQ(r, QM_ERR_BAD_ARG);
        EXPECT_TRUE(out.empty());
        continue;
      }
      ASSERT_EQ(r, QM_OK);
      EXPECT_LE(static_cast<MLong>(out.size()), budget);
      EXPECT_EQ(static_cast<MLong>(out.size()), rig.plan.outSizes.back());
      EXPECT_EQ(SizeOf(out), std::make_pair(static_cast<MDWord>(src.w), static_cast<MDWord>(src.h)));
      Keep(std::string(src.large ? "large" : "small") + std::to_string(kept++), replay.kept, src.w, src.h, out);
    }
    EXPECT_GT(kept, 3);
  }
}

// A fresh banded transcode of a source at a quality.
std::string Transcode(Rig *rig, const char *source, MLong w, MLong h, MLong quality) {
  std::vector<uint8_t> bytes;
  if (!qmtest::ReadFileBytes(In(source), &bytes)) return std::string();
  HMSTREAM in = MStreamOpenFromMemoryBlock(bytes.data(), static_cast<MLong>(bytes.size()));
  codectest::WriteStream out;
  const MRESULT r = qmresize::s_CodecFileByLine(rig->m.h, in, out.s, w, h, quality);
  MStreamClose(in);
  return r == QM_OK ? out.Bytes() : std::string();
}

// Budgets of the whole picture's own encodes: the final trials after the
// first encode the picture it decoded, and the encode kept is byte for byte
// a fresh transcode's at its quality (4:2:0 and grey, sizes off the grid).
TEST(FileResize, LaterTrialsEncodeThePictureTheFirstDecoded) {
  SKIP_WITHOUT_SOURCES();
  struct Case { const char *source; MLong w, h; } cases[] = {
      {"large.jpg", 320, 240}, {"large.jpg", 250, 190}, {"large_grey.jpg", 250, 190}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.source) + " to " + std::to_string(c.w) + "x" + std::to_string(c.h));
    Rig rig;
    int later = 0;
    for (MLong q = 85; q >= 45; q -= 10) {
      SCOPED_TRACE("quality " + std::to_string(q));
      const std::string at = Transcode(&rig, c.source, c.w, c.h, q);
      ASSERT_FALSE(at.empty());
      std::string out;
      ASSERT_EQ(rig.Resize(c.source, c.w, c.h, static_cast<MLong>(at.size()), &out), QM_OK);
      const std::vector<MLong> tried = rig.plan.qualities;
      const MLong kept = tried.back();
      if (tried.size() >= 2 && tried[tried.size() - 2] == kept + 5) ++later;  // a final trial after the first
      EXPECT_EQ(out, Transcode(&rig, c.source, c.w, c.h, kept));
    }
    EXPECT_GT(later, 0);
  }
}

// No budget: one banded encode at 90, also to heights off the 16-row grid
// (grey and 4:4:4 sources code 8-row MCUs: the last band hands over only the
// rows left).
TEST(FileResize, WithoutABudgetEncodesOnceAt90) {
  SKIP_WITHOUT_SOURCES();
  struct Case { const char *source; MLong w, h; } cases[] = {
      {"small.jpg", 200, 150}, {"grey.jpg", 120, 90}, {"grey.jpg", 77, 37}, {"s444.jpg", 120, 90},
      {"s444.jpg", 60, 45}, {"large.jpg", 333, 201}};
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    Rig rig;
    std::string out;
    ASSERT_EQ(rig.Resize(c.source, c.w, c.h, 0, &out), QM_OK);
    EXPECT_EQ(rig.plan.qualities, std::vector<MLong>{90});
    EXPECT_EQ(SizeOf(out), std::make_pair(static_cast<MDWord>(c.w), static_cast<MDWord>(c.h)));
    // Bands of 16 rows, the last with the rows left.
    std::vector<MLong> bands((c.h + 15) / 16, 16);
    bands.back() = c.h - 16 * (static_cast<MLong>(bands.size()) - 1);
    EXPECT_EQ(rig.plan.scanRows, bands);
    Keep("plain" + std::to_string(index++), 90, c.w, c.h, out);
  }
}

// By path: in place, and every refusal or failure leaving the target as it
// was (a PNG source or a budget too small for 40 creating nothing).
TEST(FileResize, ReplacesTheTargetOnlyWhenComplete) {
  SKIP_WITHOUT_SOURCES();
  std::vector<uint8_t> original, after;
  ASSERT_TRUE(qmtest::ReadFileBytes(In("small.jpg"), &original));
  const std::string photo = In("in_place.jpg");
  auto put = [&]() {
    FILE *f = fopen(photo.c_str(), "wb");
    fwrite(original.data(), 1, original.size(), f);
    fclose(f);
  };
  Rig rig;
  put();
  ASSERT_EQ(MdFileResize(rig.m.h, photo.c_str(), 100, 75, 0, photo.c_str()), QM_OK);
  ASSERT_TRUE(qmtest::ReadFileBytes(photo, &after));
  EXPECT_EQ(SizeOf(std::string(after.begin(), after.end())), std::make_pair(100u, 75u));
  put();
  EXPECT_EQ(MdFileResize(rig.m.h, photo.c_str(), 100, 75, 10, photo.c_str()), QM_ERR_BAD_ARG);
  ASSERT_TRUE(qmtest::ReadFileBytes(photo, &after));
  EXPECT_TRUE(after == original);
  const std::string fresh = In("never_made.jpg");
  remove(fresh.c_str());
  EXPECT_EQ(MdFileResize(rig.m.h, In("small.png").c_str(), 30, 20, 0, fresh.c_str()), QM_ERR_BAD_ARG);
  EXPECT_EQ(MdFileResize(rig.m.h, photo.c_str(), 100, 75, 10, fresh.c_str()), QM_ERR_BAD_ARG);
  EXPECT_FALSE(Exists(fresh));
  EXPECT_FALSE(Exists(fresh + "_tmp"));
  EXPECT_EQ(MdFileResize(rig.m.h, In("absent.jpg").c_str(), 100, 75, 0, fresh.c_str()), QM_ERR_OPEN);
  struct Bad { hQMCM mgr; const char *src, *dst; MLong w, h; } bad[] = {
      {MNull, "a.jpg", "b.jpg", 10, 10}, {rig.m.h, MNull, "b.jpg", 10, 10}, {rig.m.h, "a.jpg", MNull, 10, 10},
      {rig.m.h, "a.jpg", "b.jpg", 0, 10}, {rig.m.h, "a.jpg", "b.jpg", 10, 0}};
  for (const Bad &b : bad) EXPECT_EQ(MdFileResize(b.mgr, b.src, b.w, b.h, 0, b.dst), QM_ERR_BAD_ARG);
  EXPECT_FALSE(Exists(photo + "_tmp"));
}

// A decoder failing on a band of the transcoder or of a trial, or
// delivering a short band: the resize fails, the photo replaced in place
// stays byte for byte.
TEST(FileResize, ADecoderFailingMidwayLeavesThePhoto) {
  SKIP_WITHOUT_SOURCES();
  std::vector<uint8_t> original, after;
  ASSERT_TRUE(qmtest::ReadFileBytes(In("large.jpg"), &original));
  const std::string photo = In("failing.jpg");
  struct Case { MLong budget; long failAt, shortAt; } cases[] = {
      {0, 3, -1}, {0, -1, 3}, {1000000, 0, -1}, {1000000, -1, 0}, {1000000, -1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE("budget " + std::to_string(c.budget) + " fail " + std::to_string(c.failAt) + " short " +
                 std::to_string(c.shortAt));
    Rig rig(true);
    rig.plan.failScanAt = c.failAt;
    rig.plan.shortScanAt = c.shortAt;
    rig.plan.failResult = QM_ERR_READ;
    FILE *f = fopen(photo.c_str(), "wb");
    fwrite(original.data(), 1, original.size(), f);
    fclose(f);
    const MRESULT r = MdFileResize(rig.m.h, photo.c_str(), 320, 240, c.budget, photo.c_str());
    EXPECT_EQ(r, c.failAt >= 0 ? QM_ERR_READ : QM_ERR_BAD_ARG);
    ASSERT_TRUE(qmtest::ReadFileBytes(photo, &after));
    EXPECT_TRUE(after == original);
    EXPECT_FALSE(Exists(photo + "_tmp"));
  }
}

// The copy appends the whole source at the target's position; a write that
// moves nothing (a full fixed block, a file at its size limit) is a write
// failure, not a loop.
TEST(UtilCopyStream, CopiesAllOrReportsTheFailedWrite) {
  std::string bytes(65536, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  codectest::ReadStream src(bytes);
  codectest::WriteStream grown;
  MStreamWrite(grown.s, "head", 4);
  MStreamSeek(src.s, STREAM_BEGIN, 100);
  EXPECT_EQ(MdUtilCopyStream(src.s, grown.s), QM_OK);
  EXPECT_EQ(grown.Bytes(), "head" + bytes);
  EXPECT_EQ(MdUtilCopyStream(src.s, MNull), QM_OK);
  EXPECT_EQ(MdUtilCopyStream(MNull, grown.s), QM_ERR_BAD_ARG);
  codectest::ReadStream empty("");
  codectest::WriteStream untouched;
  EXPECT_EQ(MdUtilCopyStream(empty.s, untouched.s), QM_OK);
  EXPECT_EQ(MStreamGetSize(untouched.s), 0);
  std::vector<MByte> block(16384);
  HMSTREAM fixed = MStreamOpenFromMemoryBlock(block.data(), static_cast<MLong>(block.size()));
  EXPECT_EQ(MdUtilCopyStream(src.s, fixed), QM_ERR_WRITE);
  MStreamClose(fixed);
  mkdir(kDir.c_str(), 0755);
  const std::string path = kDir + "/copy_limited.bin";
  const int status = hostilefs::RunWithFileSizeLimit(16384, [&]() {
    HMSTREAM file = MStreamOpenFromFileS(path.c_str(), 2);
    if (file == MNull) return 9;
    const MRESULT r = MdUtilCopyStream(src.s, file);
    MStreamClose(file);
    return r == QM_ERR_WRITE ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  remove(path.c_str());
}

}  // namespace
