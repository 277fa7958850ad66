// The decoder's entry points: properties, arguments, the progress callback,
// the caller's memory and stream callbacks, the index build and a further
// image on the same handle.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "qmmem.h"
#include "qmstream.h"
#include "support/jpeg_decode.h"

using namespace jpegtest;

namespace {

// The 101 x 75 frame codes luma at twice the chroma rate both ways, so an MCU covers 16 x 16
// samples and counts round up: 101 / 16 gives 7 across, 75 / 16 gives 5 down.
TEST(JpegApi, PropertiesOfA420Frame) {
  Decoder d(Fixture("s420_101x75.jpg"));
  ASSERT_EQ(d.created, 0);
  struct {
    MDWord id;
    MLong a, b;
  } cases[] = {{QJL_JPGDEC_PROP_SIZE, 101, 75},     {QJL_JPGDEC_PROP_MCU_COUNT, 7, 5},
               {QJL_JPGDEC_PROP_MCU_SIZE, 16, 16},  {QJL_JPGDEC_PROP_SAMPLING, 2, 2},
               {QJL_JPGDEC_PROP_SCALED_SIZE, 101, 75}};
  for (const auto &c : cases) {
    EXPECT_EQ(d.Prop(c.id, 0), c.a) << std::hex << c.id;
    EXPECT_EQ(d.Prop(c.id, 1), c.b) << std::hex << c.id;
  }
  // Four luma blocks plus one of each chroma component make the six.
  EXPECT_EQ(d.Prop(QJL_JPGDEC_PROP_MCU_BLOCKS), 6);
  EXPECT_EQ(d.Prop(QJL_JPGDEC_PROP_PRECISION), 8);
  EXPECT_EQ(d.Prop(QJL_JPGDEC_PROP_COMPONENTS), 3);
  EXPECT_EQ(d.Prop(QJL_JPGDEC_PROP_SCALE), 1);
  EXPECT_EQ(d.ByteProp(QJL_JPGDEC_PROP_COLOR_TYPE), 0);
  EXPECT_EQ(d.ByteProp(QJL_JPGDEC_PROP_RGB), 0);
  MLong two = 2;
  ASSERT_EQ(qjlJpgDecoderSetProp(d.h, QJL_JPGDEC_PROP_SCALE, &two, 4), 0);
  // Scaled sizes round down: 101 / 2 is 50 and 75 / 2 is 37. Chroma then halves the scaled luma
  // size, again rounding down, so 50 x 37 gives 25 x 18. Buffers sized by rounding up would not
  // match these planes.
  EXPECT_EQ(d.Prop(QJL_JPGDEC_PROP_SCALED_SIZE, 0), 50);
  EXPECT_EQ(d.Prop(QJL_JPGDEC_PROP_SCALED_SIZE, 1), 37);
  std::vector<Plane> planes = d.EmptyPlanes();
  EXPECT_EQ(planes[1].width, 25);
  EXPECT_EQ(planes[1].height, 18);
  // A scale other than 1, 2, 4, 8 is refused and the scale kept.
  MLong three = 3;
  EXPECT_EQ(qjlJpgDecoderSetProp(d.h, QJL_JPGDEC_PROP_SCALE, &three, 4), QJL_JPG_ERR_ARG);
  EXPECT_EQ(d.Prop(QJL_JPGDEC_PROP_SCALE), 2);
  // The value itself is valid here; the refusal comes from the size argument, which must be the
  // four bytes of an MLong.
  EXPECT_EQ(qjlJpgDecoderSetProp(d.h, QJL_JPGDEC_PROP_SCALE, &two, 2), QJL_JPG_ERR_ARG);
  // Wrong sizes; ids that do nothing write nothing.
  MLong v[2] = {-7, -7};
  // The size property fills two MLongs and needs 8 bytes, while the colour type is a single byte,
  // so 4 is wrong for both.
  EXPECT_EQ(qjlJpgDecoderGetProp(d.h, QJL_JPGDEC_PROP_SIZE, v, 4), QJL_JPG_ERR_ARG);
  EXPECT_EQ(qjlJpgDecoderGetProp(d.h, QJL_JPGDEC_PROP_COLOR_TYPE, v, 4), QJL_JPG_ERR_ARG);
  for (MDWord id : {0x100Cu, 0x1010u, 0x1011u}) {
    EXPECT_EQ(qjlJpgDecoderGetProp(d.h, id, v, 8), 0);
    EXPECT_EQ(v[0], -7);
  }
  // Rounding down would give 7 / 8 = 0, so a scaled side is held at one sample or more.
  MLong eight = 8;
  Decoder tiny(Fixture("s420_7x7.jpg"));
  ASSERT_EQ(qjlJpgDecoderSetProp(tiny.h, QJL_JPGDEC_PROP_SCALE, &eight, 4), 0);
  EXPECT_EQ(tiny.Prop(QJL_JPGDEC_PROP_SCALED_SIZE, 0), 1);
  EXPECT_EQ(tiny.Prop(QJL_JPGDEC_PROP_SCALED_SIZE, 1), 1);
}

TEST(JpegApi, ColourTypeAndCodingProcessPerFile) {
  struct {
    const char *file;
    // The RGB file shares colour type 3 with the 4:4:4 file, since neither subsamples; the
    // separate rgb flag is what tells them apart. In the same way the progressive file and the
    // multi-scan sequential file keep colour type 0 and differ by process, 1 and 2.
    MByte type, process, rgb;
  } cases[] = {{"s420_101x75.jpg", 0, 0, 0}, {"s422h_101x75.jpg", 1, 0, 0},
               {"s422v_101x75.jpg", 2, 0, 0}, {"s444_101x75.jpg", 3, 0, 0},
               {"grey_101x75.jpg", 4, 0, 0},  {"s411_101x75.jpg", 5, 0, 0},
               {"rgb_101x75.jpg", 3, 0, 1},   {"prog_101x75.jpg", 0, 1, 0},
               {"scans_sequential_101x75.jpg", 0, 2, 0}};
  for (const auto &c : cases) {
    Decoder d(Fixture(c.file));
    ASSERT_EQ(d.created, 0) << c.file;
    EXPECT_EQ(d.ByteProp(QJL_JPGDEC_PROP_COLOR_TYPE), c.type) << c.file;
    EXPECT_EQ(d.ByteProp(QJL_JPGDEC_PROP_PROCESS), c.process) << c.file;
    EXPECT_EQ(d.ByteProp(QJL_JPGDEC_PROP_RGB), c.rgb) << c.file;
  }
}

TEST(JpegApi, NullArgumentsAreRefused) {
  // The handle starts as a non-null dummy so that the later comparison with nullptr proves a
  // failed create clears it.
  QJLJPGDEC h = reinterpret_cast<QJLJPGDEC>(1);
  JpgDecCreateParams p = {};
  EXPECT_EQ(qjlJpgDecoderCreate(nullptr, &p), QJL_JPG_ERR_ARG);
  EXPECT_EQ(qjlJpgDecoderCreate(&h, nullptr), QJL_JPG_ERR_ARG);
  EXPECT_EQ(qjlJpgDecoderCreate(&h, &p), QJL_JPG_ERR_STREAM);  // no stream: no SOI
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(qjlJpgDecoderDestroy(nullptr), QJL_JPG_ERR_ARG);
  MLong v = 0;
  EXPECT_EQ(qjlJpgDecoderGetProp(nullptr, QJL_JPGDEC_PROP_SIZE, &v, 8), QJL_JPG_ERR_ARG);
  EXPECT_EQ(qjlJpgDecoderSetProp(nullptr, QJL_JPGDEC_PROP_SCALE, &v, 4), QJL_JPG_ERR_ARG);
  EXPECT_EQ(qjlJpgDecoderScanlines(nullptr, nullptr, nullptr, 0, &v), QJL_JPG_ERR_ARG);
  EXPECT_EQ(qjlJpgDecoderReadMCUs(nullptr, nullptr), QJL_JPG_ERR_ARG);
  Decoder d(Fixture("s420_17x17.jpg"));
  ASSERT_EQ(d.created, 0);
  EXPECT_EQ(qjlJpgDecoderGetProp(d.h, QJL_JPGDEC_PROP_SIZE, nullptr, 8), QJL_JPG_ERR_ARG);
  EXPECT_EQ(qjlJpgDecoderScanlines(d.h, nullptr, nullptr, 0, &v), QJL_JPG_ERR_ARG);
  // The array of planes exists but its entries are null, which is a different case from the null
  // array above.
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {17, 8, 8};
  EXPECT_EQ(qjlJpgDecoderScanlines(d.h, planes, pitches, 0, &v), QJL_JPG_ERR_ARG);
  EXPECT_EQ(qjlJpgDecoderDefaultScanlines(d.h, planes, pitches, 0, &v, nullptr), QJL_JPG_ERR_ARG);
  // A pixel request needs a target to write to, so a null one is refused even though the MCU
  // position is valid.
  JpgMCUReadParams req = {QJL_JPG_MCU_PIXELS, 1, 0, 0, nullptr};
  EXPECT_EQ(qjlJpgDecoderReadMCUs(d.h, &req), QJL_JPG_ERR_ARG);
  req.byKind = QJL_JPG_MCU_POSITION;
  req.dwMCUX = 2;  // outside the 2 x 2 MCUs
  EXPECT_EQ(qjlJpgDecoderReadMCUs(d.h, &req), QJL_JPG_ERR_ARG);
}

// stopAt counts calls from 1. Its default of -1 can't equal the number of recorded calls, so the
// callback then lets the decode run to its end.
struct Progress {
  std::vector<MLong> calls;
  MLong stopAt = -1;
};

MLong OnProgress(MLong percent, MVoid *user) {
  Progress *p = static_cast<Progress *>(user);
  p->calls.push_back(percent);
  // The call is recorded before the comparison, so stopAt = 2 returns 1 on the second call. A
  // non-zero result asks the decoder to stop.
  return static_cast<MLong>(p->calls.size()) == p->stopAt ? 1 : 0;
}

TEST(JpegApi, ProgressAfterEachMcuRowAndStop) {
  // Both files have 5 MCU rows, so each row is worth 20 percent. The two kinds of file report at
  // different points, hence the separate expected lists below.
  for (const char *name : {"s420_101x75.jpg", "prog_101x75.jpg"}) {
    for (MLong stopAt : {-1, 2}) {
      Decoder d(Fixture(name));
      Progress p;
      p.stopAt = stopAt;
      JpgProgressParams pp = {OnProgress, &p};
      ASSERT_EQ(qjlJpgDecoderSetProp(d.h, QJL_JPGDEC_PROP_PROGRESS, &pp, sizeof pp), 0);
      std::vector<Plane> planes = d.EmptyPlanes();
      MByte *pl[3] = {planes[0].data.data(), planes[1].data.data(), planes[2].data.data()};
      MLong pitches[3] = {planes[0].width, planes[1].width, planes[2].width};
      MLong lines = 75;
      MRESULT r = qjlJpgDecoderScanlines(d.h, pl, pitches, 0, &lines);
      const bool progressive = std::string(name) == "prog_101x75.jpg";
      if (stopAt < 0) {
        EXPECT_EQ(r, 0);
        // Sequential: after rows 1 to 4 of 5 (none after the last); progressive: before each row.
        EXPECT_EQ(p.calls, progressive ? std::vector<MLong>({0, 20, 40, 60, 80})
                                       : std::vector<MLong>({20, 40, 60, 80}))
            << name;
      } else {
        EXPECT_EQ(r, QJL_JPG_ERR_STOPPED) << name;
        // Exactly two calls means the decoder neither ignored the stop nor called back again after
        // it.
        EXPECT_EQ(p.calls.size(), 2u);
      }
    }
  }
}

// A caller allocator over malloc that records every live block.
struct Counting {
  std::set<MVoid *> live;
  int allocs = 0;
  bool fail = false;
};

MVoid *CountAlloc(MDWord size, MVoid *user) {
  Counting *c = static_cast<Counting *>(user);
  // A simulated failure returns before anything is recorded, so live holds real blocks and nothing
  // else has to be freed.
  if (c->fail) return nullptr;
  MVoid *p = malloc(size);
  c->live.insert(p);
  ++c->allocs;
  return p;
}

MVoid CountFree(MVoid *block, MVoid *user) {
  Counting *c = static_cast<Counting *>(user);
  // Erase returns 1 when the block is in the set, so freeing a block twice, or one that came from
  // elsewhere, fails the test here.
  EXPECT_EQ(c->live.erase(block), 1u);
  free(block);
}

// Each file is opened with a working allocator and with one that always fails. After a successful
// create, destroy has to give back every block; after a failed create there is no handle to
// destroy, so create must have released its own blocks before returning.
TEST(JpegApi, CallerMemoryIsReturnedToItsAllocator) {
  for (const char *name : {"s420_101x75.jpg", "prog_101x75.jpg", "bad_scan_order.jpg"})
    for (bool fail : {false, true}) {
      std::string bytes = Fixture(name);
      HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<char *>(bytes.data()), static_cast<MLong>(bytes.size()));
      Counting c;
      c.fail = fail;
      JpgDecCreateParams p = {};
      p.hStream = s;
      p.lIndexInterval = 2;
      p.pMemUser = &c;
      p.fnMemAlloc = CountAlloc;
      p.fnMemFree = CountFree;
      QJLJPGDEC h = nullptr;
      MRESULT r = qjlJpgDecoderCreate(&h, &p);
      if (r == 0) {
        // With a working allocator more than three blocks must have come through the callback,
        // which shows that the decoder uses it. With a failing one the count stays 0 and the bound
        // of -1 lets that pass.
        EXPECT_GT(c.allocs, fail ? -1 : 3);
        qjlJpgDecoderDestroy(h);
      }
      // Checked on both paths, before the stream is closed.
      EXPECT_TRUE(c.live.empty()) << name;
      MStreamClose(s);
    }
}

// The caller's stream callback over a byte buffer.
struct Buffer {
  std::string bytes;
  MLong pos = 0;
  int seeks = 0;
};

MLong BufferStream(MLong op, MVoid *stream, MVoid *args) {
  Buffer *b = static_cast<Buffer *>(stream);
  const MLong size = static_cast<MLong>(b->bytes.size());
  switch (op) {
    case QJL_JPG_STREAM_READ: {
      JpgStreamIoArgs *io = static_cast<JpgStreamIoArgs *>(args);
      // The count is cut to what is left: with 100 bytes, pos 90 and a request for 600, n is 10.
      // With pos at 120 the rest is -20, which the next line turns into 0, so memcpy never
      // receives a negative length.
      MLong n = io->lCount < size - b->pos ? io->lCount : size - b->pos;
      if (n < 0) n = 0;
      memcpy(io->pBuffer, b->bytes.data() + b->pos, static_cast<size_t>(n));
      b->pos += n;
      return n;
    }
    case QJL_JPG_STREAM_SEEK: {
      JpgStreamSeekArgs *sk = static_cast<JpgStreamSeekArgs *>(args);
      // Origin 1 means the end of the data and any value other than 0 or 1 the current position.
      // This is not the numbering of the C library, where 1 is the current position and 2 the end.
      MLong base = sk->lOrigin == 0 ? 0 : sk->lOrigin == 1 ? size : b->pos;
      ++b->seeks;
      b->pos = base + sk->lOffset;
      return 0;
    }
    case QJL_JPG_STREAM_TELL:
      return b->pos;
    default:
      return 0;
  }
}

TEST(JpegApi, StreamCallbackAndBytesBeforeTheSoiGiveTheSameImage) {
  for (const char *name : {"s420_101x75.jpg", "prog_101x75.jpg", "scans_single_101x75.jpg"}) {
    const Image want = DecodeBands(Fixture(name), 1);
    Buffer b;
    b.bytes = std::string("\xFF\xD9 container bytes \xFF\xE1", 20) + Fixture(name);
    // From offset 3 the decoder first meets the text of the prefix and has to search on to the
    // fixture's own SOI. Positions inside the file are therefore not offsets from the start of the
    // stream.
    b.pos = 3;  // reading starts at the stream's current position
    JpgDecCreateParams p = {};
    p.hStream = &b;
    p.fnStream = BufferStream;
    // For a file longer than 600 bytes the read buffer must be refilled during the decode.
    p.dwBufSize = 600;
    QJLJPGDEC h = nullptr;
    ASSERT_EQ(qjlJpgDecoderCreate(&h, &p), 0) << name;
    // The copy supplies planes of the right size. They still hold the expected samples, so they
    // are zeroed below; otherwise a decoder that wrote nothing would pass. The memset works in
    // place and leaves the pointers in pl valid.
    std::vector<Plane> planes = want.planes;
    MByte *pl[3] = {planes[0].data.data(), planes[1].data.data(), planes[2].data.data()};
    MLong pitches[3] = {planes[0].width, planes[1].width, planes[2].width};
    for (auto &pl2 : planes) memset(pl2.data.data(), 0, pl2.data.size());
    MLong lines = 75;
    EXPECT_EQ(qjlJpgDecoderScanlines(h, pl, pitches, 0, &lines), 0);
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(planes[c].data, want.planes[c].data) << name;
    qjlJpgDecoderDestroy(h);
  }
}

TEST(JpegApi, IndexBuildThenRequests) {
  // This decoder is opened without an index interval, and the build is refused; the one below
  // passes 2 and may build.
  Decoder none(Fixture("restart_101x75.jpg"));
  MByte dummy = 0;
  EXPECT_EQ(qjlJpgDecoderGetProp(none.h, QJL_JPGDEC_PROP_BUILD_INDEX, &dummy, 0), QJL_JPG_ERR_ARG);
  Decoder d(Fixture("restart_101x75.jpg"), 2);
  ASSERT_EQ(d.created, 0);
  EXPECT_EQ(qjlJpgDecoderGetProp(d.h, QJL_JPGDEC_PROP_BUILD_INDEX, &dummy, 0), 0);
  // After the build a request anywhere decodes what the bands give.
  const Image want = DecodeBands(Fixture("restart_101x75.jpg"), 8);
  MLong eight = 8;
  ASSERT_EQ(qjlJpgDecoderSetProp(d.h, QJL_JPGDEC_PROP_SCALE, &eight, 4), 0);
  // At 1/8 a 16 x 16 MCU shrinks to 2 x 2 luma samples and one sample of each chroma. Three MCUs
  // side by side therefore need a luma pitch of 6 and a chroma pitch of 3.
  MByte y[2 * 2 * 3] = {}, cb[3] = {}, cr[3] = {};
  MByte *planes[3] = {y, cb, cr};
  MLong pitches[3] = {6, 3, 3};
  JpgMCUTarget t = {planes, pitches};
  // Three MCUs from column 4 of MCU row 3, that is columns 4, 5 and 6, the last of the 7.
  JpgMCUReadParams req = {QJL_JPG_MCU_PIXELS, 3, 4, 3, &t};
  ASSERT_EQ(qjlJpgDecoderReadMCUs(d.h, &req), 0);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(y[2 * k], want.planes[0].at(2 * (4 + k), 6)) << k;
    EXPECT_EQ(cb[k], want.planes[1].at(4 + k, 3)) << k;
  }
  // The image's last MCU column, reached inside a run, is written whole.
  EXPECT_NE(y[4], 0);
  EXPECT_NE(cb[2], 0);
}

TEST(JpegApi, FurtherImageOnAnotherStream) {
  const std::string first = Fixture("s420_101x75.jpg"), second = Fixture("restart_101x75.jpg");
  const Image want = DecodeBands(second, 1);
  Decoder d(first);
  ASSERT_EQ(d.created, 0);
  // The same planes serve both images, which works because both fixtures are 101 x 75 with the
  // same sampling. The first decode leaves its samples there, so the comparison passes when the
  // second has replaced them.
  std::vector<Plane> planes = d.EmptyPlanes();
  MByte *pl[3] = {planes[0].data.data(), planes[1].data.data(), planes[2].data.data()};
  MLong pitches[3] = {planes[0].width, planes[1].width, planes[2].width};
  MLong lines = 75;
  ASSERT_EQ(qjlJpgDecoderScanlines(d.h, pl, pitches, 0, &lines), 0);
  HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<char *>(second.data()), static_cast<MLong>(second.size()));
  // Set again because the call takes the line count by pointer and may have changed it.
  lines = 75;
  EXPECT_EQ(qjlJpgDecoderDefaultScanlines(d.h, pl, pitches, 0, &lines, s), 0);
  for (size_t c = 0; c < 3; ++c) EXPECT_EQ(planes[c].data, want.planes[c].data);
  MStreamClose(s);
}

}  // namespace
