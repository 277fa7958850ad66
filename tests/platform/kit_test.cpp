/*
 * Table-driven tests for the rectangle, fit-in, path and text helpers of the kit. Tests walk rows
 * of inputs with expected results, then try null pointers and boundary sizes by hand. Output
 * variables are often filled with a marker first, so a call that writes nothing, or writes when it
 * must not, shows up as a mismatch. No state passes from one test to another; the path test builds
 * its own static heaps, and the rest need no setup.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <string>

#include "qdkkit.h"
#include "qmmem.h"

namespace {

// Compares raw bytes, so it is exact only while MRECT holds nothing but its edges, with no padding
// between them.
bool Same(const MRECT &a, const MRECT &b) { return memcmp(&a, &b, sizeof(a)) == 0; }

std::string Show(const MRECT &r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

} // namespace

// Emptiness is judged on the edges, not on the computed width: the last row has a wrapped width of
// -1 (INT_MAX - INT_MIN is 2^32 - 1) and still counts as not empty. A rectangle is null only when
// every edge is 0, so {5, 5, 5, 9} is empty but not null.
TEST(KitRect, PredicatesAndMeasures) {
  struct Case {
    MRECT r;
    MBool empty, null;
    MLong width, height;
  } cases[] = {
      {{0, 0, 0, 0}, 1, 1, 0, 0},       {{1, 2, 11, 22}, 0, 0, 10, 20},
      {{5, 5, 5, 9}, 1, 0, 0, 4},       {{5, 9, 8, 5}, 1, 0, 3, -4},
      {{-10, -10, -1, -2}, 0, 0, 9, 8}, {{INT_MIN, 0, INT_MAX, 1}, 0, 0, -1, 1}, // width wraps
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Show(c.r));
    EXPECT_EQ(QDK_IsRectEmpty(&c.r), c.empty);
    EXPECT_EQ(QDK_IsRectNull(&c.r), c.null);
    EXPECT_EQ(QDK_GetRectWidth(&c.r), c.width);
    EXPECT_EQ(QDK_GetRectHeight(&c.r), c.height);
    // The 7s make sure a size of 0 was really written.
    MSIZE size{7, 7};
    QDK_GetRectSize(&size, &c.r);
    EXPECT_EQ(size.cx, c.width);
    EXPECT_EQ(size.cy, c.height);
  }
  // A missing rectangle counts as empty but not as a null rectangle, and its measures are 0.
  EXPECT_EQ(QDK_IsRectEmpty(nullptr), 1);
  EXPECT_EQ(QDK_IsRectNull(nullptr), 0);
  EXPECT_EQ(QDK_GetRectWidth(nullptr), 0);
  MSIZE size{7, 7};
  QDK_GetRectSize(&size, nullptr);
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, 0);

  // The left and top edges belong to the rectangle, the right and bottom ones do not: (29, 39) is
  // inside, while (30, 20) and (10, 40) are outside.
  const MRECT r{10, 20, 30, 40};
  struct Pt {
    MLong x, y;
    MBool in;
  } pts[] = {{10, 20, 1}, {29, 39, 1}, {30, 20, 0}, {10, 40, 0}, {9, 25, 0}, {15, 19, 0}};
  for (const Pt &p : pts) EXPECT_EQ(QDK_PtInRect(&r, p.x, p.y), p.in) << p.x << "," << p.y;
  EXPECT_EQ(QDK_PtInRect(nullptr, 0, 0), 0);
}

TEST(KitRect, SettersAndPoints) {
  MRECT r;
  QDK_SetRect(&r, 1, 2, 3, 4);
  EXPECT_TRUE(Same(r, MRECT{1, 2, 3, 4}));
  QDK_OffsetRect(&r, 10, -20);
  EXPECT_TRUE(Same(r, MRECT{11, -18, 13, -16}));
  // The four amounts push left, top, right and bottom outwards in that order: 11 - 1 = 10, -18 - 2
  // = -20, 13 + 3 = 16, -16 + 4 = -12.
  QDK_InflateRect(&r, 1, 2, 3, 4);
  EXPECT_TRUE(Same(r, MRECT{10, -20, 16, -12}));
  QDK_SetRect(&r, 9, 8, 1, 2);
  QDK_NormalizeRect(&r);
  EXPECT_TRUE(Same(r, MRECT{1, 2, 9, 8}));
  QDK_SetRect(&r, INT_MAX, 0, INT_MAX, 0);
  QDK_OffsetRect(&r, 1, 0); // wraps, no overflow trap
  EXPECT_EQ(r.left, INT_MIN);
  QDK_SetRectEmpty(&r);
  EXPECT_EQ(QDK_IsRectNull(&r), 1);
  // These calls have no result to check; the test passes them by not crashing.
  QDK_SetRect(nullptr, 1, 2, 3, 4);
  QDK_OffsetRect(nullptr, 1, 1);
  QDK_InflateRect(nullptr, 1, 1, 1, 1);
  QDK_NormalizeRect(nullptr);
  QDK_SetRectEmpty(nullptr);

  MPOINT p;
  QDK_PointSet(&p, 3, 4);
  QDK_PointOffset(&p, -5, 6);
  EXPECT_EQ(QDK_PointIsEqual(&p, -2, 10), 1);
  EXPECT_EQ(QDK_PointIsEqual(&p, -2, 11), 0);
  // A null point equals nothing, not even the origin.
  EXPECT_EQ(QDK_PointIsEqual(nullptr, 0, 0), 0);
  QDK_PointSet(nullptr, 1, 1);
  QDK_PointOffset(nullptr, 1, 1);

  // The centre is the halved sum of opposite edges. Rounding goes down, so -5 gives -3 where a
  // division by 2 would give -2. The sum must be wider than 32 bits: for INT_MAX - 2 and INT_MAX a
  // wrapped sum would be -4 and the centre -2 instead of INT_MAX - 1.
  struct Corner {
    MRECT r;
    MPOINT topLeft, bottomRight, centre;
  } corners[] = {
      {{0, 0, 10, 20}, {0, 0}, {10, 20}, {5, 10}},
      {{-5, -3, 0, 0}, {-5, -3}, {0, 0}, {-3, -2}}, // arithmetic shift rounds down
      {{INT_MAX - 2, 0, INT_MAX, 1}, {INT_MAX - 2, 0}, {INT_MAX, 1}, {INT_MAX - 1, 0}},
  };
  for (const Corner &c : corners) {
    SCOPED_TRACE(Show(c.r));
    MPOINT q;
    QDK_RectTopLeft(&q, &c.r);
    EXPECT_EQ(q.x, c.topLeft.x);
    EXPECT_EQ(q.y, c.topLeft.y);
    QDK_RectBottomRight(&q, &c.r);
    EXPECT_EQ(q.x, c.bottomRight.x);
    EXPECT_EQ(q.y, c.bottomRight.y);
    QDK_RectCenterPoint(&q, &c.r);
    EXPECT_EQ(q.x, c.centre.x);
    EXPECT_EQ(q.y, c.centre.y);
  }
  // The list compiles only while the three functions share one signature. A null rectangle gives
  // the point (-1, -1), not an untouched one.
  for (auto fn : {QDK_RectTopLeft, QDK_RectBottomRight, QDK_RectCenterPoint}) {
    MPOINT q{5, 5};
    fn(&q, nullptr);
    EXPECT_EQ(q.x, -1);
    EXPECT_EQ(q.y, -1);
  }
}

// Touching edges do not intersect, and a failed intersection clears the output to zeros. The union
// takes the outermost edges even of empty inputs, so the points at 3 and 4 give {3, 3, 4, 4}; it
// returns 0 only when the result itself is empty.
TEST(KitRect, IntersectUnionEqual) {
  struct Case {
    MRECT a, b;
    MBool interRc;
    MRECT inter;
    MBool unionRc;
    MRECT uni;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, 1, {5, 5, 10, 10}, 1, {0, 0, 20, 20}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, 0, {0, 0, 0, 0}, 1, {0, 0, 20, 10}}, // touching
      {{0, 0, 10, 10}, {20, 20, 30, 30}, 0, {0, 0, 0, 0}, 1, {0, 0, 30, 30}},
      {{0, 0, 10, 10}, {2, 2, 2, 2}, 0, {0, 0, 0, 0}, 1, {0, 0, 10, 10}},    // empty b counts
      {{3, 3, 3, 3}, {4, 4, 4, 4}, 0, {0, 0, 0, 0}, 1, {3, 3, 4, 4}},
      {{5, 5, 5, 5}, {5, 5, 5, 5}, 0, {0, 0, 0, 0}, 0, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Show(c.a) + " and " + Show(c.b));
    MRECT out{9, 9, 9, 9};
    EXPECT_EQ(QDK_IntersectRect(&out, &c.a, &c.b), c.interRc);
    EXPECT_TRUE(Same(out, c.inter)) << Show(out);
    // The output still holds the intersection here, so the union has to overwrite every edge.
    EXPECT_EQ(QDK_UnionRect(&out, &c.a, &c.b), c.unionRc);
    EXPECT_TRUE(Same(out, c.uni)) << Show(out);
  }
  MRECT out{9, 9, 9, 9};
  const MRECT a{0, 0, 1, 1};
  // A null argument returns 0 and leaves the output as it was, unlike an empty intersection, which
  // clears it.
  EXPECT_EQ(QDK_IntersectRect(&out, &a, nullptr), 0);
  EXPECT_EQ(QDK_UnionRect(&out, nullptr, &a), 0);
  EXPECT_EQ(QDK_IntersectRect(nullptr, &a, &a), 0);
  EXPECT_EQ(out.left, 9);

  struct Eq {
    MRECT a, b;
    MBool equal;
  } eqs[] = {{{1, 2, 3, 4}, {1, 2, 3, 4}, 1}, {{1, 2, 3, 4}, {1, 2, 3, 5}, 0},
             {{1, 2, 3, 4}, {0, 2, 3, 4}, 0}, {{0, 0, 0, 0}, {0, 0, 0, 0}, 1}};
  for (const Eq &e : eqs) EXPECT_EQ(QDK_EqualRect(&e.a, &e.b), e.equal) << Show(e.a) << Show(e.b);
  EXPECT_EQ(QDK_EqualRect(&a, nullptr), 0);
  EXPECT_EQ(QDK_EqualRect(nullptr, nullptr), 0);
}

// The scale is in thousandths and never exceeds 1000, so small pictures are centred but not
// enlarged. The tighter axis takes the full frame size; the other is scaled and truncated. For
// 1920x1080 in 640x480 the scale is 333, the height 1080 * 333 / 1000 = 359, and the top 240 - 359
// / 2 = 61. The picture's own origin has no effect, as the row starting at 7 shows.
TEST(KitFitin, PlacesAndScales) {
  struct Case {
    MRECT frame, picture;
    MRESULT rc;
    MRECT placed;
    MLong scale;
  } cases[] = {
      {{0, 0, 200, 200}, {0, 0, 100, 50}, QM_OK, {50, 75, 150, 125}, 1000},
      {{0, 0, 200, 200}, {0, 0, 400, 200}, QM_OK, {0, 50, 200, 150}, 500},
      {{0, 0, 200, 200}, {0, 0, 200, 400}, QM_OK, {50, 0, 150, 200}, 500},
      {{0, 0, 200, 200}, {7, 7, 207, 207}, QM_OK, {0, 0, 200, 200}, 1000},
      {{10, 20, 110, 70}, {0, 0, 300, 300}, QM_OK, {36, 20, 85, 70}, 166},
      {{0, 0, 640, 480}, {0, 0, 1920, 1080}, QM_OK, {0, 61, 640, 420}, 333},
      {{0, 0, 100, 100}, {0, 0, 3, 1000}, QM_OK, {50, 0, 50, 100}, 100},
      // Sizes whose products with 1000 leave 32 bits.
      {{0, 0, 3000000, 3000000}, {0, 0, 6000000, 3000000}, QM_OK, {0, 750000, 3000000, 2250000}, 500},
      {{0, 0, 0, 200}, {0, 0, 10, 10}, QM_ERR_BAD_ARG, {0, 0, 10, 10}, -7},
      {{0, 0, 200, 200}, {0, 0, 10, 0}, QM_ERR_BAD_ARG, {0, 0, 10, 0}, -7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Show(c.picture) + " into " + Show(c.frame));
    // The call rewrites the picture in place, so each row works on a copy. On a bad argument both
    // the picture and the -7 must survive.
    MRECT pic = c.picture;
    MLong scale = -7;
    EXPECT_EQ(QDK_GetFitinSize(&c.frame, &pic, &scale), c.rc);
    EXPECT_TRUE(Same(pic, c.placed)) << Show(pic);
    EXPECT_EQ(scale, c.scale);
  }
  MRECT pic{0, 0, 10, 10};
  const MRECT frame{0, 0, 5, 5};
  EXPECT_EQ(QDK_GetFitinSize(&frame, &pic, nullptr), QM_OK);
  EXPECT_EQ(QDK_GetFitinSize(nullptr, &pic, nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(QDK_GetFitinSize(&frame, nullptr, nullptr), QM_ERR_BAD_ARG);
}

TEST(KitFitin, ColourDepthAndPixelBytes) {
  struct Case {
    PixelArrayFormat f;
    MLong depth, bytes;
  } cases[] = {{PAF_R5G6B5, 16, 2}, {PAF_B5G6R5, 16, 2}, {PAF_R8G8B8, 24, 3},
               {PAF_B6G6R6, 24, 3}, {PAF_YV12, 24, 3},   {static_cast<PixelArrayFormat>(0), 24, 3}};
  for (const Case &c : cases) {
    EXPECT_EQ(QDK_GetColorDepth(c.f), c.depth) << c.f;
    EXPECT_EQ(QDK_GetPixelBytes(c.f), c.bytes) << c.f;
  }
}

TEST(KitPath, FileExtension) {
  // Only a dot after the last separator counts, and both slash kinds separate. The last such dot
  // wins: offset 8 in "file.tar.gz".
  struct Case {
    const char *path;
    int dot; // offset of the returned dot, -1 for null
  } cases[] = {{"a.b/c", -1}, {"c.", 1},   {"file.tar.gz", 8}, {"/x/y.z", 4},  {"dir/", -1},
               {"dir\\", -1}, {"", -1},    {"noext", -1},      {"a.b\\c", -1}, {".hidden", 0},
               {"d.e\\f.g", 5}};
  for (const Case &c : cases) {
    const MChar *ext = QDK_GetFileExt(c.path);
    if (c.dot < 0) {
      EXPECT_EQ(ext, nullptr) << c.path;
    } else {
      // Compares addresses: the result points into the caller's string, at the dot itself.
      EXPECT_EQ(ext, c.path + c.dot) << c.path;
    }
  }
  EXPECT_EQ(QDK_GetFileExt(nullptr), nullptr);
}

TEST(KitPath, SplitFullPath) {
  struct Case {
    const char *path;
    MRESULT rc;
    const char *dir, *name, *ext;
  } cases[] = {
      {"/sd/a.b/file.tar.gz", QM_OK, "/sd/a.b/", "file.tar", ".gz"},
      {"name", QM_OK, "", "name", ""},
      {"dir/", QM_OK, "dir/", "", ""},
      {"C:\\pics\\x.jpg", QM_OK, "C:\\pics\\", "x", ".jpg"},
      {"a.b/c", QM_OK, "a.b/", "c", ""},
      {".gz", QM_OK, "", "", ".gz"},
      {"/", QM_OK, "/", "", ""},
      {"", QM_ERR_BAD_ARG, "", "", ""},
  };
  alignas(16) static MByte block[1024];
  MHandle heap = MMemMgrCreate(block, sizeof(block));
  // Runs every row on the process heap (null handle) and on the static heap; the cast gives both
  // list elements one type.
  for (MHandle h : {static_cast<MHandle>(nullptr), heap}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.path);
      // The "x" shows that a refused path still clears the three outputs.
      char dir[256] = "x", name[256] = "x", ext[256] = "x";
      EXPECT_EQ(QDK_SplitFullPath(h, c.path, dir, name, ext), c.rc);
      EXPECT_STREQ(dir, c.dir);
      EXPECT_STREQ(name, c.name);
      EXPECT_STREQ(ext, c.ext);
    }
  }
  // The work copy is released again.
  EXPECT_EQ(static_cast<MDWord *>(heap)[0], 0u);

  char name[256];
  // Each part may be left out by passing null.
  EXPECT_EQ(QDK_SplitFullPath(nullptr, "/a/b.c", nullptr, name, nullptr), QM_OK);
  EXPECT_STREQ(name, "b");
  EXPECT_EQ(QDK_SplitFullPath(nullptr, nullptr, nullptr, name, nullptr), QM_ERR_BAD_ARG);

  // 255 bytes fit the 256-byte buffers; 256 bytes are refused, not copied.
  std::string longest = "/" + std::string(250, 'n') + ".ext";
  // 1 + 250 + 4 characters; with the terminator this exactly fills a 256-byte buffer.
  ASSERT_EQ(longest.size(), 255u);
  char dir[256], ext[256];
  EXPECT_EQ(QDK_SplitFullPath(nullptr, longest.c_str(), dir, name, ext), QM_OK);
  EXPECT_EQ(strlen(name), 250u);
  EXPECT_STREQ(ext, ".ext");
  const std::string tooLong = longest + "x";
  EXPECT_EQ(QDK_SplitFullPath(nullptr, tooLong.c_str(), dir, name, ext), QM_ERR_BAD_ARG);
  EXPECT_STREQ(name, "");

  // No memory for the work copy.
  alignas(16) static MByte tiny[16 + 32 * 4];
  // Had this heap not been created, the null handle would select the process heap and the split
  // would succeed.
  MHandle small = MMemMgrCreate(tiny, sizeof(tiny));
  EXPECT_EQ(QDK_SplitFullPath(small, "/a/b.c", dir, name, ext), QM_ERR_NO_MEMORY);
}

TEST(KitText, UnsignedToDecimal) {
  // The size includes the terminator and the result does not: 1234 in 3 bytes keeps the leading
  // digits "12" and returns 2.
  struct Case {
    MDWord value, size;
    const char *text;
    MDWord rc;
  } cases[] = {{1234, 3, "12", 2},  {1234, 5, "1234", 4},         {1234, 4, "123", 3},
               {0, 2, "0", 1},      {0, 1, "", 0},                {4294967295u, 11, "4294967295", 10},
               {7, 100, "7", 1},    {4294967295u, 10, "429496729", 9}};
  for (const Case &c : cases) {
    char buf[128];
    memset(buf, '#', sizeof(buf));
    EXPECT_EQ(QDK_U2Str(c.value, buf, c.size), c.rc) << c.value << " in " << c.size;
    EXPECT_STREQ(buf, c.text);
  }
  char buf[4] = "abc";
  // With size 0 there is no room even for a terminator, so the buffer stays untouched.
  EXPECT_EQ(QDK_U2Str(5, buf, 0), 0u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(QDK_U2Str(5, nullptr, 8), 0u);
}

TEST(KitText, VersionText) {
  // The three numbers and the dot after them must fit, while the date may be cut: 7 bytes hold
  // "1.2.0." and succeed, 6 bytes are too small. An empty date drops the last dot.
  struct Case {
    MDWord major, minor, build;
    const char *date;
    MDWord size;
    MRESULT rc;
    const char *text;
  } cases[] = {
      {1, 2, 0, "01302007", 15, QM_OK, "1.2.0.01302007"},
      {1, 2, 0, "01302007", 64, QM_OK, "1.2.0.01302007"},
      {1, 2, 0, "01302007", 12, QM_OK, "1.2.0.01302"},
      {1, 2, 0, "01302007", 7, QM_OK, "1.2.0."},
      {1, 2, 0, "01302007", 2, QM_ERR_BUFFER_SMALL, "1"},
      {1, 2, 0, "01302007", 3, QM_ERR_BUFFER_SMALL, "1."},
      {1, 2, 0, "01302007", 6, QM_ERR_BUFFER_SMALL, "1.2."},
      {1, 2, 0, "", 7, QM_OK, "1.2.0"},
      {2, 0, 2, "01252007", 64, QM_OK, "2.0.2.01252007"},
      {4294967295u, 10, 0, "x", 64, QM_OK, "4294967295.10.0.x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.size);
    char buf[64];
    memset(buf, '#', sizeof(buf));
    EXPECT_EQ(QDK_FormatVersionInfo(c.major, c.minor, c.build, c.date, buf, c.size), c.rc);
    // For rows that fail, the text serves only as a label in the trace.
    if (c.rc == QM_OK) {
      EXPECT_STREQ(buf, c.text);
    }
    EXPECT_NE(memchr(buf, '\0', c.size), nullptr); // always terminated within size
  }
  char buf[16];
  EXPECT_EQ(QDK_FormatVersionInfo(1, 2, 0, nullptr, buf, 16), QM_ERR_BAD_ARG);
  EXPECT_EQ(QDK_FormatVersionInfo(1, 2, 0, "d", nullptr, 16), QM_ERR_BAD_ARG);
  EXPECT_EQ(QDK_FormatVersionInfo(1, 2, 0, "d", buf, 0), QM_ERR_BAD_ARG);

  MDWord major = 9, minor = 9, build = 9;
  char text[32];
  EXPECT_EQ(QDKUTILS_GetVersionInfo(&major, &minor, &build, text, sizeof(text)), QM_OK);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 2u);
  EXPECT_EQ(build, 0u);
  EXPECT_STREQ(text, "1.2.0.01302007");
  // Unlike QDK_FormatVersionInfo, this call does not report a short or null buffer, so its result
  // does not tell whether the text is complete.
  EXPECT_EQ(QDKUTILS_GetVersionInfo(nullptr, nullptr, nullptr, text, 2), QM_OK); // too small: still 0
  EXPECT_EQ(QDKUTILS_GetVersionInfo(nullptr, nullptr, nullptr, nullptr, 0), QM_OK);
}
