// The encoder front end through fake encoders: the component's format
// choice, straight rows, 1-bit rows, bands converted with the block mode the
// size allows (the same bytes whatever the split of the rows), the data
// road and the ColorID interface.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "qmcodec.h"
#include "qmpp.h"
#include "support/fake_codec.h"

namespace {

using qmtest::FakeCodecPlan;
using Bytes = std::vector<MByte>;

// The MPP calls and the MIEnc interface name a format by these ColorID values, while the MCodec
// calls below take PAF_ constants.
constexpr MDWord kBgrColor = 0x16000777u;
constexpr MDWord kYuv420Color = 0x50001811u;

// Owns the manager, the output stream and the plans of the fake encoders. The tests destroy their
// codec handles before the rig goes out of scope, so the stream and the manager are closed last.
struct Rig {
  hQMCM mgr = MNull;
  // Held by pointer because the manager's fakes and the references returned by Encoder both keep a
  // plan's address, which must not move when the vector grows.
  std::vector<std::unique_ptr<FakeCodecPlan>> plans;
  MByte sink[16] = {};
  HMSTREAM stream = MNull;
  Rig() {
    EXPECT_EQ(QMCM_Create(MNull, &mgr), QM_OK);
    stream = MStreamOpenFromMemoryBlock(MNull, 0);
  }
  // The body runs before the members are destroyed, so the plans are still there while the manager
  // is torn down.
  ~Rig() {
    MStreamClose(stream);
    QMCM_Destroy(mgr);
  }
  // Registers one more fake encoder; its slot is its position in plans, so the first gets 0 and
  // the second 1. Tests go on setting rowBytes, onEncode or initResult through the returned
  // reference after registration, which works because the fake is given the plan's address. The
  // format in accepts is what the fake answers when it is offered another one.
  FakeCodecPlan &Encoder(MDWord id, MDWord sub, MDWord priority, MDWord accepts) {
    plans.emplace_back(new FakeCodecPlan);
    FakeCodecPlan &s = *plans.back();
    s.id = id;
    s.mainType = QMCM_MAINTYPE_ENCODER;
    s.subType = sub;
    s.priority = priority;
    s.encFormatRewrite = accepts;
    EXPECT_EQ(qmtest::RegisterFake(mgr, static_cast<int>(plans.size()) - 1, &s), QM_OK);
    return s;
  }
  MRESULT Create(MLong w, MLong h, MDWord format, MHandle *out, MDWord type = FILETYPE_JPEG) {
    MCodecEncParams p = {stream, w, h, format, 1000, 1000};
    const MRESULT r = MCodec_EncodeCreate(mgr, &p, type, 0, out);
    // The format field goes in as the caller's wish and comes back as the encoder's choice. It is
    // copied out on failure too, so offered belongs to the latest call.
    offered = p.dwFormat;
    return r;
  }
  MDWord offered = 0;
};

// Declares the format of the rows the caller will hand in, after creation has settled what the
// encoder takes. Equal formats pass straight through, different ones are converted.
MRESULT SetSource(MHandle h, MDWord format) { return MCodec_SetProp(h, CODEC_PROP_ENC_FORMAT, &format, 4); }

// Two encoders serve the same subtype with priorities 5 and 3, and only the first may ever be
// instantiated.
TEST(EncoderCreate, FormatChoiceAndOnlyTheBestEncoder) {
  Rig rig;
  FakeCodecPlan &best = rig.Encoder(0x81009101u, CODEC_SUBTYPE_JPEG, 5, PAF_YUV420PL);
  FakeCodecPlan &other = rig.Encoder(0x81009102u, CODEC_SUBTYPE_JPEG, 3, PAF_YUV420PL);
  MHandle h = MNull;
  ASSERT_EQ(rig.Create(64, 32, PAF_B8G8R8, &h), QM_OK);
  EXPECT_EQ(rig.offered, MDWord(PAF_YUV420PL));
  ASSERT_EQ(best.Count("Init"), 1);
  // SetSource has not run here, so both sets come from the create call itself.
  EXPECT_EQ(best.Count("SetProp", CODEC_PROP_ENC_FORMAT), 2);
  for (const auto &c : best.calls) {
    if (c.op == "Init") {
      EXPECT_EQ(c.id, MDWord(PAF_YUV420PL));  // Init sees the accepted format
    }
  }
  EXPECT_EQ(best.calls[0].op, "GetTypeID");
  EXPECT_EQ(other.created, 0);
  EXPECT_EQ(MCodec_Destroy(h), QM_OK);
  EXPECT_EQ(best.live, 0);

  // Creation must return the failing Init's own code and release the instance, without falling
  // back to the encoder of priority 3.
  best.initResult = 0x1007;
  EXPECT_EQ(rig.Create(64, 32, PAF_B8G8R8, &h), 0x1007);
  EXPECT_EQ(best.live, 0);
  EXPECT_EQ(other.created, 0);
  // initResult is still 0x1007, so getting other codes here shows that the size check and the
  // encoder lookup stop the call before Init.
  EXPECT_EQ(rig.Create(0, 32, PAF_B8G8R8, &h), QM_ERR_BAD_ARG);
  EXPECT_EQ(rig.Create(64, 32, PAF_B8G8R8, &h, FILETYPE_GIF), QM_ERR_NO_CODEC);
  // A file type without codec: a handle without component, which the caller destroys.
  h = MNull;
  EXPECT_EQ(rig.Create(64, 32, PAF_B8G8R8, &h, 16), QM_ERR_STATE);
  ASSERT_NE(h, nullptr);
  MLong n = 1;
  EXPECT_EQ(MCodec_EncodeScanlines(h, MNull, MNull, &n), QM_ERR_BAD_ARG);
  EXPECT_EQ(MCodec_Destroy(h), QM_OK);
}

TEST(EncoderRows, SameFormatPassesThePlanesUntouched) {
  Rig rig;
  FakeCodecPlan &e = rig.Encoder(0x81009101u, CODEC_SUBTYPE_JPEG, 3, PAF_YUV420PL);
  MHandle h = MNull;
  ASSERT_EQ(rig.Create(16, 16, PAF_YUV420PL, &h), QM_OK);
  ASSERT_EQ(SetSource(h, PAF_YUV420PL), QM_OK);
  // At 16 x 16 each chroma plane is 8 x 8, hence 64 bytes and a pitch of 8.
  Bytes y(16 * 16), u(64), v(64);
  MByte *planes[3] = {y.data(), u.data(), v.data()};
  MLong pitches[3] = {16, 8, 8}, n = 16;
  ASSERT_EQ(MCodec_EncodeScanlines(h, planes, pitches, &n), QM_OK);
  ASSERT_EQ(e.Count("Scanlines"), 1);
  // Comparing addresses rather than contents proves that no copy or conversion buffer came
  // between.
  EXPECT_EQ(e.receivedPlanes[0], y.data());
  MCodec_Destroy(h);
}

// 24-bit rows to a 1-bit encoder, the rows read at the caller's pitch.
TEST(EncoderRows, OneBitRowsThresholdTheWeightedSum) {
  // 30 is the tight pitch, 10 pixels of 3 bytes. 44 leaves 14 bytes of 0xEE after each row, which
  // would show up as wrong bits if the rows were read at the tight pitch.
  for (MLong pitch : {30, 44}) {
    SCOPED_TRACE(pitch);
    Rig rig;
    FakeCodecPlan &e = rig.Encoder(0x81009105u, CODEC_SUBTYPE_BMP, 3, PAF_GRAY1);
    // 10 one-bit pixels need two bytes, rounded up to a row of 4.
    e.rowBytes = 4;
    MHandle h = MNull;
    ASSERT_EQ(rig.Create(10, 40, PAF_B8G8R8, &h, FILETYPE_BMP), QM_OK);
    ASSERT_EQ(SetSource(h, PAF_B8G8R8), QM_OK);
    Bytes src(static_cast<size_t>(pitch) * 40, 0xEE);
    for (MLong y = 0; y < 40; ++y) {
      for (MLong x = 0; x < 10; ++x) {
        // The two levels sit on either side of the threshold: 128 must set the bit, 127 must not.
        // B, G and R are equal, so the result does not hang on the single weights.
        const MByte level = ((x + y) % 3 == 0) ? 128 : 127;
        std::memset(&src[static_cast<size_t>(y * pitch + 3 * x)], level, 3);
      }
    }
    MByte *planes[3] = {src.data(), MNull, MNull};
    MLong pitches[3] = {pitch, 0, 0}, n = 40;
    ASSERT_EQ(MCodec_EncodeScanlines(h, planes, pitches, &n), QM_OK);
    EXPECT_EQ(n, 40);  // the count is not written
    ASSERT_EQ(e.received.size(), 40u);
    EXPECT_EQ(e.Count("Scanlines"), 2);  // bands of 32 and 8
    for (MLong y = 0; y < 40; ++y) {
      for (MLong x = 0; x < 10; ++x) {
        // The leftmost pixel is the top bit of its byte: x = 9 is read from byte 1 after a shift
        // by 6.
        const bool set = (e.received[y][x / 8] >> (7 - x % 8)) & 1;
        EXPECT_EQ(set, (x + y) % 3 == 0) << x << "," << y;
      }
      // Byte 2 lies past the last pixel and must come out as zero padding.
      EXPECT_EQ(e.received[y][2], 0);
    }
    pitches[0] = 29;  // below the row's bytes
    EXPECT_EQ(MCodec_EncodeScanlines(h, planes, pitches, &n), QM_ERR_BAD_ARG);
    MCodec_Destroy(h);
  }
}

// A B,G,R test picture whose rows are padded to a multiple of 4 bytes: a width of 641 gives 1923
// bytes and a pitch of 1924. Each channel follows its own formula in x and y, so shifted rows or
// swapped planes change the result.
struct Picture {
  MLong w, h;
  Bytes bgr;
  MLong pitch;
  Picture(MLong width, MLong height) : w(width), h(height), pitch((3 * width + 3) / 4 * 4) {
    bgr.resize(static_cast<size_t>(pitch * h));
    for (MLong y = 0; y < h; ++y) {
      for (MLong x = 0; x < w; ++x) {
        MByte *p = &bgr[static_cast<size_t>(y * pitch + 3 * x)];
        p[0] = static_cast<MByte>(x * 7 + y * 3);
        p[1] = static_cast<MByte>((x ^ y) * 5);
        p[2] = static_cast<MByte>(255 - x - 2 * y);
      }
    }
  }
};

// The planar 4:2:0 bytes the encoder receives, plane by plane.
struct Planes420 {
  Bytes y, u, v;
};

// Converts the whole picture in one MPProcess call with the given block mode, giving the bytes
// that the banded conversion in the encoder front end has to match.
Planes420 Reference(const Picture &pic, MLong blockMode) {
  MPPImageInfo dst = {kYuv420Color, pic.w, pic.h, MNull}, src = {kBgrColor, pic.w, pic.h, MNull};
  MPPParam param;
  // Fields of the parameter block other than the block mode stay zero.
  std::memset(&param, 0, sizeof param);
  param.lBlockMode = blockMode;
  MPPHandle *pp = MNull;
  EXPECT_EQ(MPPCreate(&dst, &src, &param, &pp), QM_OK);
  // Chroma sizes round up, so a width of 641 gives 321 samples per row.
  const MLong cw = (pic.w + 1) / 2, ch = (pic.h + 1) / 2;
  Planes420 r{Bytes(static_cast<size_t>(pic.w * pic.h)), Bytes(static_cast<size_t>(cw * ch)),
              Bytes(static_cast<size_t>(cw * ch))};
  MByte *dp[3] = {r.y.data(), r.u.data(), r.v.data()};
  MLong dpitch[3] = {pic.w, cw, cw};
  MByte *sp[3] = {const_cast<MByte *>(pic.bgr.data()), MNull, MNull};
  MLong spitch[3] = {pic.pitch, 0, 0};
  EXPECT_EQ(MPProcess(pp, dp, MNull, dpitch, sp, spitch), QM_OK);
  MPPDestroy(pp);
  return r;
}

// Feeds the picture to a fake encoder in calls of the given row counts and joins the bands it
// receives into whole planes. The split counts must add up to the picture's height.
Planes420 EncodeInSplits(const Picture &pic, const std::vector<MLong> &splits) {
  Rig rig;
  FakeCodecPlan &e = rig.Encoder(0x81009101u, CODEC_SUBTYPE_JPEG, 3, PAF_YUV420PL);
  Planes420 got;
  const MLong cw = (pic.w + 1) / 2;
  e.onEncode = [&](MByte *const *planes, const MLong *pitches, MLong rows) {
    // Copies the visible width of each row and drops the rest of the pitch, so the planes compare
    // directly with the tightly packed ones of Reference.
    for (MLong y = 0; y < rows; ++y) got.y.insert(got.y.end(), planes[0] + y * pitches[0], planes[0] + y * pitches[0] + pic.w);
    // An odd number of rows rounds up to a further chroma row, so a band in the middle of the
    // picture has to hold an even number of rows for the chroma planes to join correctly.
    for (MLong y = 0; y < (rows + 1) / 2; ++y) {
      got.u.insert(got.u.end(), planes[1] + y * pitches[1], planes[1] + y * pitches[1] + cw);
      got.v.insert(got.v.end(), planes[2] + y * pitches[2], planes[2] + y * pitches[2] + cw);
    }
  };
  MHandle h = MNull;
  EXPECT_EQ(rig.Create(pic.w, pic.h, PAF_B8G8R8, &h), QM_OK);
  EXPECT_EQ(SetSource(h, PAF_B8G8R8), QM_OK);
  MLong y0 = 0;
  for (MLong rows : splits) {
    MByte *planes[3] = {const_cast<MByte *>(pic.bgr.data()) + y0 * pic.pitch, MNull, MNull};
    MLong pitches[3] = {pic.pitch, 0, 0}, n = rows;
    EXPECT_EQ(MCodec_EncodeScanlines(h, planes, pitches, &n), QM_OK);
    y0 += rows;
  }
  MCodec_Destroy(h);
  return got;
}

TEST(EncoderBands, BlockModeBySizeAndAnySplitOfTheRows) {
  // Each case pairs a width with the block mode expected for it: 2 for 640, 1 for the odd 641.
  const struct { MLong w, mode; } cases[] = {{640, 2}, {641, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.w);
    const Picture pic(c.w, 480);
    const Planes420 ref = Reference(pic, c.mode);
    const Planes420 whole = EncodeInSplits(pic, {480});
    EXPECT_TRUE(whole.y == ref.y && whole.u == ref.u && whole.v == ref.v);
    // The counts add up to 480 and are all multiples of 16, but differ in size, so the calls cut
    // the picture at other places than the single call does.
    const Planes420 split = EncodeInSplits(pic, {16, 48, 32, 160, 16, 208});
    EXPECT_TRUE(split.y == whole.y && split.u == whole.u && split.v == whole.v);
  }
}

TEST(EncoderRows, DataRoadTakesAllRowsOfOnePlane) {
  Rig rig;
  FakeCodecPlan &e = rig.Encoder(0x81009104u, CODEC_SUBTYPE_PNG, 3, 0);
  e.rowBytes = 6;
  MHandle h = MNull;
  ASSERT_EQ(rig.Create(2, 5, PAF_B8G8R8, &h, FILETYPE_PNG), QM_OK);
  Bytes rows(8 * 5, 9);
  // No row count is passed: the five rows come from the height given at creation. Two pixels take
  // 6 bytes, and the pitch of 8 skips the padding.
  EXPECT_EQ(MCodec_EncodeData(h, rows.data(), 8), QM_OK);
  EXPECT_EQ(e.received.size(), 5u);
  EXPECT_EQ(MCodec_EncodeData(h, MNull, 8), QM_ERR_BAD_ARG);
  MCodec_Destroy(h);
}

TEST(EncoderInterface, ColorIdRecord) {
  Rig rig;
  FakeCodecPlan &e = rig.Encoder(0x81009101u, CODEC_SUBTYPE_JPEG, 3, PAF_YUV420PL);
  MHandle h = MNull;
  ASSERT_EQ(MIEnc_Create(rig.mgr, rig.stream, FILETYPE_JPEG, 32, 16, kBgrColor, &h), QM_OK);
  MDWord v = 0x50000811u;  // an alias row of 4:2:0
  EXPECT_EQ(MIEnc_SetProp(h, 3, &v, 4), QM_OK);
  // The set call writes into the caller's variable: the alias comes back as the main 4:2:0 ID,
  // while the get below still returns the alias as it was set.
  EXPECT_EQ(v, kYuv420Color);
  MDWord got = 0;
  EXPECT_EQ(MIEnc_GetProp(h, 3, &got, 4), QM_OK);
  EXPECT_EQ(got, 0x50000811u);
  EXPECT_EQ(MIEnc_GetProp(h, CODEC_PROP_NATIVE_FORMAT, &got, 4), QM_OK);
  // The native format stays the one given at creation, whatever property 3 was set to.
  EXPECT_EQ(got, kBgrColor);
  EXPECT_EQ(MIEnc_GetProp(h, CODEC_PROP_JPEG_QUALITY, &got, 4), QM_OK);
  // Read before a quality has been set, so 80 is the default.
  EXPECT_EQ(got, 80u);
  MDWord q = 93;
  EXPECT_EQ(MIEnc_SetProp(h, CODEC_PROP_JPEG_QUALITY, &q, 4), QM_OK);
  // A count of one shows that the set reached the component, and that creation had not sent a
  // quality of its own.
  EXPECT_EQ(e.Count("SetProp", CODEC_PROP_JPEG_QUALITY), 1);
  EXPECT_EQ(MIEnc_GetProp(h, CODEC_PROP_JPEG_QUALITY, &got, 4), QM_OK);
  EXPECT_EQ(got, 93u);
  EXPECT_EQ(MIEnc_SetProp(h, CODEC_PROP_JPEG_QUALITY, &q, 2), QM_ERR_BAD_ARG);
  MLong wh[2] = {7, 9};
  EXPECT_EQ(MIEnc_SetProp(h, 2, wh, 8), QM_OK);
  MLong back[2] = {};
  EXPECT_EQ(MIEnc_GetProp(h, 2, back, 8), QM_OK);
  EXPECT_EQ(back[1], 9);
  MDWord cs = 0x2000;
  EXPECT_EQ(MIEnc_SetProp(h, CODEC_PROP_COLOR_SPACE, &cs, 4), QM_OK);
  cs = 0x0800;
  EXPECT_EQ(MIEnc_SetProp(h, CODEC_PROP_COLOR_SPACE, &cs, 4), QM_ERR_BAD_ARG);
  MByte block[3] = {1, 2, 3};
  EXPECT_EQ(MIEnc_SetProp(h, CODEC_PROP_JPEG_DATA_BLOCK, block, 3), QM_OK);
  EXPECT_EQ(MIEnc_SetProp(h, CODEC_PROP_JPEG_DATA_BLOCK, block, 0), QM_ERR_BAD_ARG);
  // The refused call must leave h alone: it still holds the first encoder, which the next line
  // destroys, and no fake may be live after that.
  EXPECT_EQ(MIEnc_CreateEx(rig.mgr, rig.stream, FILETYPE_JPEG, 32, 16, kBgrColor, &h), QM_ERR_UNSUPPORTED);
  EXPECT_EQ(MIEnc_Destroy(h), QM_OK);
  EXPECT_EQ(e.live, 0);
  EXPECT_EQ(MIEnc_Destroy(MNull), QM_ERR_BAD_ARG);
  EXPECT_EQ(MIEnc_Scanlines(MNull, MNull, MNull, MNull), QM_ERR_BAD_ARG);
  // A type without encoder leaves nothing behind.
  EXPECT_EQ(MIEnc_Create(rig.mgr, rig.stream, 16, 32, 16, kBgrColor, &h), QM_ERR_STATE);
}

}  // namespace
