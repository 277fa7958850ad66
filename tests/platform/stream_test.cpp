// File and memory streams, MStreamCopy and the file operations by path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "platform/stream_record.h"
#include "qmstream.h"
#include "qmstring.h"
#include "support/hostile_fs.h"
#include "support/stream_scratch.h"

namespace {

using streamscratch::ReadFile;
using streamscratch::WriteFile;

class StreamTest : public streamscratch::ScratchDirTest {
 protected:
  StreamTest() : ScratchDirTest("stream_test_") {}
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  static bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
};

std::string Contents(HMSTREAM s) {
  MLong size = MStreamGetSize(s);
  std::string out(static_cast<size_t>(size), '\0');
  EXPECT_EQ(MStreamSeek(s, STREAM_BEGIN, 0), 0);
  EXPECT_EQ(MStreamRead(s, &out[0], size), size);
  return out;
}

// The same random writes, in-range seeks and reads on a file and on a growing
// memory stream whose first chunk is small must read the same bytes and end
// with the same content.
TEST_F(StreamTest, FileAndGrowingMemoryStreamsAgree) {
  HMSTREAM file = MStreamOpenFromFileS(Path("random.bin").c_str(), STREAM_W_PLUS);
  HMSTREAM mem = MStreamOpenFromMemoryBlock(nullptr, 100);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(mem, nullptr);
  std::mt19937 rng(7);
  std::vector<MByte> data(70000), a(70000), b(70000);
  for (auto &x : data) x = static_cast<MByte>(rng());
  for (int step = 0; step < 600; ++step) {
    MLong size = MStreamGetSize(file);
    ASSERT_EQ(MStreamGetSize(mem), size);
    int op = static_cast<int>(rng() % 3);
    if (op == 0) {
      MLong n = static_cast<MLong>(rng() % (rng() % 8 == 0 ? 40000 : 300));
      MLong off = static_cast<MLong>(rng() % (data.size() - static_cast<size_t>(n)));
      ASSERT_EQ(MStreamWrite(file, &data[static_cast<size_t>(off)], n), n);
      ASSERT_EQ(MStreamWrite(mem, &data[static_cast<size_t>(off)], n), n);
    } else if (op == 1) {
      MDWord origin = rng() % 3;
      MLong pos = MStreamTell(file);
      MLong target = size ? static_cast<MLong>(rng() % static_cast<uint32_t>(size + 1)) : 0;
      MLong offset = origin == STREAM_BEGIN ? target : (origin == STREAM_END ? target - size : target - pos);
      ASSERT_EQ(MStreamSeek(file, origin, offset), 0);
      ASSERT_EQ(MStreamSeek(mem, origin, offset), 0);
    } else {
      MLong n = static_cast<MLong>(rng() % 20000);
      MLong ra = MStreamRead(file, a.data(), n);
      MLong rb = MStreamRead(mem, b.data(), n);
      ASSERT_EQ(ra, rb) << "step " << step;
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + ra, b.begin())) << "step " << step;
    }
    ASSERT_EQ(MStreamTell(file), MStreamTell(mem)) << "step " << step;
  }
  EXPECT_GT(MStreamGetSize(mem), 16384 * 2);
  EXPECT_EQ(Contents(file), Contents(mem));
  EXPECT_EQ(MStreamClose(file), 1);
  EXPECT_EQ(MStreamClose(mem), 1);
}

TEST_F(StreamTest, GrowingStreamChunks) {
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 100);
  ASSERT_NE(s, nullptr);
  auto *r = qm::StreamOf(s);
  EXPECT_EQ(r->lChunkLen, 100);
  std::string text(300, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i);
  EXPECT_EQ(MStreamWrite(s, text.data(), 300), 300);
  EXPECT_EQ(MStreamGetSize(s), 300);
  EXPECT_EQ(r->pChunkList->pFirst->pNext->lLength, 16384);
  // A position equal to the first chunk's length stays at its end; the next
  // read continues in the second chunk.
  EXPECT_EQ(MStreamSeek(s, STREAM_BEGIN, 100), 0);
  EXPECT_EQ(r->pChunkList->pCurrent, r->pChunkList->pFirst);
  EXPECT_EQ(r->lChunkPos, 100);
  char buf[8];
  EXPECT_EQ(MStreamRead(s, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), text.substr(100, 4));
  EXPECT_EQ(MStreamTell(s), 104);
  // Seeks clamp to the data.
  EXPECT_EQ(MStreamSeek(s, STREAM_CUR, 1000), 0);
  EXPECT_EQ(MStreamTell(s), 300);
  EXPECT_EQ(MStreamSeek(s, STREAM_END, -1000), 0);
  EXPECT_EQ(MStreamTell(s), 0);
  EXPECT_EQ(MStreamSeek(s, STREAM_END, 0), 0);
  EXPECT_EQ(MStreamTell(s), 300);
  EXPECT_EQ(MStreamSeek(s, STREAM_CUR, -10), 0);
  EXPECT_EQ(MStreamTell(s), 290);
  EXPECT_EQ(MStreamSeek(s, 3, 0), 1);  // unknown origin: position unchanged
  EXPECT_EQ(MStreamTell(s), 290);
  EXPECT_EQ(MStreamSeek(s, STREAM_BEGIN, INT32_MAX), 0);  // no overflow
  EXPECT_EQ(MStreamTell(s), 300);
  EXPECT_EQ(MStreamSeek(s, STREAM_END, INT32_MIN), 0);
  EXPECT_EQ(MStreamTell(s), 0);
  // SetSize shrinks only and keeps the position.
  EXPECT_EQ(MStreamSeek(s, STREAM_BEGIN, 50), 0);
  EXPECT_EQ(MStreamSetSize(s, 1000), 300);
  EXPECT_EQ(MStreamSetSize(s, 0), 0);
  EXPECT_EQ(MStreamTell(s), 50);
  EXPECT_EQ(MStreamRead(s, buf, 4), 0);
  EXPECT_EQ(MStreamSetSize(s, -5), 0);
  EXPECT_EQ(MStreamFlush(s), 1);
  EXPECT_EQ(MStreamClose(s), 1);
}

TEST_F(StreamTest, FirstChunkSizes) {
  struct Case { MLong size, chunk; } cases[] = {{0, 16384}, {1, 1}, {16383, 16383}, {16384, 16384}, {100000, 16384}};
  for (const auto &c : cases) {
    HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, c.size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(qm::StreamOf(s)->lChunkLen, c.chunk) << c.size;
    EXPECT_EQ(MStreamGetSize(s), 0);
    MStreamClose(s);
  }
  EXPECT_EQ(MStreamOpenFromMemoryBlock(nullptr, -1), nullptr);
  char block[4];
  EXPECT_EQ(MStreamOpenFromMemoryBlock(block, -1), nullptr);
}

TEST_F(StreamTest, FixedBlock) {
  char block[10] = {};
  HMSTREAM s = MStreamOpenFromMemoryBlock(block, 10);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamGetSize(s), 10);
  EXPECT_EQ(MStreamWrite(s, "abcdefghijklmnopqrst", 20), 10);
  EXPECT_EQ(std::string(block, 10), "abcdefghij");
  EXPECT_EQ(MStreamWrite(s, "x", 1), 0);
  EXPECT_EQ(MStreamSeek(s, STREAM_END, -3), 0);
  char buf[8];
  EXPECT_EQ(MStreamRead(s, buf, 8), 3);
  EXPECT_EQ(std::string(buf, 3), "hij");
  EXPECT_EQ(MStreamSeek(s, STREAM_BEGIN, 20), 0);
  EXPECT_EQ(MStreamTell(s), 10);
  EXPECT_EQ(MStreamClose(s), 1);  // the block stays the caller's
  EXPECT_EQ(block[0], 'a');
}

// A count of 0 or less moves nothing on any kind of stream.
TEST_F(StreamTest, EmptyAndNegativeCountsMoveNothing) {
  char block[8] = "abcdefg";
  HMSTREAM streams[] = {MStreamOpenFromFileS(Path("n.bin").c_str(), STREAM_W_PLUS),
                        MStreamOpenFromMemoryBlock(nullptr, 4), MStreamOpenFromMemoryBlock(block, 8)};
  for (HMSTREAM s : streams) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(MStreamWrite(s, "wxyz", 4), 4);
    MLong pos = MStreamTell(s), size = MStreamGetSize(s);
    char buf[8];
    EXPECT_EQ(MStreamWrite(s, "q", 0), 0);
    EXPECT_EQ(MStreamWrite(s, "q", -3), 0);
    EXPECT_EQ(MStreamRead(s, buf, 0), 0);
    EXPECT_EQ(MStreamRead(s, buf, -1), 0);
    EXPECT_EQ(MStreamTell(s), pos);
    EXPECT_EQ(MStreamGetSize(s), size);
    MStreamClose(s);
  }
  // A zero-byte write at the full end of a growing stream's chunk appends nothing.
  HMSTREAM g = MStreamOpenFromMemoryBlock(nullptr, 4);
  EXPECT_EQ(MStreamWrite(g, "wxyz", 4), 4);
  EXPECT_EQ(MStreamWrite(g, "q", 0), 0);
  EXPECT_EQ(qm::StreamOf(g)->pChunkList->pFirst->pNext, nullptr);
  MStreamClose(g);
}

TEST_F(StreamTest, NullAndUnknownStreamsFailCleanly) {
  char buf[4] = {};
  qm::MStreamRecord odd = {buf, 7, 4, 0, nullptr, 4};
  for (HMSTREAM s : {static_cast<HMSTREAM>(nullptr), static_cast<HMSTREAM>(&odd)}) {
    EXPECT_EQ(MStreamRead(s, buf, 4), 0);
    EXPECT_EQ(MStreamWrite(s, buf, 4), 0);
    EXPECT_EQ(MStreamSeek(s, STREAM_BEGIN, 0), -1);  // never reported as done
    EXPECT_EQ(MStreamTell(s), 0);
    EXPECT_EQ(MStreamGetSize(s), 0);
    EXPECT_EQ(MStreamSetSize(s, 0), -1);
    EXPECT_EQ(MStreamFlush(s), 0);
    EXPECT_EQ(MStreamClose(s), 0);
    EXPECT_EQ(MStreamCopy(s, s, 4), 0);
    EXPECT_EQ(QMStreamMemRead(s, buf, 4), 0);
    EXPECT_EQ(QMStreamMemWrite(s, buf, 4), 0);
    EXPECT_EQ(QMStreamMemSeek(s, STREAM_BEGIN, 0), -1);
    EXPECT_EQ(QMStreamMemClose(s), 0);
    QMStreamMemSetPointer(s, 2);
  }
  EXPECT_EQ(odd.lChunkPos, 0);
  EXPECT_EQ(MStreamOpenFromFileS(nullptr, STREAM_READ), nullptr);
  EXPECT_EQ(MStreamOpenFromFileW(nullptr, STREAM_READ), nullptr);
}

TEST_F(StreamTest, FileModesAndSeeks) {
  WriteFile(Path("m.txt"), "0123456789");
  for (MDWord mode : {0u, 1u, 7u, 0xFFFFFFFFu}) {  // any other value opens as "rb"
    HMSTREAM s = MStreamOpenFromFileS(Path("m.txt").c_str(), mode);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(MStreamWrite(s, "x", 1), 0);
    char buf[4];
    EXPECT_EQ(MStreamRead(s, buf, 4), 4);
    EXPECT_EQ(MStreamSeek(s, STREAM_CUR, 2), 0);
    EXPECT_EQ(MStreamTell(s), 6);
    EXPECT_EQ(MStreamSeek(s, STREAM_END, 0), 0);
    EXPECT_EQ(MStreamTell(s), 10);
    EXPECT_EQ(MStreamSeek(s, 9, 3), 0);  // other origins act as the start
    EXPECT_EQ(MStreamTell(s), 3);
    EXPECT_EQ(MStreamSeek(s, STREAM_BEGIN, -1), -1);
    EXPECT_EQ(MStreamGetSize(s), 10);
    EXPECT_EQ(MStreamTell(s), 3);  // GetSize puts the position back
    EXPECT_EQ(MStreamSetSize(s, 0), -1);
    MStreamClose(s);
  }
  HMSTREAM a = MStreamOpenFromFileS(Path("m.txt").c_str(), STREAM_APPEND);
  EXPECT_EQ(MStreamWrite(a, "ab", 2), 2);
  EXPECT_EQ(MStreamClose(a), 1);
  EXPECT_EQ(ReadFile(Path("m.txt")), "0123456789ab");
  EXPECT_EQ(MStreamOpenFromFileS(Path("missing").c_str(), STREAM_READ), nullptr);
  EXPECT_EQ(MStreamOpenFromFileS(Path("missing").c_str(), STREAM_R_PLUS), nullptr);
}

TEST_F(StreamTest, CopyBetweenStreams) {
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  HMSTREAM src = MStreamOpenFromMemoryBlock(&big[0], static_cast<MLong>(big.size()));
  struct Case { MLong count, copied; } cases[] = {{300000, 300000}, {400000, 300000}, {131073, 131073}, {5, 5}, {0, 0}, {-4, 0}};
  for (const auto &c : cases) {
    MStreamSeek(src, STREAM_BEGIN, 0);
    HMSTREAM dst = MStreamOpenFromMemoryBlock(nullptr, 0);
    EXPECT_EQ(MStreamCopy(src, dst, c.count), c.copied) << c.count;
    EXPECT_EQ(Contents(dst), big.substr(0, static_cast<size_t>(c.copied)));
    EXPECT_EQ(qm::StreamOf(dst)->pChunkList->pFirst->pNext == nullptr, c.copied <= 16384);
    MStreamClose(dst);
  }
  // A destination that takes less stops the copy with what was written.
  char small[1000];
  HMSTREAM fixed = MStreamOpenFromMemoryBlock(small, 1000);
  MStreamSeek(src, STREAM_BEGIN, 0);
  EXPECT_EQ(MStreamCopy(src, fixed, 5000), 1000);
  MStreamClose(fixed);
  MStreamClose(src);
}

TEST_F(StreamTest, FileOperationsByPath) {
  const std::string a = Path("a"), b = Path("b"), c = Path("c");
  WriteFile(b, "bee");
  EXPECT_EQ(MStreamFileMoveS(a.c_str(), b.c_str()), 1);  // renames b to a
  EXPECT_FALSE(Exists(b));
  EXPECT_EQ(ReadFile(a), "bee");
  EXPECT_EQ(MStreamFileRenameS(a.c_str(), c.c_str()), 1);  // renames a to c
  EXPECT_EQ(ReadFile(c), "bee");
  EXPECT_EQ(MStreamFileRenameS(a.c_str(), c.c_str()), 0);
  EXPECT_EQ(MStreamFileGetSizeS(c.c_str()), 3u);
  EXPECT_EQ(MStreamFileGetSizeS(a.c_str()), 0xFFFFFFFFu);
  EXPECT_EQ(MStreamFileExistsS(c.c_str()), 1);
  EXPECT_EQ(MStreamFileExistsS(a.c_str()), 0);
  EXPECT_EQ(MStreamFileDeleteS(c.c_str()), 1);
  EXPECT_EQ(MStreamFileDeleteS(c.c_str()), 0);
  HMSTREAM s = MStreamFileCreateS(a.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamWrite(s, "new", 3), 3);
  EXPECT_EQ(MStreamClose(s), 1);
  EXPECT_EQ(ReadFile(a), "new");
  for (auto fn : {MStreamFileDeleteS, MStreamFileExistsS}) EXPECT_EQ(fn(nullptr), 0);
  EXPECT_EQ(MStreamFileMoveS(nullptr, a.c_str()), 0);
  EXPECT_EQ(MStreamFileGetSizeS(nullptr), 0xFFFFFFFFu);
}

TEST_F(StreamTest, FileCopy) {
  const std::string src = Path("src"), dst = Path("dst");
  EXPECT_EQ(MStreamFileCopyS(dst.c_str(), Path("none").c_str(), 0), 0);
  EXPECT_FALSE(Exists(dst));  // nothing created
  WriteFile(src, "");
  EXPECT_EQ(MStreamFileCopyS(dst.c_str(), src.c_str(), 0), 1);
  EXPECT_EQ(ReadFile(dst), "");
  std::string body(5000, 'q');
  body += "tail";
  WriteFile(src, body);
  EXPECT_EQ(MStreamFileCopyS(dst.c_str(), src.c_str(), 77), 1);
  EXPECT_EQ(ReadFile(dst), body);
  EXPECT_EQ(MStreamFileCopyS(Path("no/such/dir").c_str(), src.c_str(), 0), 0);
}

// Write failures surface: past the file-size limit a stream takes buffered
// bytes and fails on flush or on close.
TEST_F(StreamTest, WriteFailuresSurface) {
  const std::string path = Path("limited");
  EXPECT_EQ(hostilefs::RunWithFileSizeLimit(50, [&] {
              char buf[100] = {};
              HMSTREAM s = MStreamOpenFromFileS(path.c_str(), STREAM_WRITE);
              if (!s || MStreamWrite(s, buf, sizeof(buf)) != sizeof(buf)) return 1;
              const MLong flushed = MStreamFlush(s);
              MStreamClose(s);
              s = MStreamOpenFromFileS(path.c_str(), STREAM_WRITE);
              if (!s || MStreamWrite(s, buf, sizeof(buf)) != sizeof(buf)) return 2;
              return (flushed == 0 ? 0 : 4) + (MStreamClose(s) == 0 ? 0 : 8);
            }),
            0);
}

// Only regular files open by path, in every mode: a folder, a FIFO (which
// must not wait for a writer or reader) and a device give null, as a missing
// file does, and a copy from or onto one fails without touching anything.
TEST_F(StreamTest, OnlyRegularFilesOpen) {
  const std::string fifo = Path("fifo"), src = Path("src"), dst = Path("dst");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(src, "source");
  WriteFile(dst, "destination");
  for (const std::string &path : {dir_, fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(hostilefs::RunInChild([&] {
                alarm(10);
                for (MDWord mode = STREAM_READ; mode <= STREAM_A_PLUS; ++mode) {
                  HMSTREAM s = MStreamOpenFromFileS(path.c_str(), mode);
                  if (s) {
                    MStreamClose(s);
                    return static_cast<int>(mode);
                  }
                }
                if (MStreamFileExistsS(path.c_str())) return 10;
                if (MStreamFileCopyS(dst.c_str(), path.c_str(), 0)) return 11;
                return MStreamFileCopyS(path.c_str(), src.c_str(), 0) ? 12 : 0;
              }),
              0);
    EXPECT_EQ(ReadFile(dst), "destination");
    EXPECT_FALSE(Exists(dst + "_tmp"));
    EXPECT_FALSE(Exists(path + "_tmp"));
  }
}

// A copy whose source fails to read (/proc/self/mem is a regular file whose
// first read fails with EIO) fails and leaves the destination's old bytes.
TEST_F(StreamTest, CopyWithAReadErrorKeepsTheDestination) {
  struct stat st;
  if (stat("/proc/self/mem", &st) != 0 || !S_ISREG(st.st_mode)) GTEST_SKIP() << "no /proc/self/mem here";
  const std::string dst = Path("dst");
  WriteFile(dst, "old destination");
  EXPECT_EQ(MStreamFileCopyS(dst.c_str(), "/proc/self/mem", 0), 0);
  EXPECT_EQ(ReadFile(dst), "old destination");
  EXPECT_FALSE(Exists(dst + "_tmp"));
}

// A copy onto the source itself, by any name, is refused and leaves the file
// untouched (it used to empty it and report success).
TEST_F(StreamTest, CopyOntoItselfIsRefused) {
  const std::string src = Path("self"), body = std::string(3000, 'b') + "end";
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
  WriteFile(src, body);
  ASSERT_EQ(link(src.c_str(), Path("hard").c_str()), 0);
  ASSERT_EQ(symlink(src.c_str(), Path("soft").c_str()), 0);
  for (const std::string &dst : {src, dir_ + "/./self", dir_ + "/sub/../self", Path("hard"), Path("soft")}) {
    SCOPED_TRACE(dst);
    EXPECT_EQ(MStreamFileCopyS(dst.c_str(), src.c_str(), 0), 0);
    EXPECT_EQ(MStreamFileCopyS(src.c_str(), dst.c_str(), 0), 0);
    EXPECT_EQ(ReadFile(src), body);
    EXPECT_FALSE(Exists(dst + "_tmp"));
  }
  struct stat st;
  ASSERT_EQ(stat(src.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);  // the hard link was not broken by a rename
}

std::vector<MWord> Units(const std::string &ascii) {
  std::vector<MWord> w(ascii.begin(), ascii.end());
  w.push_back(0);
  return w;
}

// UTF-16 paths become UTF-8 names: U+012F must not turn into '/', and a name
// longer than 255 units opens whole.
TEST_F(StreamTest, WidePathsAreUtf8) {
  std::vector<MWord> name = Units(dir_ + "/x");
  name.pop_back();
  for (MWord u : {0x012F, 0x00E9, 0x4E2D, 0xD83D, 0xDE00}) name.push_back(u);
  name.push_back(0);
  HMSTREAM s = MStreamFileCreateW(name.data());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamClose(s), 1);
  EXPECT_TRUE(Exists(dir_ + "/x\xc4\xaf\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"));
  EXPECT_FALSE(Exists(dir_ + "/x/"));
  EXPECT_EQ(MStreamFileExistsW(name.data()), 1);

  std::string deep = dir_;
  for (int i = 0; i < 3; ++i) {
    deep += "/" + std::string(120, static_cast<char>('a' + i));
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  deep += "/file";
  ASSERT_GT(deep.size(), 300u);
  s = MStreamOpenFromFileW(Units(deep).data(), STREAM_WRITE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamWrite(s, "ok", 2), 2);
  EXPECT_EQ(MStreamClose(s), 1);
  EXPECT_EQ(ReadFile(deep), "ok");
  EXPECT_EQ(MStreamFileExistsW(Units(deep).data()), 1);

  // A name beyond the platform's path limit is refused, not cut.
  std::string huge = dir_ + "/" + std::string(5000, 'h');
  EXPECT_EQ(MStreamOpenFromFileW(Units(huge).data(), STREAM_WRITE), nullptr);
  const MWord empty[] = {0};
  EXPECT_EQ(MStreamFileCreateW(empty), nullptr);
}

}  // namespace
