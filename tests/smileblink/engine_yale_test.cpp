// End to end on the Yale faces with the trained cascades: each face, cropped
// to 320 x 242 and turned each way, is boxed once per turn by the face
// engine's still detection on its grey frame; the smile engine (level 2,
// still images) and the blink engine then judge it on that box in the grey
// frame and in every camera layout they read (ffmpeg's conversions and the
// byte shuffles of tools/face_prep/make_layout_fixtures.py, written by the
// setup step tools/smileblink/make_yale_layouts.py).
//
// The turned grey frames also run with the upright boxes turned into them:
// every face must get the upright grey run's flags there.
//
// The goals, measured and printed with every run: every layout and turn
// gives the upright grey run's smile and eye flags on at least 95 % of the
// faces; the upright grey run finds an open eye on 90 % of the faces
// labelled `normal` and a smile on 80 % of those labelled `happy` (host,
// all faces). They measure the trained cascades (which another tool makes
// and replaces), so a missed goal is reported, not failed; what fails is a
// run that differs from tests/smileblink/fixtures/yale_flags.txt, the
// host's flags of a fixed 30 faces for the same cascades (all targets: the
// host runs every face, ASan and ARM those 30), and a detect call that
// does not return 0. Without the trained cascades or the data the test is
// skipped with a message.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qmfpaf.h"
#include "qmsmileblink.h"
#include "smileblink/model/trained_cascades.h"

namespace {

using qsb::TrainedCascade;

const std::string kLayoutDir = std::string(QM_TEST_BINARY_DIR) + "/smileblink_yale_layouts/";
const std::string kFlagsFile =
    std::string(QM_TEST_SOURCE_DIR) + "/smileblink/fixtures/yale_flags.txt";
constexpr int kFixedFaces = 30;
constexpr MLong kSmileLevel = 2;

// A whole file, or nothing.
std::vector<MByte> ReadAll(const std::string &path) {
  std::vector<MByte> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  if (fseek(f, 0, SEEK_END) == 0) {
    const long size = ftell(f);
    if (size > 0 && fseek(f, 0, SEEK_SET) == 0) {
      bytes.resize((size_t)size);
      if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    }
  }
  fclose(f);
  return bytes;
}

struct Face {
  std::string name, condition;
};

struct Layout {
  int turn, code, width, height, pitch;
  size_t frameBytes;
  std::string file;
};

struct YaleSet {
  std::vector<Face> faces;
  std::vector<Layout> layouts;
};

YaleSet ReadSet() {
  YaleSet s;
  std::ifstream faces(kLayoutDir + "faces.txt"), layouts(kLayoutDir + "layouts.txt");
  Face f;
  while (faces >> f.name >> f.condition) s.faces.push_back(f);
  Layout l;
  while (layouts >> l.turn >> l.code >> l.file >> l.width >> l.height >> l.pitch >> l.frameBytes)
    s.layouts.push_back(l);
  return s;
}

// The grey frames of a turn as a layout of their own (code 5, luma only).
Layout GreyLayout(const YaleSet &s, int turn) {
  for (const Layout &l : s.layouts)
    if (l.turn == turn)
      return Layout{turn, 5, l.width, l.height, l.width, (size_t)l.width * l.height,
                    "turn" + std::to_string(turn) + ".grey"};
  return Layout{};
}

// A face box (inclusive) from the face engine, or none.
struct Box {
  bool found = false;
  MLong rect[4] = {0, 0, 0, 0};
};

// The face engine's still detection on each grey frame of a turn (as planar
// 4:2:0 with neutral chroma): the largest face found in the turn's
// orientation, or none.
std::vector<Box> BoxFaces(const Layout &grey, const std::vector<MByte> &frames, size_t count) {
  const MLong w = grey.width, h = grey.height;
  FaceImageInfo info = {w, h, 5, w};
  std::vector<Box> boxes(count);
  std::vector<MByte> photo((size_t)w * h * 3 / 2, 128);
  for (size_t i = 0; i < count; ++i) {
    // An engine per photo: a still search smooths its rectangles towards
    // the previous photo's, which would make a box depend on the photos
    // searched before it.
    FaceEngine *engine = nullptr;
    FaceResult result{};
    if (QMFPAF_InitialFaceEngine(nullptr, &info, &result, &engine, 3, 16, 4) != 0) {
      ADD_FAILURE() << "face engine init failed";
      return boxes;
    }
    QMFPAF_SetFaceOutPriority(engine, 2);
    memcpy(photo.data(), frames.data() + i * grey.frameBytes, (size_t)w * h);
    if (QMFPAF_StillImageFaceDetection(nullptr, engine, photo.data(), &result, &info, nullptr,
                                       nullptr, nullptr, nullptr) == 0 &&
        result.orientation == grey.turn) {
      MLong best = -1;
      for (MLong k = 0; k < result.count; ++k) {
        const MLong *r = result.rects + 4 * k;
        const MLong area = (r[2] - r[0]) * (r[3] - r[1]);
        if (area <= best) continue;
        best = area;
        memcpy(boxes[i].rect, r, sizeof boxes[i].rect);
        boxes[i].found = true;
      }
    }
    QMFPAF_UninitialFaceEngine(nullptr, &engine, &result);
  }
  return boxes;
}

// The engines on the trained cascades that this build carries.
struct Engines {
  SmileEngine *smile = nullptr;
  BlinkEngine *blink = nullptr;
  DetectorResult smileResult{}, blinkResult{};
  Engines() {
    if (QSSD_InitSmileEngine(nullptr, &smile, kSmileLevel) != 0) smile = nullptr;
    if (QSBD_InitBlinkEngine(nullptr, &blink) != 0) blink = nullptr;
  }
  ~Engines() {
    QSSD_UninitSmileEngine(nullptr, &smile);
    QSBD_UninitBlinkEngine(nullptr, &blink);
  }
  // Flags of one face: bit 1 a smile, bit 0 an eye; -1 when unboxed.
  int Judge(const Layout &l, const MByte *frame, const Box &box) {
    if (!box.found) return -1;
    DetectorFrame f = {l.width, l.height, l.code, l.pitch, (MVoid *)frame, nullptr, nullptr,
                       (MVoid *)frame};
    MLong rect[4], orientation = l.turn;
    memcpy(rect, box.rect, sizeof rect);
    DetectorFaceList faces = {rect, &orientation, 1};
    int flags = 0;
    if (smile) {
      EXPECT_EQ(QSSD_SmileDetect_STATICIMG(nullptr, smile, &f, &faces, &smileResult, nullptr,
                                           nullptr), 0);
      flags |= smileResult.flags && smileResult.flags[0] ? 2 : 0;
    }
    if (blink) {
      EXPECT_EQ(QSBD_BlinkDetect(nullptr, blink, &f, &faces, &blinkResult, nullptr, nullptr), 0);
      flags |= blinkResult.flags && blinkResult.flags[0] ? 1 : 0;
    }
    return flags;
  }
};

// An inclusive box of the upright frame (width w, height h) in the frame
// turned to `turn`: 2 anticlockwise (the top row becomes the left column),
// 3 clockwise.
Box TurnBox(const Box &b, int turn, MLong w, MLong h) {
  Box t = b;
  const MLong *r = b.rect;
  const MLong two[4] = {r[1], w - 1 - r[2], r[3], w - 1 - r[0]};
  const MLong three[4] = {h - 1 - r[3], r[0], h - 1 - r[1], r[2]};
  memcpy(t.rect, turn == 2 ? two : three, sizeof t.rect);
  return t;
}

// A checksum of the cascades the flags depend on (FNV-1a over the blobs).
std::string CascadeChecksum() {
  uint32_t h = 2166136261u;
  for (qsb::TrainedCascadeId id : {qsb::kCascSmile27, qsb::kCascKidSmileOnly32, qsb::kCascEye}) {
    const qsb::CascadeBlob b = TrainedCascade(id);
    for (MDWord i = 0; b.data && i < b.length; ++i) h = (h ^ b.data[i]) * 16777619u;
    h = (h ^ (b.data ? 1u : 0u)) * 16777619u;
  }
  char text[16];
  snprintf(text, sizeof text, "%08x", h);
  return text;
}

// Per face and turn: the box and one flag character per run of the turn
// (the grey run first, then the layouts in file order): '-' unboxed, else
// '0' + flags.
using FlagTable = std::map<std::string, std::string>;

std::string FlagKey(const Face &f, int turn, const Box &b) {
  std::ostringstream s;
  s << f.name << ' ' << turn << ' ' << b.rect[0] << ' ' << b.rect[1] << ' ' << b.rect[2] << ' '
    << b.rect[3];
  return s.str();
}

FlagTable ReadFlagTable(std::string *checksum) {
  FlagTable t;
  std::ifstream in(kFlagsFile);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# cascades ", 0) == 0) *checksum = line.substr(11);
    if (line.empty() || line[0] == '#') continue;
    const size_t flags = line.rfind(' ');
    t[line.substr(0, flags)] = line.substr(flags + 1);
  }
  return t;
}

// The goals met and missed, printed as they are measured.
struct Goals {
  int met = 0, missed = 0;
  void Check(bool ok, const std::string &what) {
    printf("[ yale     ] %s %s\n", ok ? "goal met:   " : "goal MISSED:", what.c_str());
    ++(ok ? met : missed);
  }
  void Summary() {
    printf("[ yale     ] goals: %d met, %d missed\n", met, missed);
    testing::Test::RecordProperty("goals_missed", missed);
  }
};

TEST(SmileBlinkYale, LayoutsTurnsAndFloorsMeasuredAndFlagsAsOnTheHost) {
  Engines e;
  if (!e.smile && !e.blink)
    GTEST_SKIP() << "the trained smile and eye cascades are not in this build "
                    "(smileblink/data/casc*.bin); the Yale runs wait for them";
  const YaleSet set = ReadSet();
  if (set.faces.empty() || set.layouts.empty())
    GTEST_SKIP() << "no Yale layouts in " << kLayoutDir << " (needs " << QM_DATA_DIR
                 << "/faces/yale, ffmpeg and numpy; written by the ctest setup step "
                    "smileblink_yale_layouts_setup)";
  printf("[ yale     ] %zu faces; smile engine %s, blink engine %s\n", set.faces.size(),
         e.smile ? "on" : "off (no trained smile cascades)",
         e.blink ? "on" : "off (no trained eye cascade)");
  const size_t n = set.faces.size();

  // flags[turn][run][face]; run 0 is the grey run.
  std::map<int, std::vector<std::vector<int>>> flags;
  std::map<int, std::vector<int>> codes;
  std::map<int, std::vector<Box>> boxes;
  for (int turn = 1; turn <= 3; ++turn) {
    const Layout grey = GreyLayout(set, turn);
    const std::vector<MByte> greyFrames = ReadAll(kLayoutDir + grey.file);
    ASSERT_EQ(greyFrames.size(), n * grey.frameBytes) << grey.file;
    boxes[turn] = BoxFaces(grey, greyFrames, n);
    std::vector<Layout> runs = {grey};
    for (const Layout &l : set.layouts)
      if (l.turn == turn) runs.push_back(l);
    for (const Layout &l : runs) {
      const std::vector<MByte> frames =
          l.code == 5 && &l == &runs[0] ? greyFrames : ReadAll(kLayoutDir + l.file);
      ASSERT_EQ(frames.size(), n * l.frameBytes) << l.file;
      std::vector<int> f(n);
      for (size_t i = 0; i < n; ++i) f[i] = e.Judge(l, frames.data() + i * l.frameBytes, boxes[turn][i]);
      flags[turn].push_back(f);
      codes[turn].push_back(l.code);
    }
  }

  // The turned grey frames with the upright boxes turned: the engines see
  // the upright bands turned, so every face gets the upright flags (what
  // the turned runs lose comes from the face engine's boxes).
  const std::vector<int> &upright = flags[1][0];
  const Layout up = GreyLayout(set, 1);
  for (int turn = 2; turn <= 3; ++turn) {
    const Layout grey = GreyLayout(set, turn);
    const std::vector<MByte> frames = ReadAll(kLayoutDir + grey.file);
    int boxed = 0, same = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!boxes[1][i].found) continue;
      const Box b = TurnBox(boxes[1][i], turn, up.width, up.height);
      const int f = e.Judge(grey, frames.data() + i * grey.frameBytes, b);
      ++boxed, same += f == upright[i];
      EXPECT_EQ(f, upright[i]) << set.faces[i].name << " turn " << turn;
    }
    printf("[ yale     ] turn %d grey with the upright boxes turned: %d of %d faces agree with "
           "the upright grey run\n", turn, same, boxed);
  }

  // Every run of every turn against the upright grey run, over the faces
  // boxed in both.
  Goals goals;
  for (int turn = 1; turn <= 3; ++turn) {
    int boxed = 0;
    for (size_t i = 0; i < n; ++i) boxed += boxes[turn][i].found && boxes[1][i].found;
    printf("[ yale     ] turn %d: %d of %zu faces boxed (and upright)\n", turn, boxed, n);
    // The built-in model boxes 149 of the 164 upright faces and 130 at the
    // weakest turn (23 and 18 of the fixed 30).
    EXPECT_GE(boxed * 2, (int)n) << "turn " << turn;
    for (size_t run = 0; run < flags[turn].size(); ++run) {
      // Faces agreeing on both flags, on the smile flag, on the eye flag.
      int same = 0, smile = 0, eye = 0;
      for (size_t i = 0; i < n; ++i) {
        if (!boxes[turn][i].found || !boxes[1][i].found) continue;
        const int f = flags[turn][run][i], u = upright[i];
        same += f == u, smile += (f & 2) == (u & 2), eye += (f & 1) == (u & 1);
      }
      auto share = [boxed](int k) { return boxed ? (1000 * k / boxed) / 10.0 : 0.0; };  // rounded down
      char what[160];
      snprintf(what, sizeof what,
               "turn %d %s %d: %d of %d faces (%.1f %%) agree with the upright grey run "
               "(smile %.1f %%, eye %.1f %%)",
               turn, run ? "layout" : "grey", codes[turn][run], same, boxed, share(same),
               share(smile), share(eye));
      goals.Check(same * 100 >= boxed * 95, what);
    }
  }

  // Floors on the upright grey run, over every face (an unboxed one counts
  // as not found).
  if (n > (size_t)kFixedFaces) {
    int normal = 0, open = 0, happy = 0, smiles = 0;
    for (size_t i = 0; i < n; ++i) {
      const int f = upright[i] < 0 ? 0 : upright[i];
      if (set.faces[i].condition == "normal") ++normal, open += f & 1;
      if (set.faces[i].condition == "happy") ++happy, smiles += (f >> 1) & 1;
    }
    char what[120];
    if (e.blink) {
      snprintf(what, sizeof what, "open eye on %d of %d normal faces (%.2f; goal 0.90)", open,
               normal, (double)open / normal);
      goals.Check(open * 100 >= normal * 90, what);
    }
    if (e.smile) {
      snprintf(what, sizeof what, "smile (level %d) on %d of %d happy faces (%.2f; goal 0.80)",
               (int)kSmileLevel, smiles, happy, (double)smiles / happy);
      goals.Check(smiles * 100 >= happy * 80, what);
    }
  }

  goals.Summary();

  // The fixed faces against the host's table for these cascades.
  FlagTable mine;
  for (size_t i = 0; i < (size_t)kFixedFaces && i < n; ++i)
    for (int turn = 1; turn <= 3; ++turn) {
      std::string text;
      for (const std::vector<int> &run : flags[turn])
        text += run[i] < 0 ? '-' : (char)('0' + run[i]);
      mine[FlagKey(set.faces[i], turn, boxes[turn][i])] = text;
    }
  const std::string checksum = CascadeChecksum();
  if (const char *out = getenv("QM_YALE_FLAGS_OUT")) {
    FILE *f = fopen(out, "w");
    ASSERT_NE(f, nullptr) << out;
    fprintf(f, "# Smile (level %d, still) and eye flags of the fixed Yale faces: name, turn,\n"
               "# the face engine's box, one character per run (grey, then the layouts of\n"
               "# layouts.txt): '-' unboxed, else smile * 2 + eye. Written by the host run of\n"
               "# smileblink_engine_yale_test with QM_YALE_FLAGS_OUT set.\n# cascades %s\n",
            (int)kSmileLevel, checksum.c_str());
    for (const auto &entry : mine) fprintf(f, "%s %s\n", entry.first.c_str(), entry.second.c_str());
    fclose(f);
  }
  std::string theirs;
  const FlagTable table = ReadFlagTable(&theirs);
  if (theirs != checksum) {
    printf("[ yale     ] %s holds flags for cascades %s, this build's are %s: the comparison "
           "across targets waits for a table made with QM_YALE_FLAGS_OUT\n",
           kFlagsFile.c_str(), theirs.empty() ? "(none)" : theirs.c_str(), checksum.c_str());
    return;
  }
  ASSERT_GE(n, (size_t)kFixedFaces);
  EXPECT_EQ(mine.size(), table.size());
  // A change of the face engine's boxes or of the engines on purpose needs
  // a new table: the host run with QM_YALE_FLAGS_OUT=<that file> writes it.
  int differing = 0;
  for (const auto &entry : mine) {
    const auto it = table.find(entry.first);
    if (it == table.end()) {
      ADD_FAILURE() << "box not in the host's table: " << entry.first;
      ++differing;
      continue;
    }
    EXPECT_EQ(entry.second, it->second) << entry.first;
    differing += entry.second != it->second;
  }
  if (differing)
    printf("[ yale     ] %d faces differ from %s; after a change on purpose, the host run with "
           "QM_YALE_FLAGS_OUT set to that file writes the new table\n",
           differing, kFlagsFile.c_str());
}

}  // namespace
