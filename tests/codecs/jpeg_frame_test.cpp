// The JPEG codec frame: stream access, aligned memory with the slot table,
// the version query and the constant tables (checked against cjpeg's output).
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "codecs/jpeg/jpg_frame.h"
#include "codecs/jpeg/jpg_tables.h"
#include "platform/cpu_features.h"
#include "qjljpeg.h"
#include "qmstream.h"
#include "support/stream_scratch.h"

namespace {

// These tests drive the codec frame through its free functions and check what reaches the caller's
// side. A recording callback logs each stream operation, and an arena allocator counts the blocks
// requested and released, so that both the passed arguments and the fallbacks to the platform
// show. The slot table links allocation and release: a block must be released with the same table
// and user pointer it was allocated with. The constant tables are compared with segments parsed
// from a JPEG file or recomputed from their formulas. The last tests query the processor features
// and look up symbols in the built library.
struct CallLog {
  std::vector<MLong> ops;
  std::vector<MLong> firsts;
  std::vector<MLong> seconds;
  MLong answer = 0;
};

// The stream pointer is the log itself. Read and write record the first byte of the buffer, so a
// caller must pass at least one readable byte. Flush and tell have no arguments and add only to
// ops, which is why five calls leave three entries in firsts and seconds.
MLong RecordingStream(MLong op, MVoid *stream, MVoid *args) {
  CallLog *log = static_cast<CallLog *>(stream);
  log->ops.push_back(op);
  if (op == QJL_JPG_STREAM_READ || op == QJL_JPG_STREAM_WRITE) {
    auto *io = static_cast<JpgStreamIoArgs *>(args);
    log->firsts.push_back(static_cast<MLong>(static_cast<MByte *>(io->pBuffer)[0]));
    log->seconds.push_back(io->lCount);
  } else if (op == QJL_JPG_STREAM_SEEK) {
    auto *seek = static_cast<JpgStreamSeekArgs *>(args);
    log->firsts.push_back(seek->lOrigin);
    log->seconds.push_back(seek->lOffset);
  } else {
    EXPECT_EQ(args, nullptr);
  }
  return log->answer;
}

TEST(JpegFrameStream, CallbackGetsEachOperationWithItsArguments) {
  CallLog log;
  MByte byte = 0x5A;
  // 7 differs from the byte counts 3 and 4 and from the offset -12, so a wrapper that returned its
  // own argument instead of the callback's answer would fail.
  log.answer = 7;
  EXPECT_EQ(JpgStreamRead(&log, &byte, 3, RecordingStream), 7);
  EXPECT_EQ(JpgStreamWrite(&log, &byte, 4, RecordingStream), 7);
  EXPECT_EQ(JpgStreamFlush(&log, RecordingStream), 7);
  EXPECT_EQ(JpgStreamSeek(&log, QJL_JPG_SEEK_END, -12, RecordingStream), 7);
  EXPECT_EQ(JpgStreamTell(&log, RecordingStream), 7);
  // The order of the calls pins the numeric operation codes: read 0, write 1, flush 2, seek 3,
  // tell 4.
  EXPECT_EQ(log.ops, (std::vector<MLong>{0, 1, 2, 3, 4}));
  EXPECT_EQ(log.firsts, (std::vector<MLong>{0x5A, 0x5A, 1}));
  EXPECT_EQ(log.seconds, (std::vector<MLong>{3, 4, -12}));
}

// RecordingStream would dereference the null log, so a wrapper that called it anyway would crash
// here rather than return 0. The last check covers a null stream with no callback either.
TEST(JpegFrameStream, NullStreamCallsNothingAndReportsZero) {
  MByte byte = 0;
  EXPECT_EQ(JpgStreamRead(nullptr, &byte, 1, RecordingStream), 0);
  EXPECT_EQ(JpgStreamWrite(nullptr, &byte, 1, RecordingStream), 0);
  EXPECT_EQ(JpgStreamSeek(nullptr, 0, 5, RecordingStream), 0);
  EXPECT_EQ(JpgStreamTell(nullptr, RecordingStream), 0);
  EXPECT_EQ(JpgStreamFlush(nullptr, RecordingStream), 0);
  EXPECT_EQ(JpgStreamSeek(nullptr, 0, 5, nullptr), 0);
}

TEST(JpegFrameStream, WithoutCallbackUsesPlatformStreams) {
  MByte data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  HMSTREAM s = MStreamOpenFromMemoryBlock(data, sizeof data);
  ASSERT_NE(s, nullptr);
  MByte got[4] = {};
  // Seek answers 0 for success, not the new position; tell gives that. From 3, reading 4 bytes
  // leads to 7, and moving back 2 leads to 5.
  EXPECT_EQ(JpgStreamSeek(s, QJL_JPG_SEEK_BEGIN, 3, nullptr), 0);
  EXPECT_EQ(JpgStreamRead(s, got, 4, nullptr), 4);
  EXPECT_EQ(got[0], 3);
  EXPECT_EQ(JpgStreamTell(s, nullptr), 7);
  EXPECT_EQ(JpgStreamSeek(s, QJL_JPG_SEEK_CUR, -2, nullptr), 0);
  EXPECT_EQ(JpgStreamTell(s, nullptr), 5);
  EXPECT_EQ(JpgStreamSeek(s, QJL_JPG_SEEK_END, -1, nullptr), 0);
  // One byte before the end, a request for 4 is a short read: it returns 1 and is no error.
  EXPECT_EQ(JpgStreamRead(s, got, 4, nullptr), 1);
  EXPECT_EQ(got[0], 9);
  MStreamClose(s);
}

// A caller allocator that hands out blocks of one arena and counts calls.
struct Arena {
  // With the array on a 16-byte boundary, the raw address modulo 16 depends only on used plus
  // offset.
  alignas(16) MByte bytes[64 * 1024];
  MDWord used = 0;
  MDWord offset = 0;  // added to the first block, to test alignment
  int allocs = 0;
  int frees = 0;
  bool fail = false;
  bool Owns(const MVoid *p) const {
    return p >= bytes && p < bytes + sizeof bytes;
  }
};

// A bump allocator: used only grows, and released bytes are not handed out again. The call is
// counted before the failure check, so refused requests show in allocs too. The offset applies to
// one block and is then reset.
MVoid *ArenaAlloc(MDWord size, MVoid *user) {
  Arena *a = static_cast<Arena *>(user);
  ++a->allocs;
  if (a->fail || a->used + size + a->offset > sizeof a->bytes) return nullptr;
  MVoid *p = a->bytes + a->used + a->offset;
  a->used += size + a->offset;
  a->offset = 0;
  return p;
}

// Only checks and counts. A platform heap block or a null pointer that reached this function would
// fail the ownership check.
MVoid ArenaFree(MVoid *block, MVoid *user) {
  Arena *a = static_cast<Arena *>(user);
  EXPECT_TRUE(a->Owns(block));
  ++a->frees;
}

TEST(JpegFrameMemory, BlocksAre16ByteAlignedAndNeverTheRawAddress) {
  Arena arena;
  MVoid **slots = JpgMemSlotsCreate();
  ASSERT_NE(slots, nullptr);
  for (MDWord offset : {0u, 1u, 8u, 15u}) {
    arena.offset = offset;
    // This predicts the address ArenaAlloc will return, so it has to be computed before the call
    // advances used.
    MByte *raw = arena.bytes + arena.used + offset;
    MByte *p = static_cast<MByte *>(JpgMemAlloc(100, ArenaAlloc, slots, &arena));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // At least one byte must lie between the raw address and the block, even when the raw address
    // is already aligned: a remainder of 0 gives a distance of 16, a remainder of 15 gives 1.
    EXPECT_GE(p - raw, 1);
    EXPECT_LE(p - raw, 16);
    memset(p, 0xAB, 100);  // the whole size is usable inside the raw block
    EXPECT_LE(p + 100, arena.bytes + arena.used);
    JpgMemFree(p, ArenaFree, slots, &arena);
  }
  EXPECT_EQ(arena.frees, 4);
  // Without an allocator the platform heap serves, aligned the same way.
  MVoid *h = JpgMemAlloc(33, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16, 0u);
  JpgMemFree(h, nullptr, nullptr, nullptr);
  // Releasing null must not reach ArenaFree, whose ownership check would fail on it.
  JpgMemFree(nullptr, ArenaFree, slots, &arena);
  JpgMemSlotsDestroy(slots);
}

TEST(JpegFrameMemory, BlocksBeyondTheSlotsOrAFailedAllocatorComeFromThePlatformHeap) {
  Arena arena;
  MVoid **slots = JpgMemSlotsCreate();
  ASSERT_NE(slots, nullptr);
  std::vector<MVoid *> blocks;
  for (int i = 0; i < kJpgMemSlots + 2; ++i) blocks.push_back(JpgMemAlloc(16, ArenaAlloc, slots, &arena));
  // The two extra requests are not even offered to the caller's allocator, because no slot is left
  // to remember their raw addresses.
  EXPECT_EQ(arena.allocs, kJpgMemSlots);
  for (int i = 0; i < kJpgMemSlots; ++i) EXPECT_TRUE(arena.Owns(blocks[i])) << i;
  for (int i = kJpgMemSlots; i < kJpgMemSlots + 2; ++i) EXPECT_FALSE(arena.Owns(blocks[i])) << i;
  // Releasing the platform blocks never reaches the caller's release function.
  JpgMemFree(blocks[kJpgMemSlots], ArenaFree, slots, &arena);
  JpgMemFree(blocks[kJpgMemSlots + 1], ArenaFree, slots, &arena);
  EXPECT_EQ(arena.frees, 0);
  // A freed slot is reused; a failing allocator falls back to the heap.
  JpgMemFree(blocks[3], ArenaFree, slots, &arena);
  EXPECT_EQ(arena.frees, 1);
  // From here the arena refuses requests although slot space is available, the second way to end
  // up on the platform heap.
  arena.fail = true;
  MVoid *fallback = JpgMemAlloc(16, ArenaAlloc, slots, &arena);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(arena.Owns(fallback));
  JpgMemFree(fallback, ArenaFree, slots, &arena);
  EXPECT_EQ(arena.frees, 1);
  arena.fail = false;
  // All other slots are still taken, so this block can come from the arena only if the failed
  // attempt left the one free slot empty.
  blocks[3] = JpgMemAlloc(16, ArenaAlloc, slots, &arena);
  EXPECT_TRUE(arena.Owns(blocks[3]));
  for (int i = 0; i < kJpgMemSlots; ++i) JpgMemFree(blocks[i], ArenaFree, slots, &arena);
  EXPECT_EQ(arena.frees, 1 + kJpgMemSlots);
  for (int i = 0; i < kJpgMemSlots; ++i) EXPECT_EQ(slots[i], nullptr);
  JpgMemSlotsDestroy(slots);
}

TEST(JpegFrameVersion, NumbersAndDate) {
  // The date has eight characters, so 9 bytes with the terminator is the smallest size accepted
  // and 8 is refused. A null date pointer is no error, even with size 0.
  struct Case {
    MDWord size;
    bool nullDate;
    MRESULT result;
    const char *date;
  } cases[] = {{9, false, 0, "12022008"}, {64, false, 0, "12022008"},
               {8, false, QJL_JPG_ERR_ARG, "xxxxxxx"}, {0, true, 0, "xxxxxxx"}};
  for (const Case &c : cases) {
    MDWord major = 9, minor = 9, build = 9;
    char date[64];
    // An untouched buffer reads as seven x characters, which shows that a refused call wrote no
    // part of the date.
    memset(date, 'x', sizeof date);
    date[7] = 0;
    EXPECT_EQ(qjlJpgGetVersionInfo(&major, &minor, &build, c.nullDate ? nullptr : date, c.size),
              c.result);
    // The numbers are filled in even when the date buffer is refused; the starting value 9 would
    // reveal a skipped write.
    EXPECT_EQ(major, 3u);
    EXPECT_EQ(minor, 5u);
    EXPECT_EQ(build, 0u);
    EXPECT_STREQ(date, c.date) << c.size;
  }
}

// The marker segments of a JPEG file before its first scan.
std::vector<std::string> Segments(const std::string &file, MByte marker) {
  std::vector<std::string> out;
  // The two bytes of the start-of-image marker carry no length, so the walk begins after them.
  size_t i = 2;
  while (i + 4 <= file.size() && static_cast<MByte>(file[i]) == 0xFF) {
    MByte m = static_cast<MByte>(file[i + 1]);
    // The length is big-endian and counts its own two bytes but not the marker. A length of 67
    // therefore means 65 bytes of payload, and the next marker 69 bytes further on.
    size_t len = static_cast<MByte>(file[i + 2]) << 8 | static_cast<MByte>(file[i + 3]);
    if (m == marker) out.push_back(file.substr(i + 4, len - 2));
    // Entropy-coded data follows the scan header and has no segment lengths, so the walk cannot
    // continue past it.
    if (m == 0xDA) break;
    i += 2 + len;
  }
  return out;
}

TEST(JpegFrameTables, AnnexKTablesEqualCjpegAtQuality50) {
  const std::string file =
      streamscratch::ReadFile(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/jpeg/q50_tables.jpg");
  ASSERT_NE(file, "<missing>");
  std::vector<std::string> dqt = Segments(file, 0xDB);
  std::string q;
  // Tables may share one segment or have one each; joining the payloads makes both layouts look
  // the same.
  for (const std::string &s : dqt) q += s;
  ASSERT_EQ(q.size(), 2u * 65);
  const MByte *tables[2] = {jpg_std_luminance_quant_tbl, jpg_std_chrominance_quant_tbl};
  for (int t = 0; t < 2; ++t) {
    // The leading byte holds the precision in its high half and the table number in its low half,
    // so equality with t also proves 8-bit entries.
    EXPECT_EQ(static_cast<MByte>(q[65 * t]), t);
    // The file stores the entries in zig-zag order and the constant tables in row order, hence the
    // lookup through jpg_natural_order.
    for (int k = 0; k < 64; ++k)
      EXPECT_EQ(static_cast<MByte>(q[65 * t + 1 + k]), tables[t][jpg_natural_order[k]]) << t << " " << k;
  }
  std::string h;
  for (const std::string &s : Segments(file, 0xC4)) h += s;
  struct Table {
    MByte id;
    const MByte *bits;
    const MByte *vals;
  } expected[] = {{0x00, jpg_bits_dc_luminance, jpg_val_dc_luminance},
                  {0x10, jpg_bits_ac_luminance, jpg_val_ac_luminance},
                  {0x01, jpg_bits_dc_chrominance, jpg_val_dc_chrominance},
                  {0x11, jpg_bits_ac_chrominance, jpg_val_ac_chrominance}};
  size_t p = 0;
  int found = 0;
  while (p + 17 <= h.size()) {
    MByte id = static_cast<MByte>(h[p]);
    int n = 0;
    // The sixteen counts give the number of codes of each length; their sum is the number of
    // symbol bytes that follow, needed both for the comparison and to find the next table.
    for (int l = 1; l <= 16; ++l) n += static_cast<MByte>(h[p + l]);
    for (const Table &t : expected) {
      if (t.id != id) continue;
      ++found;
      EXPECT_EQ(t.bits[0], 0);
      for (int l = 1; l <= 16; ++l) EXPECT_EQ(static_cast<MByte>(h[p + l]), t.bits[l]) << int(id);
      for (int i = 0; i < n; ++i) EXPECT_EQ(static_cast<MByte>(h[p + 17 + i]), t.vals[i]) << int(id);
    }
    p += 17 + n;
  }
  // Tables with an unknown id are passed over silently, so this count is what notices a missing
  // one.
  EXPECT_EQ(found, 4);
}

TEST(JpegFrameTables, DerivedTablesFollowTheirFormulas) {
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(jpg_zigzag_tbl[jpg_natural_order[k]], k);
    // Sixteen entries follow the real 64 and all name the last position, so an index from 64 to
    // 79, such as 63 plus a step of 16, still falls inside a block.
    EXPECT_EQ(jpg_natural_order[64 + k % 16], 63);
  }
  auto s = [](int k) { return k == 0 ? 1.0 : sqrt(2.0) * cos(k * M_PI / 16); };
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      // The two tables use inverse scalings: with s(1) about 1.38704, entry 1 is 4096 / s(1) =
      // 2953 here and 16384 * s(1) = 22725 in the table below.
      EXPECT_EQ(jpg_aanscale_tbl[8 * i + j], lround(4096 / (s(i) * s(j))));
      EXPECT_EQ(jpg_idct_scale_tbl[0][8 * i + j], lround(16384 * s(i) * s(j)));
    }
  // The entries of the reduced transforms that the kernels read.
  const int16_t half[16] = {16384, 20995, 15137, 7373, 20995, 26905, 19397, 9448,
                            15137, 19397, 13985, 6811, 7373,  9448,  6811,  3318};
  // The reduced table keeps rows of eight entries, so only its top left 4x4 corner is compared: i
  // = 5 reads index 9 and expects 26905.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(jpg_idct_scale_tbl[1][8 * (i / 4) + i % 4], half[i]);
  EXPECT_EQ(jpg_idct_scale_tbl[2][0], 16384);
  EXPECT_EQ(jpg_idct_scale_tbl[2][1], 14846);
  EXPECT_EQ(jpg_idct_scale_tbl[2][8], 14846);
  EXPECT_EQ(jpg_idct_scale_tbl[2][9], 13452);
  EXPECT_EQ(jpg_idct_scale_tbl[3][0], 64);
  // The formula has no value for a divisor of 0, so the entry repeats that of 1.
  EXPECT_EQ(jpg_invquant_tbl[0], 32768);
  for (int q = 1; q < 256; ++q) EXPECT_EQ(jpg_invquant_tbl[q], lround(32768.0 / q)) << q;
  // Added to the raw bits of a negative coefficient of k bits, the entry gives its value: for k =
  // 3 it is -7, so bits 010 become 2 - 7 = -5.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(jpg_extend_tbl[k], 1 - (1 << k));
  EXPECT_EQ(jpg_valbits_tbl[0], 0);
  // The entry is the bit length of v: 5 lies between 4 and 8, so it needs 3 bits.
  for (int v = 1; v < 32; ++v) {
    EXPECT_LE(1 << (jpg_valbits_tbl[v] - 1), v);
    EXPECT_LT(v, 1 << jpg_valbits_tbl[v]);
  }
  EXPECT_EQ(jpg_rgb2ycc_tbl[2][255], 7471 * 255 + 32768);
  EXPECT_EQ(jpg_rgb2ycc_tbl[5][1], 32768 + 8421375);
  int luma = 0, chroma = 0;
  // Entry 0 is not a code length, so the sums run over lengths 1 to 16.
  for (int i = 1; i < 17; ++i) {
    luma += jpg_bits_ac_luminance_clip[i];
    chroma += jpg_bits_ac_chrominance_clip[i];
  }
  EXPECT_EQ(luma, 41);
  EXPECT_EQ(chroma, 41);
}

TEST(CpuFeatures, ReportsTheTargetsBaseline) {
  MDWord f = qm::ReadCpuFeatures();
#if defined(__x86_64__)
  EXPECT_NE(f & qm::kCpuSse2, 0u);  // part of x86_64
  EXPECT_EQ(f & qm::kCpuNeon, 0u);
#elif defined(__arm__) || defined(__aarch64__)
  EXPECT_EQ(f & (qm::kCpuSse2 | qm::kCpuAvx2), 0u);
#endif
  EXPECT_EQ(qm::ReadCpuFeatures(), f);
}

}  // namespace

#include <dlfcn.h>

namespace {

TEST(JpegExports, CodecEntryPointsAreExportedAndInternalsHidden) {
  const std::string path = std::string(QM_TEST_BINARY_DIR) + "/../libqmimaging.so";
  // RTLD_NOW resolves the function references at once, so a missing dependency fails here with a
  // message and not at a later call.
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char *name : {"qjlJpgGetVersionInfo", "qjlJpgDecoderCreate", "qjlJpgDecoderDestroy",
                           "qjlJpgDecoderGetProp", "qjlJpgDecoderSetProp", "qjlJpgDecoderScanlines",
                           "qjlJpgDecoderDefaultScanlines", "qjlJpgDecoderReadMCUs"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // These are mangled C++ names that encode the parameter types. They have to follow a change of
  // either signature, or the lookup would miss for the wrong reason.
  for (const char *name : {"_Z11JpgMemAllocjPFPvjS_EPS_S_", "_Z10NextMarkerP12JpgBitReader"})
    EXPECT_EQ(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

}  // namespace
