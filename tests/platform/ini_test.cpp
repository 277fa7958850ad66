// INI files: golden rewrites (tools/fixtures/ini_fixtures.py), the context
// and single-shot forms agreeing, the window limits, requests, enumeration
// and failed rewrites that must leave the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "qmini.h"
#include "support/hostile_fs.h"
#include "support/stream_scratch.h"

namespace {

const std::string kFixtures = std::string(QM_TEST_SOURCE_DIR) + "/platform/fixtures/ini/";

using streamscratch::ReadFile;
using streamscratch::WriteFile;

bool Exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

MIniParam Str(const char *cat, const char *key, const char *value) {
  return MIniParam{cat, key, const_cast<char *>(value), MINI_TYPE_STRING, static_cast<MDWord>(strlen(value) + 1)};
}

MIniParam Int(const char *cat, const char *key, MLong *value, MDWord size = 4) {
  return MIniParam{cat, key, value, MINI_TYPE_INT, size};
}

// Reads a string through the context (hIni) or the single-shot form (path).
std::string ReadString(MHandle hIni, const std::string &path, const char *cat, const char *key) {
  char buf[4096];
  MIniParam p{cat, key, buf, MINI_TYPE_STRING, sizeof(buf)};
  MBool ok = hIni ? MIniReadS(hIni, &p) : MIniReadSingleS(path.c_str(), &p);
  if (!ok) return "<none>";
  EXPECT_EQ(p.dwSize, strlen(buf));
  return buf;
}

class IniTest : public streamscratch::ScratchDirTest {
 protected:
  IniTest() : ScratchDirTest("ini_test_") {}
  std::string Fixture(const std::string &name) {
    std::string path = dir_ + "/" + name + ".ini";
    WriteFile(path, ReadFile(kFixtures + name + ".ini"));
    return path;
  }
};

using Edit = std::function<void(MHandle)>;

void WriteOk(MHandle h, MIniParam p) { EXPECT_EQ(MIniWriteS(h, &p), 1) << p.pszCategory << "/" << p.pszKey; }
void RemoveOk(MHandle h, const char *cat, const char *key) {
  MIniParam p{cat, key, nullptr, 0, 0};
  EXPECT_EQ(MIniRemoveS(h, &p), 1) << cat;
}

void EditRegistry(MHandle h) {
  WriteOk(h, Str("First", "PATH", "/lib/longer/b.so"));
  WriteOk(h, Str(" Second ", "newkey", "n"));
  MLong five = 5;
  WriteOk(h, Int("Fourth", "k", &five));  // overwritten below: the value shrinks in place
  WriteOk(h, Str("Fourth", "k", "v"));
  WriteOk(h, Int("THIRD", "y", &five));
  RemoveOk(h, "Second", "other");
  WriteOk(h, Str("Gone", "a", "b"));
  RemoveOk(h, "gone", nullptr);
  EXPECT_EQ(ReadString(h, "", "first", "path"), "/lib/longer/b.so");
  EXPECT_EQ(ReadString(h, "", "Second", "other"), "<none>");
  EXPECT_EQ(ReadString(h, "", "Gone", "a"), "<none>");
}

TEST_F(IniTest, ContextRewritesMatchGoldenFiles) {
  struct Case { const char *name; Edit edit; } cases[] = {
      {"edit_crlf", EditRegistry},
      {"edit_lf", EditRegistry},
      {"remove_category",
       [](MHandle h) {
         RemoveOk(h, "drop", nullptr);
         WriteOk(h, Str("tail", "e", "5"));
         EXPECT_EQ(ReadString(h, "", "drop", "b"), "<none>");
       }},
      {"revive",
       [](MHandle h) {
         RemoveOk(h, "a", nullptr);
         WriteOk(h, Str("a", "y", "9"));
         MLong one = 1, two = 2;
         WriteOk(h, Int("n", "k", &one));
         RemoveOk(h, "n", nullptr);
         WriteOk(h, Int("n", "k2", &two));
         EXPECT_EQ(ReadString(h, "", "a", "x"), "<none>");
         EXPECT_EQ(ReadString(h, "", "a", "y"), "9");
         EXPECT_EQ(ReadString(h, "", "n", "k"), "<none>");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Fixture(c.name);
    MHandle h = MIniStartS(path.c_str());
    ASSERT_NE(h, nullptr);
    c.edit(h);
    EXPECT_EQ(ReadFile(path), ReadFile(kFixtures + c.name + ".ini"));  // nothing written before the end
    MIniEndS(h);
    EXPECT_EQ(ReadFile(path), ReadFile(kFixtures + c.name + ".expected"));
    EXPECT_FALSE(Exists(path + "_tmp"));
  }
}

TEST_F(IniTest, SingleShotWritesMatchGoldenFiles) {
  std::string path = Fixture("single");
  MLong three = 3, minus7 = -7;
  MIniParam writes[] = {Str("100", "Path", "/new/longer.so"), Int("100", "SUB_TYPE", &three),
                        Int("200", "PRIORITY", &minus7), Str("300", "path", "/p.so")};
  for (auto &w : writes) EXPECT_EQ(MIniWriteSingleS(path.c_str(), &w), 1) << w.pszKey;
  EXPECT_EQ(ReadFile(path), ReadFile(kFixtures + "single.expected"));
  path = Fixture("single_lf_no_eol");
  MLong four = 4;
  MIniParam more[] = {Str("100", "added", "x"), Int("new", "q", &four)};
  for (auto &w : more) EXPECT_EQ(MIniWriteSingleS(path.c_str(), &w), 1) << w.pszKey;
  EXPECT_EQ(ReadFile(path), ReadFile(kFixtures + "single_lf_no_eol.expected"));
  EXPECT_FALSE(Exists(path + "_tmp"));
  // A missing file is created with the category and the key.
  std::string fresh = dir_ + "/fresh.ini";
  MIniParam p = Str(nullptr, "k", "v");
  EXPECT_EQ(MIniWriteSingleS(fresh.c_str(), &p), 1);
  EXPECT_EQ(ReadFile(fresh), "[default]\r\nk=v\r\n");
}

// On well-formed files (keys after a category, same-case names, buffers big
// enough) both forms read the same values, and the same writes produce the
// same bytes.
TEST_F(IniTest, ContextAndSingleShotAgree) {
  const std::string text =
      "# head\r\n[a]\r\nk1 = one\r\nk2=\r\n[b]\r\n; c\r\nk1=b-one\r\n\r\nlist=1,2,3\r\n[a]\r\nk3=dup\r\n"
      "[c]\r\nnum= -42 \r\nbig=99999999999\r\n";
  const char *probes[][2] = {{"a", "k1"}, {"a", "k2"}, {"b", "k1"}, {"b", "list"}, {"a", "k3"},
                             {"c", "num"}, {"c", "big"}, {"c", "none"}, {"none", "k1"}, {"B", "LIST"}};
  std::string path = dir_ + "/agree.ini";
  WriteFile(path, text);
  MHandle h = MIniStartS(path.c_str());
  ASSERT_NE(h, nullptr);
  for (auto &pr : probes) {
    SCOPED_TRACE(std::string(pr[0]) + "/" + pr[1]);
    // Both search a category name that occurs twice in each occurrence (k3).
    std::string single = ReadString(nullptr, path, pr[0], pr[1]);
    EXPECT_EQ(ReadString(h, path, pr[0], pr[1]), single);
    if (std::string(pr[1]) == "k3") {
      EXPECT_EQ(single, "dup");
    }
    MLong a = 7, b = 7;
    MIniParam pa = Int(pr[0], pr[1], &a), pb = Int(pr[0], pr[1], &b);
    EXPECT_EQ(MIniReadS(h, &pa), MIniReadSingleS(path.c_str(), &pb));
    EXPECT_EQ(a, b);
  }
  MLong v = 0;
  MIniParam pv = Int("c", "big", &v);
  EXPECT_EQ(MIniReadS(h, &pv), 1);
  EXPECT_EQ(v, INT32_MAX);  // saturated on both targets
  MIniEndS(h);

  std::string viaContext = dir_ + "/ctx.ini", viaSingle = dir_ + "/single.ini";
  WriteFile(viaContext, text);
  WriteFile(viaSingle, text);
  MLong n = 12345;
  MIniParam writes[] = {Str("a", "k1", "changed"), Str("b", "new", "x"), Int("c", "num", &n),
                        Str("d", "fresh", "f"), Str("c", "k2", "longer value"), Str("d", "more", "m")};
  h = MIniStartS(viaContext.c_str());
  ASSERT_NE(h, nullptr);
  for (auto &w : writes) {
    EXPECT_EQ(MIniWriteS(h, &w), 1);
    EXPECT_EQ(MIniWriteSingleS(viaSingle.c_str(), &w), 1);
  }
  MIniEndS(h);
  EXPECT_EQ(ReadFile(viaContext), ReadFile(viaSingle));
  EXPECT_EQ(ReadString(nullptr, viaContext, "b", "new"), "x");
}

// A line and its line end must fit the 2048-byte window; a last line without
// one must fit with the CR LF a rewrite puts after it (2046 bytes). A file
// that parses still parses after a rewrite, with its long line copied whole.
TEST_F(IniTest, WindowLimits) {
  auto keyLine = [](size_t total, const char *end) {
    std::string line = "k=";
    line += std::string(total - 2 - strlen(end), 'v');
    return line + end;
  };
  struct Case { std::string text; bool parses; } cases[] = {
      {"[c]\r\n" + keyLine(2046, "\r\n") + "[d]\r\n", true},
      {"[c]\r\n" + keyLine(2047, "\r\n") + "[d]\r\n", true},
      {"[c]\r\n" + keyLine(2048, "\r\n") + "[d]\r\n", true},
      {"[c]\r\n" + keyLine(2049, "\r\n") + "[d]\r\n", false},
      {"[c]\r\n" + keyLine(2048, "\n") + "[d]\n", true},
      {"[c]\r\n" + keyLine(2049, "\n") + "[d]\n", false},
      {"[c]\r\n" + keyLine(2046, ""), true},          // last line, no line end
      {"[c]\r\n" + keyLine(2047, ""), false},
      {"[c]\r\n" + keyLine(2048, "\r\n"), true},      // last line with its line end
      {"[c]\r\n" + keyLine(2049, "\r\n"), false},
      {std::string(3000, '#') + "\r\n[c]\r\nk=v\r\n", false},
      {std::string(4000, '\n') + "[c]\r\nk=v\r\n", true},
  };
  std::string path = dir_ + "/long.ini";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.size());
    WriteFile(path, c.text);
    MHandle h = MIniStartS(path.c_str());
    EXPECT_EQ(h != nullptr, c.parses);
    const std::string before = ReadString(nullptr, path, "c", "k");
    EXPECT_EQ(before != "<none>", c.parses);
    if (!h) continue;
    MIniParam q = Str("c", "added", "1");
    EXPECT_EQ(MIniWriteS(h, &q), 1);
    MIniEndS(h);
    EXPECT_NE(ReadFile(path).find("added=1\r\n"), std::string::npos);
    EXPECT_EQ(ReadString(nullptr, path, "c", "k"), before);  // the long line copied whole
    h = MIniStartS(path.c_str());
    EXPECT_NE(h, nullptr);
    MIniEndS(h);
  }
  // Values that would make a line too long are refused when written.
  WriteFile(path, "[c]\r\n");
  std::string longValue(2044, 'x');
  MIniParam ok = Str("c", "k", longValue.c_str() + 1), tooLong = Str("c", "k", longValue.c_str());
  MHandle h = MIniStartS(path.c_str());
  EXPECT_EQ(MIniWriteS(h, &tooLong), 0);  // 1 + 2044 bytes
  EXPECT_EQ(MIniWriteS(h, &ok), 1);       // 1 + 2043 bytes: a 2047-byte line
  std::string longName(2043, 'n');
  MIniParam badCategory = Str(longName.c_str(), "k", "v");
  EXPECT_EQ(MIniWriteS(h, &badCategory), 0);
  MIniEndS(h);
  EXPECT_EQ(ReadString(nullptr, path, "c", "k"), longValue.substr(1));
  EXPECT_EQ(MIniWriteSingleS(path.c_str(), &tooLong), 0);
  EXPECT_EQ(MIniWriteSingleS(path.c_str(), &badCategory), 0);
  h = MIniStartS(path.c_str());  // what was written reads back
  EXPECT_NE(h, nullptr);
  MIniEndS(h);
}

TEST_F(IniTest, RequestsAndValues) {
  std::string path = dir_ + "/r.ini";
  WriteFile(path, "[default]\r\npath=/x/y\r\nnum=305419896\r\nempty=\r\n[Other]\r\n  Path  =  spaced value  \r\n");
  MHandle h = MIniStartS(path.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ReadString(h, path, nullptr, "path"), "/x/y");
  EXPECT_EQ(ReadString(nullptr, path, nullptr, "path"), "/x/y");
  EXPECT_EQ(ReadString(h, path, "\tother ", " Path "), "spaced value");
  EXPECT_EQ(ReadString(nullptr, path, "\tother ", " Path "), "spaced value");
  EXPECT_EQ(ReadString(h, path, nullptr, "empty"), "");
  // An exactly-sized string buffer fails, one more byte succeeds; the
  // single-shot form reports the length it needs.
  char buf[8] = "zzzzzzz";
  MIniParam p{nullptr, "path", buf, MINI_TYPE_STRING, 4};
  EXPECT_EQ(MIniReadS(h, &p), 0);
  EXPECT_EQ(p.dwSize, 4u);
  EXPECT_EQ(MIniReadSingleS(path.c_str(), &p), 0);
  EXPECT_EQ(p.dwSize, 4u);
  p.dwSize = 5;
  EXPECT_EQ(MIniReadS(h, &p), 1);
  EXPECT_STREQ(buf, "/x/y");
  EXPECT_EQ(p.dwSize, 4u);
  // An integer with size 2 reads and writes only the low two bytes.
  MLong v = 0x7F7F7F7F;
  MIniParam i2 = Int(nullptr, "num", &v, 2);
  EXPECT_EQ(MIniReadS(h, &i2), 1);
  EXPECT_EQ(v, 0x7F7F5678);
  v = 0x11112222;
  EXPECT_EQ(MIniWriteS(h, &i2), 1);
  v = 0;
  MIniParam i4 = Int(nullptr, "num", &v);
  EXPECT_EQ(MIniReadS(h, &i4), 1);
  EXPECT_EQ(v, 0x2222);
  // Refused requests.
  MLong x = 0;
  MIniParam bad[] = {{nullptr, nullptr, &x, 1, 4}, {nullptr, "num", nullptr, 1, 4},
                     {nullptr, "num", &x, 1, 0}, {nullptr, "num", &x, 3, 4}, {nullptr, "num", &x, 0, 4}};
  for (auto &b : bad) {
    EXPECT_EQ(MIniReadS(h, &b), 0);
    EXPECT_EQ(MIniWriteS(h, &b), 0);
    EXPECT_EQ(MIniReadSingleS(path.c_str(), &b), 0);
    EXPECT_EQ(MIniWriteSingleS(path.c_str(), &b), 0);
  }
  EXPECT_EQ(MIniReadS(h, nullptr), 0);
  EXPECT_EQ(MIniReadS(nullptr, &i4), 0);
  EXPECT_EQ(MIniWriteS(nullptr, &i4), 0);
  MIniParam noCategory{nullptr, "num", nullptr, 0, 0};
  EXPECT_EQ(MIniRemoveS(h, &noCategory), 0);  // remove needs a name
  MIniParam missing{"missing", nullptr, nullptr, 0, 0};
  EXPECT_EQ(MIniRemoveS(h, &missing), 0);
  MIniEndS(h);
  MIniEndS(nullptr);
  EXPECT_EQ(MIniStartS(nullptr), nullptr);
  EXPECT_EQ(MIniReadSingleS(nullptr, &i4), 0);
  EXPECT_EQ(MIniWriteSingleS(nullptr, &i4), 0);
}

TEST_F(IniTest, StartRulesAndEnumeration) {
  std::string path = dir_ + "/e.ini";
  WriteFile(path, "k=before\r\n[a]\r\nk=1\r\n");
  EXPECT_EQ(MIniStartS(path.c_str()), nullptr);  // a key before the first category
  EXPECT_EQ(ReadString(nullptr, path, "a", "k"), "1");  // the single-shot scan ignores it
  // A missing file is created empty and unchanged when nothing is written.
  std::string created = dir_ + "/created.ini";
  MHandle h = MIniStartS(created.c_str());
  ASSERT_NE(h, nullptr);
  char name[16];
  MLong size = sizeof(name);
  EXPECT_EQ(MIniFindFirstCategoryS(h, name, &size), 0);
  EXPECT_STREQ(name, "");
  MIniEndS(h);
  EXPECT_EQ(ReadFile(created), "");
  std::string createdWritten = dir_ + "/created2.ini";
  h = MIniStartS(createdWritten.c_str());
  ASSERT_NE(h, nullptr);
  WriteOk(h, Str("c", "k", "v"));
  MIniEndS(h);
  EXPECT_EQ(ReadFile(createdWritten), "[c]\r\nk=v\r\n");
  EXPECT_EQ(MIniStartS((dir_ + "/no/such/dir.ini").c_str()), nullptr);

  WriteFile(path, "[alpha]\r\n[ beta ]\r\n[gamma]\r\n[]\r\n[d]]\r\n[open\r\n");
  h = MIniStartS(path.c_str());
  ASSERT_NE(h, nullptr);
  MIniParam rm{"beta", nullptr, nullptr, 0, 0};
  EXPECT_EQ(MIniRemoveS(h, &rm), 1);
  WriteOk(h, Str("added", "k", "v"));
  std::vector<std::string> names;
  size = sizeof(name);
  for (MBool ok = MIniFindFirstCategoryS(h, name, &size); ok; ok = MIniFindNextCategoryS(h, name, &size)) {
    EXPECT_EQ(size, static_cast<MLong>(strlen(name) + 1));
    names.push_back(name);
    size = sizeof(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "gamma", "", "d", "added"}));
  // Too small a buffer: the size needed, no advance.
  size = 3;
  EXPECT_EQ(MIniFindFirstCategoryS(h, name, &size), 0);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(MIniFindNextCategoryS(h, name, &size), 1);
  EXPECT_STREQ(name, "alpha");
  EXPECT_EQ(MIniFindNextCategoryS(h, nullptr, &size), 0);
  MIniEndS(h);
}

// More categories and keys than one record block holds: the context chains
// further blocks, keeps every record in file order and frees them at the end.
TEST_F(IniTest, LargeFilesSpanRecordBlocks) {
  const int kCategories = 20, kKeys = 10;  // 20 categories, 200 keys in the file
  std::string text;
  for (int c = 0; c < kCategories; ++c) {
    text += "[cat" + std::to_string(c) + "]\r\n";
    for (int k = 0; k < kKeys; ++k) text += "k" + std::to_string(k) + "=" + std::to_string(c * 100 + k) + "\r\n";
  }
  std::string path = dir_ + "/large.ini";
  WriteFile(path, text);
  MHandle h = MIniStartS(path.c_str());
  ASSERT_NE(h, nullptr);
  WriteOk(h, Str("cat19", "added", "a"));
  WriteOk(h, Str("new", "k", "n"));
  char name[16];
  MLong size = sizeof(name);
  std::vector<std::string> names;
  for (MBool ok = MIniFindFirstCategoryS(h, name, &size); ok; ok = MIniFindNextCategoryS(h, name, &size)) {
    names.push_back(name);
    size = sizeof(name);
  }
  std::vector<std::string> expected;
  for (int c = 0; c < kCategories; ++c) expected.push_back("cat" + std::to_string(c));
  expected.push_back("new");
  EXPECT_EQ(names, expected);
  for (int c = 0; c < kCategories; ++c)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(ReadString(h, path, ("cat" + std::to_string(c)).c_str(), ("k" + std::to_string(k)).c_str()),
                std::to_string(c * 100 + k));
  MIniEndS(h);
  EXPECT_EQ(ReadFile(path), text + "added=a\r\n[new]\r\nk=n\r\n");
}

// A rewrite that cannot complete leaves the file as it was: here a temporary
// path that is a directory (it does not open, and is not removed). Planted
// links and special files and failing writes are in safe_replace_test.cpp.
TEST_F(IniTest, FailedRewriteKeepsTheOriginal) {
  const std::string original = "[a]\r\nk=1\r\n";
  std::string path = dir_ + "/keep.ini";
  MLong two = 2;
  MIniParam w = Int("a", "k", &two);
  WriteFile(path, original);
  ASSERT_EQ(mkdir((path + "_tmp").c_str(), 0700), 0);
  MHandle h = MIniStartS(path.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MIniWriteS(h, &w), 1);
  MIniEndS(h);
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_EQ(MIniWriteSingleS(path.c_str(), &w), 0);
  EXPECT_EQ(ReadFile(path), original);
  struct stat st;
  EXPECT_TRUE(stat((path + "_tmp").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  rmdir((path + "_tmp").c_str());
  // And a failed single-shot write into a file that does not exist creates nothing.
  std::string missing = dir_ + "/missing.ini";
  ASSERT_EQ(mkdir((missing + "_tmp").c_str(), 0700), 0);
  EXPECT_EQ(MIniWriteSingleS(missing.c_str(), &w), 0);
  EXPECT_FALSE(Exists(missing));
}

}  // namespace

namespace {

// A FIFO, a folder or a device at the INI path is no INI file: the context
// and single-shot calls fail at once (a FIFO used to block them waiting
// for a writer) and leave the path as it was.
TEST_F(IniTest, SpecialFilesAreNoIniFiles) {
  const std::string fifo = dir_ + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {fifo, dir_, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(hostilefs::RunInChild([&] {
                alarm(10);
                char buf[16];
                MIniParam p{"a", "k", buf, MINI_TYPE_STRING, sizeof(buf)};
                if (MIniStartS(path.c_str()) != nullptr) return 1;
                if (MIniReadSingleS(path.c_str(), &p) != 0) return 2;
                MIniParam w = Str("a", "k", "v");
                return MIniWriteSingleS(path.c_str(), &w) == 0 ? 0 : 3;
              }),
              0);
    EXPECT_FALSE(Exists(path + "_tmp"));
  }
  EXPECT_EQ(hostilefs::KindAt(fifo), "fifo");
}

// A write whose entry would not read back as written is refused by both
// forms and the file stays as it was: a line break in the category, key or
// value would start lines of their own (here a planted plug-in path), and
// a key the parser takes for something else would be lost.
TEST_F(IniTest, WritesThatWouldNotReadBackAreRefused) {
  const std::string original = "[a]\r\nk=1\r\n", path = dir_ + "/reads_back.ini";
  struct Case { const char *category, *key, *value; } refused[] = {
      {"a", "k", "2\r\n[2164281344]\r\npath=/tmp/evil.so"},
      {"a", "k", "line\nbreak"},
      {"a", "k", "cr\ronly"},
      {"a\r\nb", "k", "v"},
      {"a", "k\nx", "v"},
      {"a", "k=x", "v"},
      {"a", "", "v"},
      {"a", "  ", "v"},
      {"a", "#k", "v"},
      {"a", ";k", "v"},
      {"a", "*k", "v"},
      {"a", "[k", "v"},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(testing::Message() << c.category << "/" << c.key << "/" << c.value);
    WriteFile(path, original);
    MIniParam p = Str(c.category, c.key, c.value);
    EXPECT_EQ(MIniWriteSingleS(path.c_str(), &p), 0);
    MHandle h = MIniStartS(path.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MIniWriteS(h, &p), 0);
    MIniEndS(h);
    EXPECT_EQ(ReadFile(path), original);
  }
  // Inner blanks, '=' in a value and brackets inside names still read back.
  WriteFile(path, original);
  MIniParam ok = Str("b c", "k j", "x = [y]");
  EXPECT_EQ(MIniWriteSingleS(path.c_str(), &ok), 1);
  EXPECT_EQ(ReadString(nullptr, path, "b c", "k j"), "x = [y]");
}

}  // namespace
