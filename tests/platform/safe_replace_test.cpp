// The safe replace of a file and the writers built on it (the INI rewrite of
// a context and of a single-shot write, the file copy): whatever is planted
// at the temporary path, and whatever makes the write fail, the target keeps
// its bytes, nothing planted is followed or removed, and only the library's
// own temporary is ever removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/safe_replace.h"
#include "qmini.h"
#include "support/hostile_fs.h"
#include "support/stream_scratch.h"

namespace {

using hostilefs::KindAt;
using streamscratch::ReadFile;
using streamscratch::WriteFile;

// An INI file of about 6 KB, so that a limit of 4 KB stops its rewrite.
std::string LargeIni() {
  std::string s = "[a]\r\nk=1\r\n";
  for (int i = 0; s.size() < 6000; ++i) s += "key" + std::to_string(i) + "=" + std::string(40, 'v') + "\r\n";
  return s;
}

// Each writer replaces `target`; true when it reports success.
struct Writer {
  const char *what;
  std::function<bool(const std::string &target, const std::string &source)> write;
};

bool ReplaceWith(const std::string &target, const std::string &bytes) {
  QMSafeReplace sr;
  HMSTREAM out;
  if (QMSafeReplaceBegin(&sr, target.c_str(), &out) != QM_OK) return false;
  if (MStreamWrite(out, bytes.data(), static_cast<MLong>(bytes.size())) != static_cast<MLong>(bytes.size())) {
    QMSafeReplaceAbort(&sr);
    return false;
  }
  return QMSafeReplaceCommit(&sr) == QM_OK;
}

MIniParam Change() {
  static char value[] = "2";
  return MIniParam{"a", "k", value, MINI_TYPE_STRING, 2};
}

const Writer kWriters[] = {
    {"safe replace", [](const std::string &t, const std::string &) { return ReplaceWith(t, std::string(9000, 'n')); }},
    {"ini context",
     [](const std::string &t, const std::string &) {
       const std::string before = ReadFile(t);
       MHandle h = MIniStartS(t.c_str());
       if (!h) return false;
       MIniParam p = Change();
       const bool ok = MIniWriteS(h, &p) == 1;
       MIniEndS(h);
       return ok && ReadFile(t) != before;
     }},
    {"ini single shot",
     [](const std::string &t, const std::string &) {
       MIniParam p = Change();
       return MIniWriteSingleS(t.c_str(), &p) == 1;
     }},
    {"file copy", [](const std::string &t, const std::string &s) { return MStreamFileCopyS(t.c_str(), s.c_str(), 0) == 1; }},
};

class SafeReplaceTest : public streamscratch::ScratchDirTest {
 protected:
  SafeReplaceTest() : ScratchDirTest("safe_replace_test_") {}
  void SetUp() override {
    ScratchDirTest::SetUp();
    target_ = dir_ + "/target.ini";
    temp_ = target_ + "_tmp";
    source_ = dir_ + "/source";
    decoy_ = dir_ + "/decoy";
    WriteFile(source_, std::string(7000, 's'));
  }
  void ResetFiles() {
    std::string cmd = "rm -rf '" + temp_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    WriteFile(target_, original_);
    WriteFile(decoy_, "decoy");
  }
  const std::string original_ = LargeIni();
  std::string target_, temp_, source_, decoy_;
};

// A link, a dangling link, a folder or a FIFO at the temporary path fails
// every writer: nothing is written through it, it stays as it was, and the
// target keeps its bytes. None of them may block.
TEST_F(SafeReplaceTest, PlantedTemporaryFailsTheReplace) {
  int count = 0;
  const hostilefs::Plant *plants = hostilefs::HostilePlants(&count);
  for (int i = 0; i < count; ++i) {
    for (const Writer &w : kWriters) {
      SCOPED_TRACE(std::string(plants[i].what) + " / " + w.what);
      ResetFiles();
      ASSERT_TRUE(plants[i].make(temp_, decoy_));
      const std::string kind = KindAt(temp_);
      EXPECT_EQ(hostilefs::RunInChild([&] {
                  alarm(10);
                  return w.write(target_, source_) ? 1 : 0;
                }),
                0);
      EXPECT_EQ(ReadFile(target_), original_);
      EXPECT_EQ(ReadFile(decoy_), "decoy");
      EXPECT_EQ(KindAt(decoy_ + ".never"), "none");
      EXPECT_EQ(KindAt(temp_), kind);
    }
  }
}

// A regular file left at the temporary path by an interrupted replace is
// taken away and the replace goes ahead.
TEST_F(SafeReplaceTest, LeftoverTemporaryIsReplaced) {
  for (const Writer &w : kWriters) {
    SCOPED_TRACE(w.what);
    ResetFiles();
    WriteFile(temp_, "stale");
    EXPECT_TRUE(w.write(target_, source_));
    EXPECT_NE(ReadFile(target_), original_);
    EXPECT_EQ(KindAt(temp_), "none");
  }
}

// A write that fails part-way (the file-size limit is reached) or a folder
// the user cannot write to: the writer reports failure, the target keeps its
// bytes and no temporary is left behind.
TEST_F(SafeReplaceTest, FailedWriteKeepsTheTarget) {
  for (const Writer &w : kWriters) {
    SCOPED_TRACE(w.what);
    ResetFiles();
    EXPECT_EQ(hostilefs::RunWithFileSizeLimit(4096, [&] { return w.write(target_, source_) ? 1 : 0; }), 0);
    EXPECT_EQ(ReadFile(target_), original_);
    EXPECT_EQ(KindAt(temp_), "none");
  }

  unsigned uid, gid;
  std::string skip;
  if (!hostilefs::UnprivilegedIds(&uid, &gid, &skip)) GTEST_SKIP() << skip;
  const std::string folder = dir_ + "/read_only", target = folder + "/target.ini";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  WriteFile(target, original_);
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(chmod(source_.c_str(), 0644), 0);
  ASSERT_EQ(chown(folder.c_str(), uid, gid), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  for (const Writer &w : kWriters) {
    SCOPED_TRACE(std::string("read-only folder / ") + w.what);
    int status = -1;
    ASSERT_TRUE(hostilefs::RunUnprivileged([&] { return w.write(target, source_) ? 1 : 0; }, &status, &skip));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(target), original_);
    EXPECT_EQ(KindAt(target + "_tmp"), "none");
  }
  chmod(folder.c_str(), 0700);
}

// The new file keeps the permission bits of the one it replaces; a file
// that did not exist gets the default mode of a new file.
TEST_F(SafeReplaceTest, ModesOfTheReplacedFile) {
  const mode_t mask = umask(0);
  umask(mask);
  struct Case { mode_t before; mode_t after; } cases[] = {
      {0640, 0640}, {0604, 0604}, {0755, 0755}, {0, 0666 & ~mask},  // 0: no file before
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before);
    unlink(target_.c_str());
    if (c.before != 0) {
      WriteFile(target_, "old");
      ASSERT_EQ(chmod(target_.c_str(), c.before), 0);
    }
    ASSERT_TRUE(ReplaceWith(target_, "new"));
    struct stat st;
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.after);
    EXPECT_EQ(ReadFile(target_), "new");
  }
}

// An abort removes the temporary and leaves the target; a file that took the
// temporary's name in the meantime is not the library's and stays.
TEST_F(SafeReplaceTest, AbortRemovesOnlyItsOwnTemporary) {
  ResetFiles();
  QMSafeReplace sr;
  HMSTREAM out;
  ASSERT_EQ(QMSafeReplaceBegin(&sr, target_.c_str(), &out), QM_OK);
  EXPECT_EQ(KindAt(temp_), "file");
  EXPECT_EQ(MStreamWrite(out, "xyz", 3), 3);
  QMSafeReplaceAbort(&sr);
  EXPECT_EQ(KindAt(temp_), "none");
  EXPECT_EQ(ReadFile(target_), original_);
  QMSafeReplaceAbort(&sr);  // a second abort does nothing

  ASSERT_EQ(QMSafeReplaceBegin(&sr, target_.c_str(), &out), QM_OK);
  ASSERT_EQ(rename(temp_.c_str(), (dir_ + "/moved").c_str()), 0);
  WriteFile(temp_, "someone else's");
  QMSafeReplaceAbort(&sr);
  EXPECT_EQ(ReadFile(temp_), "someone else's");
  EXPECT_EQ(ReadFile(target_), original_);
}

// Arguments and targets the replace refuses; the stream pointer is null on
// every refusal and commit or abort of the record is harmless.
TEST_F(SafeReplaceTest, RefusedBegins) {
  const std::string folder = dir_ + "/folder", fifo = dir_ + "/fifo", lost = dir_ + "/none/x";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  QMSafeReplace sr;
  struct Case { const char *what; QMSafeReplace *sr; const char *path; bool streamPtr; MRESULT rc; } cases[] = {
      {"null record", nullptr, target_.c_str(), true, QM_ERR_BAD_ARG},
      {"null path", &sr, nullptr, true, QM_ERR_BAD_ARG},
      {"empty path", &sr, "", true, QM_ERR_BAD_ARG},
      {"null stream pointer", &sr, target_.c_str(), false, QM_ERR_BAD_ARG},
      {"folder target", &sr, folder.c_str(), true, QM_ERR_OPEN},
      {"fifo target", &sr, fifo.c_str(), true, QM_ERR_OPEN},
      {"missing folder", &sr, lost.c_str(), true, QM_ERR_OPEN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HMSTREAM out = reinterpret_cast<HMSTREAM>(1);
    EXPECT_EQ(QMSafeReplaceBegin(c.sr, c.path, c.streamPtr ? &out : nullptr), c.rc);
    if (c.streamPtr) {
      EXPECT_EQ(out, nullptr);
    }
    if (c.sr) {
      EXPECT_EQ(QMSafeReplaceCommit(c.sr), QM_ERR_BAD_ARG);
      QMSafeReplaceAbort(c.sr);
    }
  }
  EXPECT_EQ(KindAt(folder + "_tmp"), "none");
  EXPECT_EQ(KindAt(fifo + "_tmp"), "none");
  EXPECT_EQ(KindAt(fifo), "fifo");
  EXPECT_EQ(QMSafeReplaceCommit(nullptr), QM_ERR_BAD_ARG);
  QMSafeReplaceAbort(nullptr);
}

}  // namespace

namespace {

// A target that is a link keeps the link: the file it leads to is replaced
// (its temporary beside that file); a dangling link is replaced itself.
TEST_F(SafeReplaceTest, LinkedTargetKeepsTheLink) {
  ResetFiles();
  const std::string link = dir_ + "/link.ini", sub = dir_ + "/real";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  const std::string real = sub + "/target.ini";
  WriteFile(real, original_);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  for (const Writer &w : kWriters) {
    SCOPED_TRACE(w.what);
    WriteFile(real, original_);
    EXPECT_TRUE(w.write(link, source_));
    EXPECT_EQ(KindAt(link), "link");
    EXPECT_NE(ReadFile(real), original_);
    EXPECT_EQ(KindAt(real + "_tmp"), "none");
    EXPECT_EQ(KindAt(link + "_tmp"), "none");
  }
  const std::string dangling = dir_ + "/dangling.ini";
  ASSERT_EQ(symlink((dir_ + "/nowhere").c_str(), dangling.c_str()), 0);
  EXPECT_TRUE(ReplaceWith(dangling, "new"));
  EXPECT_EQ(KindAt(dangling), "file");
  EXPECT_EQ(KindAt(dir_ + "/nowhere"), "none");
}

}  // namespace
