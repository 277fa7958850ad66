// The decoder front end through fake components: creation and fallback,
// the raw-bitmap decoder kept to raw bitmaps, output formats and their
// converter, staged rows and blocks, PNG passes, GIF palettes per frame, the
// ICO mask row, chroma tables, and the last-resort decoder of MImgGetFileInfo.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/color_convert.h"
#include "qmcodec.h"
#include "qmgif.h"
#include "support/fake_codec.h"

namespace {

using qmtest::FakeCodecPlan;
using Bytes = std::vector<MByte>;

// The contents here are short heads padded with zeros. They only need to be recognised, or not in
// the case of kText; sizes, formats and rows come from the fake components.
const Bytes kBmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kPng = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kGif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kIco = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kText = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', 0, 0, 0, 0, 0, 0, 0, 0};

// Holds a manager, a stream over its own copy of the content, and the plans of the fake
// components. Tests go on changing a plan after Decoder has registered it, which works because the
// manager's fake was given the plan's address.
struct Rig {
  hQMCM mgr = MNull;
  // Held by pointer so that the references returned by Decoder stay valid when a second call makes
  // the vector grow.
  std::vector<std::unique_ptr<FakeCodecPlan>> plans;
  Bytes bytes;
  HMSTREAM stream = MNull;
  explicit Rig(const Bytes &content) : bytes(content) {
    EXPECT_EQ(QMCM_Create(MNull, &mgr), QM_OK);
    // The stream is opened on the member copy, not on the constructor's argument, so its memory
    // lasts as long as the rig.
    stream = MStreamOpenFromMemoryBlock(bytes.data(), static_cast<MLong>(bytes.size()));
  }
  ~Rig() {
    // Runs before the members are destroyed, so bytes and plans still exist while the stream and
    // the manager are closed.
    MStreamClose(stream);
    QMCM_Destroy(mgr);
  }
  // A decoder answering the usual properties: native format, size, mode.
  FakeCodecPlan &Decoder(MDWord id, MDWord sub, MDWord priority, MDWord native, MLong w, MLong h, MDWord mode = 1) {
    plans.emplace_back(new FakeCodecPlan);
    FakeCodecPlan &s = *plans.back();
    s.id = id;
    s.subType = sub;
    s.priority = priority;
    s.AnswerU32(CODEC_PROP_NATIVE_FORMAT, native);
    s.AnswerPair(CODEC_PROP_IMAGE_SIZE, w, h);
    s.AnswerPair(CODEC_PROP_OUTPUT_SIZE, w, h);
    s.AnswerU32(CODEC_PROP_TRANSFER_MODE, mode);
    // The slot number is the plan's place in the vector: 0 for the first decoder, 1 for the
    // second.
    EXPECT_EQ(qmtest::RegisterFake(mgr, static_cast<int>(plans.size()) - 1, &s), QM_OK);
    return s;
  }
};

MDWord Get32(MHandle h, MDWord id) {
  // A recognisable start value, so a property that reports success without writing does not pass
  // for 0.
  MDWord v = 0xDEAD;
  EXPECT_EQ(MCodec_GetProp(h, id, &v, 4), QM_OK);
  return v;
}

MRESULT SetFormat(MHandle h, MDWord format) { return MCodec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &format, 4); }

// One row through MCodec_DecodeScanlines into dst; the first line it reports.
MLong DecodeRow(MHandle h, MByte *dst, MLong pitch, MRESULT expect = QM_OK) {
  MByte *planes[3] = {dst, MNull, MNull};
  MLong pitches[3] = {pitch, 0, 0};
  // first starts at -1, which is no row, so a call that reports no line can be told from one that
  // reports row 0.
  MLong first = -1, count = 1;
  EXPECT_EQ(MCodec_DecodeScanlines(h, planes, pitches, &first, &count), expect);
  return first;
}

TEST(DecoderCreate, FallsBackToTheNextCandidateFromTheStart) {
  Rig rig(kBmp);
  FakeCodecPlan &p = rig.Decoder(0x81009001u, CODEC_SUBTYPE_BMP, 5, PAF_B8G8R8, 4, 2);
  FakeCodecPlan &q = rig.Decoder(0x81009002u, CODEC_SUBTYPE_BMP, 3, PAF_B8G8R8, 4, 2);
  // The candidate of priority 5 is tried first. It reads 10 bytes and then fails, so the stream
  // has moved by the time the other one gets its turn.
  p.initResult = 0x1006;
  p.initReadBytes = 10;
  MStreamSeek(rig.stream, STREAM_BEGIN, 3);  // the caller's image starts here
  MHandle h = MNull;
  ASSERT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_OK);
  EXPECT_EQ(p.live, 0);
  EXPECT_EQ(q.live, 1);
  ASSERT_EQ(q.Count("Init"), 1);
  // The second candidate starts at 3 again: the stream goes back to where the caller left it,
  // neither to 0 nor to where the first one stopped.
  EXPECT_EQ(q.calls.front().streamPos, 3);
  EXPECT_EQ(Get32(h, CODEC_PROP_OUTPUT_FORMAT), MDWord(PAF_B8G8R8));
  MLong size[2] = {};
  EXPECT_EQ(MCodec_GetProp(h, CODEC_PROP_IMAGE_SIZE, size, 8), QM_OK);
  EXPECT_EQ(size[0], 4);
  EXPECT_EQ(MCodec_Destroy(h), QM_OK);
  EXPECT_EQ(q.live, 0);
  EXPECT_EQ(MCodec_Destroy(MNull), QM_ERR_BAD_ARG);
}

TEST(DecoderCreate, Failures) {
  struct Case {
    const char *name;
    Bytes content;
    MRESULT init1, init2;
    bool dropNative;
    MRESULT expect;
  };
  // The first case returns 7 and then 0x1006, and the later result wins. A known type without a
  // decoder (no codec) is kept apart from content that is not recognised at all (unsupported).
  const Case cases[] = {
      {"every Init fails: the last result", kBmp, 7, 0x1006, false, 0x1006},
      {"no decoder of the type", kPng, 0, 0, false, QM_ERR_NO_CODEC},
      {"unknown content", kText, 0, 0, false, QM_ERR_UNSUPPORTED},
      {"no native format", kBmp, 0, 0, true, QM_ERR_BAD_ARG},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.content);
    FakeCodecPlan &a = rig.Decoder(0x81009001u, CODEC_SUBTYPE_BMP, 5, PAF_B8G8R8, 4, 2);
    FakeCodecPlan &b = rig.Decoder(0x81009002u, CODEC_SUBTYPE_BMP, 3, PAF_B8G8R8, 4, 2);
    a.initResult = c.init1;
    b.initResult = c.init2;
    // Only the first candidate loses the property. The second still has it, yet the create fails:
    // once an Init has succeeded, a missing native format ends the search instead of moving on.
    if (c.dropNative) a.props.erase(CODEC_PROP_NATIVE_FORMAT);
    MHandle h = MNull;
    EXPECT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), c.expect);
    EXPECT_EQ(h, nullptr);
    // After a failure the handle is null and no component instance is left alive, whichever step
    // failed.
    EXPECT_EQ(a.live + b.live, 0);
  }
  Rig rig(kBmp);
  MHandle h = MNull;
  EXPECT_EQ(MCodec_DecodeCreate(MNull, rig.stream, 0, &h), QM_ERR_BAD_ARG);
  EXPECT_EQ(MCodec_DecodeCreate(rig.mgr, MNull, 0, &h), QM_ERR_BAD_ARG);
  EXPECT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0x81009009u, &h), QM_ERR_FAILED);  // not registered
}

// The raw-bitmap decoder takes an MBITMAP, not a stream: it binds only for
// raw bitmaps, though the lookup lists it for every type.
TEST(DecoderCreate, RawBitmapDecoderOnlyForRawBitmaps) {
  Rig rig(kJpeg);
  FakeCodecPlan &jpeg = rig.Decoder(QMCM_COMPONENT_JPEG_DECODER, CODEC_SUBTYPE_JPEG, 3, PAF_YUV420PL, 8, 8, 4);
  // Registered for any type, so it would be the natural fallback once the JPEG decoder has
  // refused. A created count of 0 shows that it is skipped before an instance is made, not tried
  // and dropped.
  FakeCodecPlan &raw = rig.Decoder(QMCM_COMPONENT_RAW_DECODER, CODEC_SUBTYPE_ANY, 3, PAF_B8G8R8, 8, 8, 4);
  jpeg.initResult = QM_ERR_UNSUPPORTED;  // a CMYK or corrupt JPEG
  MHandle h = MNull;
  EXPECT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(MCodec_CreateDecoderEx(rig.mgr, rig.stream, 0, 0, MNull, 0, &h), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(raw.created, 0);
  MDWord type = 7, size[2], kind, depth;
  EXPECT_EQ(MImgGetFileInfo(rig.mgr, rig.stream, &type, size, &kind, &depth), QM_ERR_READ);  // cut JPEG header
  EXPECT_EQ(raw.created, 0);
  // Naming the raw type is what lets this decoder bind.
  ASSERT_EQ(MCodec_CreateDecoderEx(rig.mgr, rig.stream, FILETYPE_MBITMAP, 0, MNull, 0, &h), QM_OK);
  EXPECT_EQ(raw.live, 1);
  MCodec_Destroy(h);

  Rig text(kText);
  FakeCodecPlan &raw2 = text.Decoder(QMCM_COMPONENT_RAW_DECODER, CODEC_SUBTYPE_ANY, 3, PAF_B8G8R8, 8, 8, 4);
  EXPECT_EQ(MImgGetFileInfo(text.mgr, text.stream, &type, size, &kind, &depth), QM_ERR_UNSUPPORTED);
  // type held 7 from before, so this shows that it is cleared when nothing is recognised.
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(raw2.created, 0);
  // For the same content the create answers a bad argument where the file query above answers
  // unsupported.
  EXPECT_EQ(MCodec_CreateDecoderEx(text.mgr, text.stream, 0, 0, MNull, 0, &h), QM_ERR_BAD_ARG);
  // A host's own any-type decoder recognises the content.
  FakeCodecPlan &host = text.Decoder(0x81005555u, CODEC_SUBTYPE_ANY, 2, PAF_R5G6B5, 33, 44);
  MStreamSeek(text.stream, STREAM_BEGIN, 5);
  EXPECT_EQ(MImgGetFileInfo(text.mgr, text.stream, &type, size, &kind, &depth), QM_OK);
  EXPECT_EQ(type, FILETYPE_ANY_DECODER);
  EXPECT_EQ(size[0], 33u);
  EXPECT_EQ(size[1], 44u);
  EXPECT_EQ(kind, 1u);
  EXPECT_EQ(depth, 16u);
  // The query lets the decoder read from position 0 but puts the caller's position, 5, back
  // afterwards.
  EXPECT_EQ(MStreamTell(text.stream), 5);
  EXPECT_EQ(host.live, 0);
  EXPECT_EQ(host.calls.front().streamPos, 0);
}

TEST(DecoderCreate, ExtendedRoad) {
  Rig rig(kPng);
  FakeCodecPlan &png = rig.Decoder(0x81009004u, CODEC_SUBTYPE_PNG, 3, PAF_B8G8R8, 4, 4);
  png.AnswerU32(CODEC_PROP_PASSES, 7);
  FakeCodecPlan &ext = rig.Decoder(QMCM_COMPONENT_EXT_DECODER, CODEC_SUBTYPE_PNG, 9, PAF_B8G8R8, 4, 4);
  // The extended decoder has the higher priority and fails its InitEx, so the call goes on to the
  // plain PNG decoder.
  ext.initResult = 3;
  MHandle h = MNull;
  ASSERT_EQ(MCodec_CreateDecoderEx(rig.mgr, rig.stream, FILETYPE_PNG, 0x55, MNull, 0, &h), QM_OK);
  ASSERT_GE(ext.calls.size(), 2u);
  // The mode must be set before InitEx. 0x55 arrives as a four-byte value, low byte first, and the
  // file type is handed to InitEx itself.
  EXPECT_EQ(ext.calls[0].op, "SetProp");
  EXPECT_EQ(ext.calls[0].id, CODEC_PROP_TRANSFER_MODE);
  EXPECT_EQ(ext.calls[0].data, (Bytes{0x55, 0, 0, 0}));
  EXPECT_EQ(ext.calls[1].op, "InitEx");
  EXPECT_EQ(ext.calls[1].id, FILETYPE_PNG);
  EXPECT_EQ(png.Count("Init"), 1);
  EXPECT_EQ(png.Count("GetProp", CODEC_PROP_PASSES), 1);
  MCodec_Destroy(h);
  // Passes are asked only for PNG; the excluded ids are skipped.
  const MDWord excluded[] = {QMCM_COMPONENT_EXT_DECODER};
  // The file type is 0 this time. The content is still PNG, but the pass count is not asked again
  // and stays at 1, and the excluded decoder's InitEx count does not move either.
  ASSERT_EQ(MCodec_CreateDecoderEx(rig.mgr, rig.stream, 0, 0, excluded, 1, &h), QM_OK);
  EXPECT_EQ(png.Count("GetProp", CODEC_PROP_PASSES), 1);
  EXPECT_EQ(ext.Count("InitEx"), 1);
  MCodec_Destroy(h);
  // With both candidates excluded nothing is left to try, which is a bad argument and not a
  // missing codec.
  const MDWord both[] = {QMCM_COMPONENT_EXT_DECODER, 0x81009004u};
  EXPECT_EQ(MCodec_CreateDecoderEx(rig.mgr, rig.stream, FILETYPE_PNG, 0, both, 2, &h), QM_ERR_BAD_ARG);
  EXPECT_EQ(MCodec_CreateDecoderEx(rig.mgr, rig.stream, 16, 0, MNull, 0, &h), QM_ERR_UNSUPPORTED);
}

TEST(DecoderCreate, GlobalPaletteCopyIsCapped) {
  Rig rig(kGif);
  FakeCodecPlan &gif = rig.Decoder(0x81009003u, CODEC_SUBTYPE_GIF, 3, PAF_INDEX8, 4, 4, 2);
  // The component claims 4096 bytes, but a palette of 256 entries of 4 bytes is 1024, and that is
  // the most the front end may ask for.
  gif.AnswerU32(CODEC_PROP_PALETTE_SIZE, 4096);
  Bytes big(4096, 0x11);
  gif.Answer(CODEC_PROP_PALETTE, big.data(), big.size());
  // Lets the fake answer the shorter request too, although its stored data is 4096 bytes long.
  gif.props[CODEC_PROP_PALETTE].anySize = true;
  MHandle h = MNull;
  ASSERT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_OK);
  for (const auto &c : gif.calls) {
    if (c.op == "GetProp" && c.id == CODEC_PROP_PALETTE) {
      EXPECT_EQ(c.size, 1024u);
    }
  }
  Bytes copy(2000, 0);
  // A buffer larger than the palette is accepted and filled for its first 1024 bytes; the rest
  // keeps the caller's zeros.
  EXPECT_EQ(MCodec_GetProp(h, CODEC_PROP_PALETTE, copy.data(), 2000), QM_OK);
  EXPECT_EQ(copy[1023], 0x11);
  EXPECT_EQ(copy[1024], 0);  // never more than the 1024 kept
  EXPECT_EQ(MCodec_GetProp(h, 0x7777, copy.data(), 3), QM_ERR_BAD_ARG);
  MCodec_Destroy(h);
}

// Rows of 3 pixels R,G,B delivered by a row decoder, for format changes.
TEST(DecoderRows, OutputFormatAddsAndDropsTheConverter) {
  Rig rig(kBmp);
  FakeCodecPlan &d = rig.Decoder(0x81009001u, CODEC_SUBTYPE_BMP, 3, PAF_R8G8B8, 3, 3);
  d.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}, {0, 0, 0, 0, 0, 0, 0, 0, 0}};
  d.rowOrder = {0, 1, 2};
  // The component refuses to change its output format. This is what makes the front end put its
  // own converter behind it.
  d.setResults[CODEC_PROP_OUTPUT_FORMAT] = QM_ERR_UNSUPPORTED;
  MHandle h = MNull;
  ASSERT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_OK);
  ASSERT_EQ(SetFormat(h, PAF_B8G8R8), QM_OK);
  EXPECT_EQ(Get32(h, CODEC_PROP_OUTPUT_FORMAT), MDWord(PAF_B8G8R8));
  Bytes out(12, 0xAA);
  EXPECT_EQ(DecodeRow(h, out.data(), 12), 0);
  // Each pixel is reversed, 1, 2, 3 becoming 3, 2, 1. The row is 9 bytes in a pitch of 12, and the
  // byte after it stays untouched.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 9), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}));
  EXPECT_EQ(out[9], 0xAA);
  ASSERT_EQ(SetFormat(h, PAF_R8G8B8), QM_OK);  // native again: straight rows
  // Changing the format does not restart the image: the next call delivers row 1, now unconverted.
  EXPECT_EQ(DecodeRow(h, out.data(), 12), 1);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 9), (Bytes{10, 11, 12, 13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(SetFormat(h, 9999), QM_ERR_UNSUPPORTED);  // no converter for it
  MByte index = 7;
  // The transparent index is a one-byte property, and a size of 4 is refused.
  EXPECT_EQ(MCodec_SetProp(h, CODEC_PROP_TRANS_INDEX, &index, 1), QM_OK);
  EXPECT_EQ(MCodec_SetProp(h, CODEC_PROP_TRANS_INDEX, &index, 4), QM_ERR_BAD_ARG);
  MCodec_Destroy(h);
  // A component that takes the format itself needs no converter.
  d.setResults.clear();
  ASSERT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_OK);
  ASSERT_EQ(SetFormat(h, PAF_B8G8R8), QM_OK);
  d.rowOrder = {0};
  Bytes raw(12, 0xAA);
  DecodeRow(h, raw.data(), 12);
  EXPECT_EQ(raw[0], 1);
  MCodec_Destroy(h);
}

TEST(DecoderRows, SeveralRowsAdvanceThePlaneAndStopAtAFailure) {
  Rig rig(kBmp);
  FakeCodecPlan &d = rig.Decoder(0x81009001u, CODEC_SUBTYPE_BMP, 3, PAF_R8G8B8, 2, 4);
  d.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}};
  d.rowOrder = {0, 1, 2};
  d.setResults[CODEC_PROP_OUTPUT_FORMAT] = QM_ERR_UNSUPPORTED;
  // Two rows succeed and the third fails with 0x1006. The call must pass on that status and still
  // report in count how many rows are good.
  d.failScanAfter = 2;
  d.scanResult = 0x1006;
  MHandle h = MNull;
  ASSERT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_OK);
  ASSERT_EQ(SetFormat(h, PAF_B8G8R8), QM_OK);
  Bytes out(3 * 8, 0xAA);
  MByte *planes[3] = {out.data(), MNull, MNull};
  MLong pitches[3] = {8, 0, 0};
  MLong first = -1, count = 3;
  EXPECT_EQ(MCodec_DecodeScanlines(h, planes, pitches, &first, &count), 0x1006);
  EXPECT_EQ(count, 2);
  // Row 1 starts one pitch further on, at byte 8, and its first pixel 7, 8, 9 is stored as 9, 8,
  // 7. Byte 16, where row 2 would begin, is never written.
  EXPECT_EQ(out[8], 9);
  EXPECT_EQ(out[16], 0xAA);
  MCodec_Destroy(h);
}

// A PNG whose passes restart at row 0: the converter leaves zero pixels
// alone (fill mode) from the start of the second pass, not the first.
TEST(DecoderRows, InterlacedPngFillsFromTheSecondPass) {
  Rig rig(kPng);
  FakeCodecPlan &d = rig.Decoder(0x81009004u, CODEC_SUBTYPE_PNG, 3, PAF_R8G8B8, 2, 2);
  d.AnswerU32(CODEC_PROP_PASSES, 7);
  d.rows = {{0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}};
  // The row number going back to 0 marks the start of the second pass.
  d.rowOrder = {0, 1, 0, 1};
  d.setResults[CODEC_PROP_OUTPUT_FORMAT] = QM_ERR_UNSUPPORTED;
  MHandle h = MNull;
  ASSERT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_OK);
  ASSERT_EQ(SetFormat(h, PAF_B8G8R8), QM_OK);
  // Each call gets its own buffer filled with 0xAA, so a pixel that was left alone can be told
  // from one written as zero.
  std::vector<Bytes> out(4, Bytes(8, 0xAA));
  for (int k = 0; k < 4; ++k) DecodeRow(h, out[k].data(), 8);
  EXPECT_EQ(out[0][0], 0);     // first pass: zeros written
  EXPECT_EQ(out[2][0], 0xAA);  // second pass: zeros leave the row
  EXPECT_EQ(out[3][0], 3);
  MCodec_Destroy(h);
}

GifFrameInfo Frame(MWord w, MWord h, bool local, bool trans, MByte index) {
  GifFrameInfo f;
  // Fields not set below must be 0, since the structure is handed to the front end byte for byte.
  std::memset(&f, 0, sizeof f);
  f.wWidth = w;
  f.wHeight = h;
  // Set for frames without a local table too; dwLocalFlag is what tells them apart.
  f.wLocalTableBits = 8;
  f.dwLocalFlag = local;
  f.dwTransparency = trans;
  f.byTransparentIndex = index;
  return f;
}

// The base makes palettes distinguishable by the first byte of one entry: entry 5 gives 15 for
// base 10, 105 for base 100 and 55 for base 50.
Bytes Palette(MByte base) {
  Bytes p(1024, 0);
  for (int i = 0; i < 256; ++i) {
    p[4 * i] = static_cast<MByte>(base + i);
    p[4 * i + 1] = static_cast<MByte>(base + 2 * i);
    p[4 * i + 2] = static_cast<MByte>(base + 3 * i);
  }
  return p;
}

TEST(DecoderRows, GifFramePaletteOncePerFrame) {
  Rig rig(kGif);
  FakeCodecPlan &d = rig.Decoder(0x81009003u, CODEC_SUBTYPE_GIF, 3, PAF_INDEX8, 4, 2, 2);
  GifGlobalInfo g;
  std::memset(&g, 0, sizeof g);
  g.wWidth = 4;
  g.wHeight = 2;
  // The flag announces a global table, but the fake has no palette to give yet, so the first row
  // must fall back to the grey ramp.
  g.dwGlobalFlag = 0x80;
  d.Answer(CODEC_PROP_GIF_GLOBAL_INFO, &g, sizeof g);
  d.rows = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  d.rowOrder = {0, 1, 0, 1, 0};
  d.setResults[CODEC_PROP_OUTPUT_FORMAT] = QM_ERR_UNSUPPORTED;
  MHandle h = MNull;
  ASSERT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_OK);
  ASSERT_EQ(SetFormat(h, PAF_B8G8R8), QM_OK);
  // No colour table at all: the grey ramp.
  Bytes out(12, 0);
  DecodeRow(h, out.data(), 12);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{1, 1, 1, 2, 2, 2}));
  const Bytes global = Palette(10), local = Palette(100), later = Palette(50);
  d.Answer(CODEC_PROP_PALETTE, global.data(), global.size());
  GifGlobalInfo gi;
  // Reading the global info is the moment the front end fetches the global palette. The fake's
  // answer is swapped right after it, so a later fetch would bring the local colours instead.
  ASSERT_EQ(MCodec_GetProp(h, CODEC_PROP_GIF_GLOBAL_INFO, &gi, sizeof gi), QM_OK);
  d.Answer(CODEC_PROP_PALETTE, local.data(), local.size());
  GifFrameInfo f = Frame(4, 1, true, false, 0);
  d.Answer(CODEC_PROP_GIF_FRAME_INFO, &f, sizeof f);
  GifFrameInfo got;
  // Reading the frame info fetches the frame's palette, because the local flag is set. The rows
  // that follow use this stored copy.
  ASSERT_EQ(MCodec_GetProp(h, CODEC_PROP_GIF_FRAME_INFO, &got, sizeof got), QM_OK);
  d.Answer(CODEC_PROP_PALETTE, later.data(), later.size());  // not asked again within the frame
  DecodeRow(h, out.data(), 12);
  // The second row starts with index 5, so the first byte is 105; a palette fetched again at
  // decode time would give 55.
  EXPECT_EQ(out[0], local[4 * 5]);  // index 5 through the frame's own table (B first)
  DecodeRow(h, out.data(), 12);
  EXPECT_EQ(out[0], local[4 * 1]);
  // The next frame has no local table: the global one.
  f = Frame(4, 1, false, true, 3);
  d.Answer(CODEC_PROP_GIF_FRAME_INFO, &f, sizeof f);
  ASSERT_EQ(MCodec_GetProp(h, CODEC_PROP_GIF_FRAME_INFO, &got, sizeof got), QM_OK);
  DecodeRow(h, out.data(), 12);
  // Back to the stored global palette, 15 for index 5, without another request: the two fetches
  // counted below are the one for the global info and the one for the first frame.
  EXPECT_EQ(out[0], global[4 * 5]);
  EXPECT_EQ(d.Count("GetProp", CODEC_PROP_PALETTE), 2);
  MCodec_Destroy(h);
}

TEST(DecoderRows, IcoMaskRowPerRow) {
  Rig rig(kIco);
  FakeCodecPlan &d = rig.Decoder(0x81009009u, CODEC_SUBTYPE_ICO, 3, PAF_B8G8R8, 9, 2);
  d.rows = {Bytes(27, 0x40), Bytes(27, 0x41)};
  d.rowOrder = {0, 1};
  // One bit per pixel, highest bit first, padded to four bytes. Nine pixels need a second byte,
  // whose top bit is pixel 8.
  d.maskRow = {0x80, 0x80, 0, 0};  // pixels 0 and 8 transparent
  d.setResults[CODEC_PROP_OUTPUT_FORMAT] = QM_ERR_UNSUPPORTED;
  MHandle h = MNull;
  ASSERT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_OK);
  ASSERT_EQ(SetFormat(h, PAF_B8G8R8A8), QM_OK);
  Bytes out(2 * 36, 0);
  MByte *planes[3] = {out.data(), MNull, MNull};
  MLong pitches[3] = {36, 0, 0}, first = 0, count = 2;
  ASSERT_EQ(MCodec_DecodeScanlines(h, planes, pitches, &first, &count), QM_OK);
  // The mask is asked for once for each colour row, even when one call delivers both rows.
  EXPECT_EQ(d.Count("GetProp", CODEC_PROP_ICO_MASK_ROW), 2);
  // Byte 3 of each output pixel is its alpha. The check compares pixels 0, 1 and 8 with each other
  // and does not fix which value means transparent.
  EXPECT_NE(out[3], out[7]);      // masked pixel 0 against pixel 1
  EXPECT_EQ(out[8 * 4 + 3], out[3]);
  MCodec_Destroy(h);
}

// A 4:2:0 block of 6 x 5 straight into the caller's planes; tables of
// -300 and +300 pull the chroma to 0 and 255 on ceil(5 / 2) rows.
TEST(DecoderBlocks, ChromaTablesClampAndCoverOddHeights) {
  Rig rig(kJpeg);
  FakeCodecPlan &d = rig.Decoder(QMCM_COMPONENT_JPEG_DECODER, CODEC_SUBTYPE_JPEG, 3, PAF_YUV420PL, 6, 5, 4);
  const MLong region[4] = {0, 0, 6, 5};
  d.Answer(CODEC_PROP_REGION, region, sizeof region);
  d.blockRows = 5;
  d.blockPitches[0] = 8;
  d.blockPitches[1] = d.blockPitches[2] = 4;
  d.blockPlanes[0] = Bytes(8 * 5, 0);
  // Each luma sample holds its own column number, so a table entry for luma 2 or 4 acts on exactly
  // one column.
  for (int i = 0; i < 40; ++i) d.blockPlanes[0][i] = static_cast<MByte>(i % 8);
  // Chroma has four rows of storage where five luma rows need three. The fourth must come out as
  // 128, which shows that the tables stop in time.
  d.blockPlanes[1] = Bytes(4 * 4, 128);
  d.blockPlanes[2] = Bytes(4 * 4, 128);
  MHandle h = MNull;
  ASSERT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_OK);
  std::vector<MLong> down(256, 0), up(256, 0);
  down[2] = -300;   // luma 2 sits under chroma sample 1
  up[4] = 300;      // luma 4 under chroma sample 2
  EXPECT_EQ(MCodec_SetProp(h, CODEC_PROP_CHROMA_TABLE_1, down.data(), 1024), QM_OK);
  // A table is 256 four-byte values, 1024 bytes; one byte less is refused.
  EXPECT_EQ(MCodec_SetProp(h, CODEC_PROP_CHROMA_TABLE_2, up.data(), 1023), QM_ERR_BAD_ARG);
  EXPECT_EQ(MCodec_SetProp(h, CODEC_PROP_CHROMA_TABLE_2, up.data(), 1024), QM_OK);
  Bytes y(40), u(16, 128), v(16, 128);
  MByte *planes[3] = {y.data(), u.data(), v.data()};
  MLong pitches[3] = {8, 4, 4}, first = 0, count = 5;
  ASSERT_EQ(MCodec_DecodeScanlines(h, planes, pitches, &first, &count), QM_OK);
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    const bool adjusted = row < 3;
    EXPECT_EQ(u[4 * row + 1], adjusted ? 0 : 128);
    EXPECT_EQ(v[4 * row + 2], adjusted ? 255 : 128);
    EXPECT_EQ(u[4 * row + 0], 128);
    EXPECT_EQ(v[4 * row + 3], 128);  // beyond w / 2 samples
  }
  // Other colour spaces pass untouched.
  MDWord cs = 0x2000;
  EXPECT_EQ(MCodec_SetProp(h, CODEC_PROP_COLOR_SPACE, &cs, 4), QM_OK);
  cs = 0x2001;
  EXPECT_EQ(MCodec_SetProp(h, CODEC_PROP_COLOR_SPACE, &cs, 4), QM_ERR_BAD_ARG);
  // Same length as before, so the vector keeps its storage and planes[1] still points at it.
  u.assign(16, 128);
  ASSERT_EQ(MCodec_DecodeScanlines(h, planes, pitches, &first, &count), QM_OK);
  EXPECT_EQ(u[1], 128);
  MCodec_Destroy(h);
}

// A block decoder's planes staged and converted in one call equal the same
// planes converted by the colour-convert wrapper directly.
TEST(DecoderBlocks, StagedBlockConversion) {
  Rig rig(kJpeg);
  FakeCodecPlan &d = rig.Decoder(QMCM_COMPONENT_JPEG_DECODER, CODEC_SUBTYPE_JPEG, 3, PAF_YUV420PL, 6, 4, 4);
  const MLong region[4] = {0, 0, 6, 4}, sizes[3] = {32, 8, 8}, pitch[3] = {8, 4, 4};
  d.Answer(CODEC_PROP_REGION, region, sizeof region);
  // The sizes match the pitches: 8 * 4 = 32 for luma and 4 * 2 = 8 for each chroma plane. The
  // front end asks for them because it has to stage the planes before converting.
  d.Answer(CODEC_PROP_PLANE_SIZES, sizes, sizeof sizes);
  d.Answer(CODEC_PROP_PLANE_PITCHES, pitch, sizeof pitch);
  d.setResults[CODEC_PROP_OUTPUT_FORMAT] = QM_ERR_UNSUPPORTED;
  d.blockRows = 4;
  d.blockPitches[0] = 8;
  d.blockPitches[1] = d.blockPitches[2] = 4;
  d.blockPlanes[0] = Bytes(32);
  d.blockPlanes[1] = Bytes(8);
  d.blockPlanes[2] = Bytes(8);
  // The ramps stay within a byte: luma ends at 195, the chroma planes at 163 and 111. A swapped
  // plane or a wrong pitch therefore changes the result.
  for (int i = 0; i < 32; ++i) d.blockPlanes[0][i] = static_cast<MByte>(40 + 5 * i);
  for (int i = 0; i < 8; ++i) {
    d.blockPlanes[1][i] = static_cast<MByte>(100 + 9 * i);
    d.blockPlanes[2][i] = static_cast<MByte>(160 - 7 * i);
  }
  MHandle h = MNull;
  ASSERT_EQ(MCodec_DecodeCreate(rig.mgr, rig.stream, 0, &h), QM_OK);
  ASSERT_EQ(SetFormat(h, PAF_B8G8R8), QM_OK);
  // A row is 18 bytes in a pitch of 20. The two spare bytes start as 0 here and in ref, so
  // comparing whole buffers also catches writes into the padding.
  Bytes out(4 * 20, 0);
  MByte *planes[3] = {out.data(), MNull, MNull};
  MLong pitches[3] = {20, 0, 0}, first = 0, count = 4;
  ASSERT_EQ(MCodec_DecodeScanlines(h, planes, pitches, &first, &count), QM_OK);
  MCodec_Destroy(h);

  MCCPixel dst, src;
  MUtilsFormat2MPixel(PAF_B8G8R8, &dst);
  MUtilsFormat2MPixel(PAF_YUV420PL, &src);
  const MRECT area = {0, 0, 25600, 25600};
  MCCHandle *cc = MCC_Init(MNull, MNull, &area, &dst, &area, &src, 0, 0);
  ASSERT_NE(cc, nullptr);
  Bytes ref(4 * 20, 0);
  MByte *refPlanes[3] = {ref.data(), MNull, MNull};
  MByte *srcPlanes[3] = {d.blockPlanes[0].data(), d.blockPlanes[1].data(), d.blockPlanes[2].data()};
  const MRECT rect = {0, 0, 6, 4};
  // Uses the same source planes, pitches and formats as the decode above, so a difference would
  // come from the staging and not from the conversion.
  ASSERT_EQ(MCC_Process(cc, refPlanes, &rect, pitches, MNull, srcPlanes, pitch), QM_OK);
  MCC_Release(cc);
  EXPECT_EQ(out, ref);
}

TEST(DecoderHandle, WithoutComponent) {
  // A null handle is a bad argument for the property calls but a state error for decoding.
  EXPECT_EQ(MCodec_SetProp(MNull, 3, MNull, 4), QM_ERR_BAD_ARG);
  EXPECT_EQ(MCodec_GetProp(MNull, 3, MNull, 4), QM_ERR_BAD_ARG);
  MLong first, count = 1;
  EXPECT_EQ(MCodec_DecodeScanlines(MNull, MNull, MNull, &first, &count), QM_ERR_STATE);
}

TEST(FileInfo, GifFrameWalk) {
  // Two images with a global table, an extension between them.
  Bytes two = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 9, 9, 9};
  const Bytes image = {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x44, 0x01, 0};
  const Bytes ext = {0x21, 0xF9, 4, 0, 0, 0, 0, 0};
  // Copied before any image is appended, so both streams share the same first 19 bytes.
  Bytes one = two;
  one.insert(one.end(), image.begin(), image.end());
  one.push_back(0x3B);
  two.insert(two.end(), image.begin(), image.end());
  two.insert(two.end(), ext.begin(), ext.end());
  two.insert(two.end(), image.begin(), image.end());
  two.push_back(0x3B);
  // kind tells a single image (2) from several (3), so the walk has to step over the extension and
  // reach the second image.
  const struct { const Bytes *b; MRESULT res; MDWord kind; } cases[] = {
      {&one, QM_OK, 2}, {&two, QM_OK, 3}};
  for (const auto &c : cases) {
    Bytes b = *c.b;
    HMSTREAM s = MStreamOpenFromMemoryBlock(b.data(), static_cast<MLong>(b.size()));
    MStreamSeek(s, STREAM_BEGIN, 4);
    MDWord type = 0, kind = 0, depth = 0, size[2];
    // No manager is passed: GIF content is answered without looking up a decoder. The stream
    // stands at 4 before the call and must be there again after it.
    EXPECT_EQ(MImgGetFileInfo(MNull, s, &type, size, &kind, &depth), c.res);
    EXPECT_EQ(type, FILETYPE_GIF);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(MStreamTell(s), 4);
    MStreamClose(s);
  }
  // A cut inside the first image's data is a short read.
  Bytes cut(one.begin(), one.begin() + 30);
  HMSTREAM s = MStreamOpenFromMemoryBlock(cut.data(), static_cast<MLong>(cut.size()));
  MDWord kind = 0;
  // Results the caller does not want may be null.
  EXPECT_EQ(MImgGetFileInfo(MNull, s, MNull, MNull, &kind, MNull), QM_ERR_READ);
  MStreamClose(s);
}

}  // namespace
