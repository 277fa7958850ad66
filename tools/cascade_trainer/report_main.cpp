/*
 * report_main.cpp - blob_report: the trained smile and eye blobs, as the
 * library ships them, on held-out data beside OpenCV.
 *
 *   blob_report DATA_DIR DECODED_DIR SAMPLES_DIR OUT.md [OPENCV.tsv] [THREADS]
 *
 * Every held-out GENKI-4K and lfw-expressions tile is padded and boxed by
 * the face engine (tiles without a face box are counted and skipped);
 * each box goes through QSSD_SmileDetect_STATICIMG at the five levels,
 * kids priority off and on, and, for the faces known open-eyed (those
 * with CEW open-eye patches), through QSBD_BlinkDetect. The held-out CEW
 * synthetic bands go through the blink engine's eye search, and the Yale
 * photos, boxed by the face engine, through both engines. OPENCV.tsv is
 * opencv_bands.py's output on the same bands.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qmsmileblink.h"
#include "smileblink/model/trained_cascades.h"
#include "tools/cascade_trainer/band_scan.h"
#include "tools/cascade_trainer/tile_faces.h"

namespace {

using namespace trainer;

// Counts trials and successes. With no trials the share is 0 instead of a division by zero, so a
// printed 0.000 may also mean an empty class; the count n tells the two apart.
struct Rate {
  int n = 0, k = 0;
  void Add(bool v) { ++n, k += v ? 1 : 0; }
  double Share() const { return n ? (double)k / n : 0.0; }
};

/* The engines' decisions on one face of a frame (orientation 1). */
class FaceJudges {
 public:
  // Level and kids priority are set once per engine, which gives ten smile engines and lets a call
  // pick its setting by index instead of reconfiguring. The destructor releases whichever pointers
  // are not null.
  FaceJudges() {
    for (int level = 0; level < 5; ++level)
      for (int kids = 0; kids < 2; ++kids) {
        SmileEngine *e = nullptr;
        if (QSSD_InitSmileEngine(nullptr, &e, level) == 0) QSSD_SetKidsPriority(e, kids);
        smile_[level][kids] = e;
      }
    if (QSBD_InitBlinkEngine(nullptr, &blink_) != 0) blink_ = nullptr;
  }
  ~FaceJudges() {
    for (auto &l : smile_)
      for (SmileEngine *&e : l)
        if (e) QSSD_UninitSmileEngine(nullptr, &e);
    if (blink_) QSBD_UninitBlinkEngine(nullptr, &blink_);
  }
  // Looks at the last smile engine created and the blink engine. Callers test this before judging
  // faces.
  bool ok() const { return smile_[4][1] && blink_; }
  bool Smiles(const DetectorFrame &f, const MLong face[4], int level, int kids) {
    return Flag(f, face, smile_[level][kids], nullptr);
  }
  bool FindsEye(const DetectorFrame &f, const MLong face[4]) { return Flag(f, face, nullptr, blink_); }

 private:
  // Runs the smile engine when `s` is given and the blink engine otherwise, on a list of one
  // upright face. The box is copied because the list takes writable pointers. An error status
  // counts as "not flagged", so a failed call lowers a rate and does not drop the face from it.
  bool Flag(const DetectorFrame &f, const MLong face[4], SmileEngine *s, BlinkEngine *b) {
    MLong rect[4] = {face[0], face[1], face[2], face[3]}, orientation = 1;
    DetectorFaceList list = {rect, &orientation, 1};
    DetectorResult r{};
    const MRESULT st = s ? QSSD_SmileDetect_STATICIMG(nullptr, s, &f, &list, &r, nullptr, nullptr)
                         : QSBD_BlinkDetect(nullptr, b, &f, &list, &r, nullptr, nullptr);
    return st == 0 && r.flags[0] == 1;
  }
  SmileEngine *smile_[5][2] = {};
  BlinkEngine *blink_ = nullptr;
};

// Reads pairs of key and number separated by white space. Reading stops at the first value that is
// not a number, a repeated key keeps its last value, and a file that cannot be opened gives an
// empty map.
std::map<std::string, double> ReadOpenCv(const std::string &path) {
  std::map<std::string, double> v;
  std::ifstream in(path);
  std::string key;
  double value;
  while (in >> key >> value) v[key] = value;
  return v;
}

/* The Yale photos: grey 320 x 243, as decode_sets.py stacked them. */
struct YalePhoto {
  std::string condition;
  std::vector<uint8_t> rgb;
};
std::vector<YalePhoto> ReadYale(const std::string &dir) {
  std::vector<YalePhoto> photos;
  FILE *f = fopen((dir + "/yale.pgm").c_str(), "rb");
  if (!f) return photos;
  int w = 0, h = 0, maxval = 0;
  // The fgetc consumes the single white space after the header; without it the first photo would
  // start one byte early and shift all the pixels.
  if (fscanf(f, "P5 %d %d %d", &w, &h, &maxval) != 3 || w != 320 || fgetc(f) == EOF) {
    fclose(f);
    return photos;
  }
  std::ifstream tsv(dir + "/yale.tsv");
  std::string line;
  // Drops the column titles. A data row lost or added here would pair the photos with the wrong
  // conditions.
  std::getline(tsv, line);
  std::vector<uint8_t> grey((size_t)320 * 243);
  while (std::getline(tsv, line)) {
    std::stringstream s(line);
    std::string tile, subject, condition;
    s >> tile >> subject >> condition;
    // Rows and photos advance in lockstep: the n-th row describes the n-th block of 320 x 243
    // bytes. A short read ends the list and keeps the photos already read.
    if (fread(grey.data(), 1, grey.size(), f) != grey.size()) break;
    YalePhoto p;
    p.condition = condition;
    p.rgb.resize(grey.size() * 3);
    // The engines are handed three bytes per pixel, so the grey value is repeated; channel order
    // then makes no difference.
    for (size_t i = 0; i < grey.size(); ++i) p.rgb[3 * i] = p.rgb[3 * i + 1] = p.rgb[3 * i + 2] = grey[i];
    photos.push_back(std::move(p));
  }
  fclose(f);
  return photos;
}

std::string Pct(double v) {
  char s[16];
  snprintf(s, sizeof s, "%.3f", v);
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s DATA_DIR DECODED_DIR SAMPLES_DIR OUT.md [OPENCV.tsv] [THREADS]\n", argv[0]);
    return 2;
  }
  const std::string data = argv[1], decoded = argv[2], samples = argv[3], outPath = argv[4];
  const std::map<std::string, double> cv = ReadOpenCv(argc > 5 ? argv[5] : "");
  // Text that is not a number gives 0 from atoi, which is raised to one worker like any other
  // value below 1.
  const int threads = argc > 6 ? std::max(1, atoi(argv[6])) : 1;
  {
    // Tests for usable engines before the long work starts. The block ends the probe's life, so
    // its engines are gone before the workers create theirs.
    FaceJudges probe;
    if (!probe.ok()) {
      fprintf(stderr, "the library was built without the trained smile and eye cascades\n");
      return 1;
    }
  }
  /* Held-out faces, smile flags per level and kids setting, eye flags. */
  Rate smile[2][5][2][2]; /* set, level, kids, class */
  // Counts just the faces whose eyes are known to be open, so its share is a hit rate with no
  // false-flag counterpart.
  Rate eyeFaces;
  int tiles[2] = {0, 0}, boxed[2] = {0, 0};
  for (TileSetId set : {kGenki, kLfw}) {
    std::vector<FaceTile> all = ReadFaceTiles(decoded, set), held;
    for (FaceTile &t : all)
      if (t.split == kHeldOut) held.push_back(std::move(t));
    const int n = (int)held.size();
    // A face owns 21 slots: smile settings at level * 2 + kids, so level 3 with kids on is slot 7,
    // and the eye at slot 20. Workers write to different faces' slots and need no lock. A value of
    // -1 means not judged.
    std::vector<int8_t> flags((size_t)n * 21, -1); /* 20 smile settings, then the eye */
    // Engines are kept per worker and made on its first item, so no two threads use the same one.
    std::vector<FaceJudges *> judges(threads, nullptr);
    std::vector<TileFaceFinder *> finders(threads, nullptr);
    ForEachWorker(n, threads, [&](int i, int w) {
      if (!judges[w]) judges[w] = new FaceJudges, finders[w] = new TileFaceFinder;
      TileFrame f;
      MakeTileFrame(held[i], &f);
      MLong face[4];
      // The row stays at -1 when no box is found, which is how the tally below tells skipped tiles
      // from unflagged faces.
      if (!finders[w]->Find(f, face)) return;
      for (int level = 0; level < 5; ++level)
        for (int kids = 0; kids < 2; ++kids)
          flags[(size_t)i * 21 + level * 2 + kids] = judges[w]->Smiles(f.frame, face, level, kids);
      if (held[i].eyes == kPositiveClass) flags[(size_t)i * 21 + 20] = judges[w]->FindsEye(f.frame, face);
    });
    // Workers that never received an item left null pointers here, and deleting null does nothing.
    for (size_t w = 0; w < judges.size(); ++w) delete judges[w], delete finders[w];
    for (int i = 0; i < n; ++i) {
      ++tiles[set];
      // Slot 0 can speak for the whole row, because the twenty smile slots are all written once a
      // box is found.
      if (flags[(size_t)i * 21] < 0) continue;
      ++boxed[set];
      for (int level = 0; level < 5; ++level)
        for (int kids = 0; kids < 2; ++kids)
          smile[set][level][kids][held[i].smile].Add(flags[(size_t)i * 21 + level * 2 + kids] == 1);
      // The condition must match the one used when judging; otherwise faces whose slot 20 is still
      // -1 would count as misses.
      if (held[i].eyes == kPositiveClass) eyeFaces.Add(flags[(size_t)i * 21 + 20] == 1);
    }
  }
  /* CEW held-out bands through the eye search of the shipped blob. */
  Rate cew[2];
  {
    BandFile bf;
    ReadBandFile(samples + "/eye_bands.bin", &bf);
    // Takes the embedded eye blob, so the bands are searched with the same data the library
    // carries. The copy into a vector is what the judge's constructor is given.
    const qsb::CascadeBlob b = qsb::TrainedCascade(qsb::kCascEye);
    const std::vector<uint8_t> blob(b.data, b.data + b.length);
    std::vector<int8_t> found(bf.bands.size(), -1);
    std::vector<BandEyeJudge *> judges(threads, nullptr);
    ForEachWorker((int)bf.bands.size(), threads, [&](int i, int w) {
      const BandRecord &band = bf.bands[i];
      // Bands of other sets or splits keep their -1 and are left out of the rates. Training bands
      // let through here would flatter the result.
      if (band.set != kCew || band.split != kHeldOut) return;
      if (!judges[w]) judges[w] = new BandEyeJudge(blob);
      found[i] = judges[w]->FindsEye(band.pixels.data());
    });
    for (BandEyeJudge *j : judges) delete j;
    // The rates are filled after the workers have joined, on one thread, because Rate has no
    // locking. The band's class picks the entry: 1 for open eyes, 0 for closed.
    for (size_t i = 0; i < found.size(); ++i)
      if (found[i] >= 0) cew[bf.bands[i].cls].Add(found[i] == 1);
  }
  /* Yale photos: the largest face the face engine finds in each. */
  std::map<std::string, Rate> yaleEye, yaleSmile;
  int yaleBoxed = 0;
  const std::vector<YalePhoto> yale = ReadYale(decoded);
  if (!yale.empty()) {
    // The last value is the row pitch: 320 pixels of 3 bytes make 960. It must agree with how
    // ReadYale lays out `rgb`, and with the DetectorFrame below.
    FaceImageInfo info = {320, 243, 17, 960};
    FaceJudges judges;
    for (const YalePhoto &p : yale) {
      /* An engine per photo, as for the tiles (TileFaceFinder). */
      FaceEngine *engine = nullptr;
      FaceResult result{};
      // A failed start ends the Yale part with the counts so far, whereas a failed detection below
      // passes over just that photo.
      if (QMFPAF_InitialFaceEngine(nullptr, &info, &result, &engine, 1, 1000, 16) != 0) break;
      if (QMFPAF_StillImageFaceDetection(nullptr, engine, p.rgb.data(), &result, &info, nullptr,
                                         nullptr, nullptr, nullptr) == 0 &&
          result.count > 0 && result.orientation == 1) {
        // The largest face is the widest, by right minus left. The comparison is strict, so the
        // first of equally wide faces is kept. Orientations other than 1 were ruled out above
        // because FaceJudges always passes 1.
        MLong best[4];
        memcpy(best, result.rects, sizeof best);
        for (MLong i = 1; i < result.count; ++i)
          if (result.rects[4 * i + 2] - result.rects[4 * i] > best[2] - best[0])
            memcpy(best, result.rects + 4 * i, sizeof best);
        DetectorFrame f = {320, 243, 17, 960, (MVoid *)p.rgb.data(), nullptr, nullptr, nullptr};
        ++yaleBoxed;
        yaleEye[p.condition].Add(judges.FindsEye(f, best));
        // Level 2 with kids off, the same setting as the main smile gate.
        yaleSmile[p.condition].Add(judges.Smiles(f, best, 2, 0));
      }
      // Reached whether or not a face was found, so each engine that started is released before
      // the next photo.
      QMFPAF_UninitialFaceEngine(nullptr, &engine, &result);
    }
  }

  /* The table and the gates. */
  std::ostringstream md;
  // A missing figure reads as -1, which no real share can be; the tests for `cvHits >= 0` depend
  // on that.
  auto cvValue = [&](const char *k) { auto it = cv.find(k); return it == cv.end() ? -1.0 : it->second; };
  md << "# Smile and eye blobs on held-out data\n\n"
     << "Made by `blob_report` (tools/cascade_trainer/report_main.cpp) from the library's embedded "
        "blobs; OpenCV figures by `opencv_bands.py` on the same bands. Faces are the held-out "
        "tiles the face engine boxed: GENKI-4K "
     << boxed[kGenki] << " of " << tiles[kGenki] << ", lfw-expressions " << boxed[kLfw] << " of "
     << tiles[kLfw] << ".\n\n"
     << "## Smile: QSSD_SmileDetect_STATICIMG\n\n"
     << "Hits: share of smiling faces flagged; false flags: share of neutral faces flagged; "
        "balanced accuracy (hits + 1 - false flags) / 2.\n\n"
     << "| level | kids | GENKI hits | GENKI false flags | GENKI balanced | lfw hits | lfw false flags |\n"
     << "|---|---|---|---|---|---|---|\n";
  for (int kids = 0; kids < 2; ++kids)
    for (int level = 0; level < 5; ++level) {
      // Index 1 holds the smiling faces, so its share is the hits; index 0 holds the neutral ones,
      // so its share is the false flags.
      const auto &g = smile[kGenki][level][kids], &l = smile[kLfw][level][kids];
      md << "| " << level << " | " << (kids ? "on" : "off") << " | " << Pct(g[1].Share()) << " | "
         << Pct(g[0].Share()) << " | " << Pct((g[1].Share() + 1 - g[0].Share()) / 2) << " | "
         << Pct(l[1].Share()) << " | " << Pct(l[0].Share()) << " |\n";
    }
  const double cvHits = cvValue("smile_genki_hits"), cvFf = cvValue("smile_genki_false_flags");
  // Hits of 0.85 with false flags of 0.15 give (0.85 + 1 - 0.15) / 2 = 0.85. With both figures
  // missing this comes to 0.5, but then the table row is left out and the gate is already false.
  const double cvBalanced = (cvHits + 1 - cvFf) / 2;
  if (cvHits >= 0)
    md << "| OpenCV haarcascade_smile.xml, minNeighbors " << (int)cvValue("smile_min_neighbours")
       << " (best on GENKI) | - | " << Pct(cvHits) << " | " << Pct(cvFf) << " | " << Pct(cvBalanced)
       << " | " << Pct(cvValue("smile_lfw_hits")) << " | " << Pct(cvValue("smile_lfw_false_flags"))
       << " |\n";
  // Any level and kids setting would give the same counts, since a boxed face is added once under
  // each of them.
  md << "\nSmiling / neutral held-out faces: GENKI " << smile[kGenki][0][0][1].n << " / "
     << smile[kGenki][0][0][0].n << ", lfw " << smile[kLfw][0][0][1].n << " / " << smile[kLfw][0][0][0].n
     << ".\n\nGates (GENKI, kids off):\n\n";
  const auto &l2 = smile[kGenki][2][0];
  md << "- level 2 hits >= 0.80: " << Pct(l2[1].Share()) << (l2[1].Share() >= 0.80 ? " met" : " NOT met")
     << "; false flags <= 0.20: " << Pct(l2[0].Share()) << (l2[0].Share() <= 0.20 ? " met" : " NOT met") << "\n";
  // Without OpenCV figures the comparison starts as false, so that gate prints "NOT met" and not a
  // pass by default.
  bool aboveCv = cvHits >= 0, monotone = true;
  for (int level = 0; level < 5; ++level) {
    const auto &g = smile[kGenki][level][0];
    if ((g[1].Share() + 1 - g[0].Share()) / 2 < cvBalanced) aboveCv = false;
    // Level 0 has no predecessor. Equal rates on neighbouring levels still pass; a rise in either
    // the hits or the false flags fails the gate.
    if (level > 0) {
      const auto &p = smile[kGenki][level - 1][0];
      if (g[1].Share() > p[1].Share() || g[0].Share() > p[0].Share()) monotone = false;
    }
  }
  md << "- every level's balanced accuracy >= OpenCV's: " << (aboveCv ? "met" : "NOT met") << "\n"
     << "- neither rate rises from level 0 to 4: " << (monotone ? "met" : "NOT met") << "\n\n"
     << "The children's cascade (kids on) is a second-chance smile cascade trained on training "
        "smiles the level cascades miss; no children are labelled in the data, so it is unmeasured "
        "on children.\n\n"
     << "## Eye: QSBD_BlinkDetect and the eye search\n\n"
     << "| what | ours | OpenCV haarcascade_eye.xml, minNeighbors "
     << (int)cvValue("eye_min_neighbours") << " (best on CEW) |\n|---|---|---|\n"
     << "| held-out open-eye faces (lfw-expressions with CEW open patches; " << eyeFaces.n
     << ") with an eye found | " << Pct(eyeFaces.Share()) << " | " << Pct(cvValue("eye_faces_found")) << " |\n"
     << "| CEW held-out open-eye bands (" << cew[1].n << ") found | " << Pct(cew[1].Share()) << " | "
     << Pct(cvValue("eye_cew_open")) << " |\n"
     << "| CEW held-out closed-eye bands (" << cew[0].n << ") found | " << Pct(cew[0].Share()) << " | "
     << Pct(cvValue("eye_cew_closed")) << " |\n\nGates:\n\n"
     << "- open-eye faces >= 0.95: " << (eyeFaces.Share() >= 0.95 ? "met" : "NOT met") << "\n"
     << "- CEW open >= 0.90: " << (cew[1].Share() >= 0.90 ? "met" : "NOT met") << "; CEW closed <= 0.20: "
     << (cew[0].Share() <= 0.20 ? "met" : "NOT met") << "\n\n"
     << "## Yale (all held out; " << yaleBoxed << " of " << yale.size()
     << " photos boxed by the face engine, the largest face of each)\n\n"
     << "| condition | faces | eye found | smile at level 2 |\n|---|---|---|---|\n";
  // The map lists the conditions in alphabetical order. Both maps gain their entries together, so
  // the smile lookup finds an existing rate.
  for (const auto &c : yaleEye)
    md << "| " << c.first << " | " << c.second.n << " | " << Pct(c.second.Share()) << " | "
       << Pct(yaleSmile[c.first].Share()) << " |\n";
  // The report is composed in memory first, so the file and the standard output receive the same
  // text. The stream's state becomes the exit code: 1 when the file could not be opened or a write
  // had failed by then.
  std::ofstream out(outPath);
  out << md.str();
  printf("%s", md.str().c_str());
  return out ? 0 : 1;
}
