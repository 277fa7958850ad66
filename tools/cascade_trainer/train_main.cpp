/*
 * train_main.cpp - blob_train: trains one of the six smile and eye blobs
 * on a band file of blob_extract.
 *
 *   blob_train --model NAME --bands FILE --out BLOB --checkpoint FILE
 *              [--seed N] [--threads N] [--positives N] [--negatives N]
 *              [--validation N] [--candidates N] [--hit-rate R]
 *              [--box-share S] [--second-chance LEVEL:BLOB ...]
 *              [--calibrate-level LEVEL:F ...] [--calibrate-eye F]
 *              [--calibrate-stages K] [--whole-negative-bands 0|1]
 *
 * Before every stage the library runs the stages so far over every
 * window of the training bands: the object windows that still pass and
 * the negative windows they accept (bootstrapping) are drawn, seeded, up
 * to the asked numbers, and the stage is boosted on them, its threshold
 * set on the validation bands' passing object windows. The sample sets
 * are thus a function of the stages so far and the seed alone, so the
 * checkpoint (the blob of the finished stages, written after each) lets
 * an interrupted run resume to the same bytes, at any thread count.
 *
 * A share S of the negatives (as far as there are) is drawn from the
 * object boxes of negative-class bands: neutral mouths, closed eyes
 * (--whole-negative-bands: from any window of those bands).
 *
 * Calibration, after the last stage: the threshold of the last stage a
 * level evaluates (the eye search: the last stage) becomes the lowest at
 * which the engine's decision flags at most F of the validation bands of
 * neutral faces (closed CEW eyes). --calibrate-stages K sets the eye
 * search's last K stages together (CalibrateEyeStages).
 *
 * --second-chance makes a second-chance smile cascade: its object windows
 * come only from smiling bands on which some given level's still scan
 * (with that level's blob, kids off) finds nothing.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/cascade_trainer/band_scan.h"
#include "tools/cascade_trainer/blob_bands.h"
#include "tools/cascade_trainer/blob_cascade.h"
#include "tools/cascade_trainer/blob_io.h"
#include "tools/cascade_trainer/tool_files.h"

namespace {

using namespace trainer;

struct Options {
  std::string model, bands, out, checkpoint;
  uint64_t seed = 1;
  int threads = 1, positives = 12000, negatives = 12000, validation = 4000, candidates = 4000;
  double hitRate = 0.995;
  double boxShare = 0.5; /* negatives drawn from object boxes of negative-class bands */
  bool wholeBands = false; /* the share from every window of negative-class bands */
  std::vector<std::pair<int, std::string>> secondChance;
  std::vector<std::pair<int, double>> calibrateLevels; /* level, wanted false-flag share */
  double calibrateEye = -1;                            /* wanted closed-eye find share */
  int calibrateStages = 1;                             /* eye stages calibrated together */
};

bool ReadFile(const std::string &path, std::vector<uint8_t> *bytes);

/* FNV-1a of a file's bytes (0 when unreadable). */
uint64_t FileHash(const std::string &path) {
  std::vector<uint8_t> b;
  if (!ReadFile(path, &b)) return 0;
  uint64_t h = 14695981039346656037ull;
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

/* What decides the trained bytes (the checkpoint must have been made
 * with the same). */
std::string Signature(const Options &o) {
  char s[256];
  snprintf(s, sizeof s, "%s seed %llu positives %d negatives %d validation %d candidates %d hit %.6f box share %.3f",
           o.model.c_str(), (unsigned long long)o.seed, o.positives, o.negatives, o.validation,
           o.candidates, o.hitRate, o.boxShare);
  std::string sig = s;
  if (o.wholeBands) sig += " whole negative bands";
  for (const auto &sc : o.secondChance) {
    char h[32];
    snprintf(h, sizeof h, "%016llx", (unsigned long long)FileHash(sc.second));
    sig += " second-chance " + std::to_string(sc.first) + ":" + h;
  }
  return sig;
}

bool ParseArgs(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char *v = argv[++i];
    if (a == "--model") o->model = v;
    else if (a == "--bands") o->bands = v;
    else if (a == "--out") o->out = v;
    else if (a == "--checkpoint") o->checkpoint = v;
    else if (a == "--seed") o->seed = strtoull(v, nullptr, 10);
    else if (a == "--threads") o->threads = std::max(1, atoi(v));
    else if (a == "--positives") o->positives = atoi(v);
    else if (a == "--negatives") o->negatives = atoi(v);
    else if (a == "--validation") o->validation = atoi(v);
    else if (a == "--candidates") o->candidates = atoi(v);
    else if (a == "--hit-rate") o->hitRate = atof(v);
    else if (a == "--box-share") o->boxShare = atof(v);
    else if (a == "--whole-negative-bands") o->wholeBands = atoi(v) != 0;
    else if (a == "--second-chance") {
      const char *colon = strchr(v, ':');
      if (!colon) return false;
      o->secondChance.push_back({atoi(v), colon + 1});
    } else if (a == "--calibrate-level") {
      const char *colon = strchr(v, ':');
      if (!colon) return false;
      o->calibrateLevels.push_back({atoi(v), atof(colon + 1)});
    } else if (a == "--calibrate-eye") {
      o->calibrateEye = atof(v);
    } else if (a == "--calibrate-stages") {
      o->calibrateStages = std::max(1, atoi(v));
    } else {
      return false;
    }
  }
  return !o->model.empty() && !o->bands.empty() && !o->out.empty() && !o->checkpoint.empty();
}

bool ReadFile(const std::string &path, std::vector<uint8_t> *bytes) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  fclose(f);
  return true;
}


/* A window of a band. */
struct WindowRef {
  uint32_t band;
  uint16_t window;
};

/* The windows of `split` bands the cascade so far accepts: object
 * windows (only of `objectBands`, when given) and negatives. */
void Mine(const std::vector<uint8_t> &blob, const BandFile &bf, int slots, int split,
          const std::vector<GridWindow> &grid, const std::vector<uint8_t> *objectBands,
          bool wantNegatives, bool wholeBands, int threads, std::vector<WindowRef> *objects,
          std::vector<WindowRef> *boxNegatives, std::vector<WindowRef> *negatives,
          long *negativesSeen) {
  const int n = (int)bf.bands.size();
  std::vector<std::vector<uint16_t>> pos(n), boxNeg(n), neg(n);
  std::vector<long> seen(threads, 0);
  std::vector<BandEvaluator *> ev(threads, nullptr);
  ForEachWorker(n, threads, [&](int b, int w) {
    const BandRecord &band = bf.bands[b];
    if (band.split != split) return;
    if (!ev[w]) ev[w] = new BandEvaluator(blob, slots, bf.height);
    BandEvaluator &e = *ev[w];
    bool loaded = false;
    for (size_t k = 0; k < grid.size(); ++k) {
      int label = WindowLabel(band, grid[k]);
      if (label > 0 && objectBands && !(*objectBands)[b]) label = 0;
      if (label == 0 || (label < 0 && !wantNegatives)) continue;
      if (!loaded) {
        e.SetBand(band.pixels.data());
        loaded = true;
      }
      if (label < 0) ++seen[w];
      if (!e.Accepts(grid[k])) continue;
      const bool onBox = label < 0 && band.cls == kNegativeClass &&
                         (wholeBands || WindowIou(grid[k], band.box) >= 0.5);
      (label > 0 ? pos : onBox ? boxNeg : neg)[b].push_back((uint16_t)k);
    }
  });
  for (BandEvaluator *e : ev) delete e;
  objects->clear();
  boxNegatives->clear();
  negatives->clear();
  for (int b = 0; b < n; ++b) {
    for (uint16_t k : pos[b]) objects->push_back({(uint32_t)b, k});
    for (uint16_t k : boxNeg[b]) boxNegatives->push_back({(uint32_t)b, k});
    for (uint16_t k : neg[b]) negatives->push_back({(uint32_t)b, k});
  }
  *negativesSeen = 0;
  for (long s : seen) *negativesSeen += s;
}

/* A seeded draw of at most `count` refs, kept in their order. */
std::vector<WindowRef> Draw(const std::vector<WindowRef> &all, int count, uint64_t seed) {
  if ((int)all.size() <= count) return all;
  std::vector<uint32_t> idx(all.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = (uint32_t)i;
  std::mt19937_64 rng(seed);
  for (size_t i = 0; i < (size_t)count; ++i) {
    const size_t j = i + (size_t)(rng() % (uint64_t)(idx.size() - i));
    std::swap(idx[i], idx[j]);
  }
  idx.resize((size_t)count);
  std::sort(idx.begin(), idx.end());
  std::vector<WindowRef> out;
  for (uint32_t i : idx) out.push_back(all[i]);
  return out;
}

void AddTiles(BlobSampleSet &set, const BandFile &bf, const std::vector<GridWindow> &grid,
              const std::vector<WindowRef> &refs, int label, int w, int h) {
  for (const WindowRef &r : refs) {
    const GridWindow &g = grid[r.window];
    set.Add(g.slot, label, WindowTile(bf.bands[r.band], bf.height, g, w, h).data());
  }
}

/* Smiling training and validation bands some given level misses. */
bool SecondChanceBands(const Options &o, const BandFile &bf, std::vector<uint8_t> *bands) {
  const int n = (int)bf.bands.size();
  bands->assign(n, 0);
  for (const auto &sc : o.secondChance) {
    std::vector<uint8_t> blob;
    if (!ReadFile(sc.second, &blob)) {
      fprintf(stderr, "cannot read %s\n", sc.second.c_str());
      return false;
    }
    std::vector<BandSmileJudge *> judges(o.threads, nullptr);
    std::vector<uint8_t> missed(n, 0);
    bool ok = true;
    ForEachWorker(n, o.threads, [&](int b, int w) {
      const BandRecord &band = bf.bands[b];
      if (band.cls != kPositiveClass || band.split > kValidation) return;
      if (!judges[w]) judges[w] = new BandSmileJudge(blob, blob, sc.first, false);
      if (!judges[w]->ok()) {
        ok = false;
        return;
      }
      missed[b] = !judges[w]->Smiles(band.pixels.data());
    });
    for (BandSmileJudge *j : judges) delete j;
    if (!ok) return false;
    int count = 0;
    for (int b = 0; b < n; ++b) {
      (*bands)[b] |= missed[b];
      count += missed[b];
    }
    printf("level %d (%s) misses %d training and validation smiles\n", sc.first, sc.second.c_str(),
           count);
  }
  return true;
}

/* Shares of validation bands of each class the engine's decision flags:
 * a level's still smile scan (kids off), or the eye search. */
struct Flags {
  double positive, negative;
};
Flags Validate(const std::vector<uint8_t> &blob, const BandFile &bf, bool eye, int level,
               int threads) {
  const int n = (int)bf.bands.size();
  std::vector<int8_t> flag(n, -1);
  std::vector<BandSmileJudge *> smile(threads, nullptr);
  std::vector<BandEyeJudge *> eyes(threads, nullptr);
  ForEachWorker(n, threads, [&](int b, int w) {
    const BandRecord &band = bf.bands[b];
    if (band.split != kValidation || band.cls == kUnknownClass) return;
    if (eye) {
      if (band.set != kCew) return;
      if (!eyes[w]) eyes[w] = new BandEyeJudge(blob);
      flag[b] = eyes[w]->ok() && eyes[w]->FindsEye(band.pixels.data());
    } else {
      if (!smile[w]) smile[w] = new BandSmileJudge(blob, blob, level, false);
      flag[b] = smile[w]->ok() && smile[w]->Smiles(band.pixels.data());
    }
  });
  for (BandSmileJudge *j : smile) delete j;
  for (BandEyeJudge *j : eyes) delete j;
  int count[2] = {0, 0}, flagged[2] = {0, 0};
  for (int b = 0; b < n; ++b)
    if (flag[b] >= 0) {
      count[bf.bands[b].cls]++;
      flagged[bf.bands[b].cls] += flag[b];
    }
  return {(double)flagged[1] / std::max(count[1], 1), (double)flagged[0] / std::max(count[0], 1)};
}

/* Moves the threshold of the last stage a level (or the eye search)
 * evaluates to the lowest value at which the validation negatives are
 * flagged at most `wanted` of the time. */
void Calibrate(TrainedCascade *c, const BlobShape *shape, const BandFile &bf, bool eye, int level,
               double wanted, int threads) {
  const MLong loaded = (MLong)c->stages.size();
  const int stage = eye ? (int)loaded - 1 : (int)qsb::SmileLevelSettings(level, loaded).smileStages - 1;
  TrainedStage &st = c->stages[stage];
  const int64_t bound = (int64_t)StageScoreLimit((int)st.features.size()) * (int64_t)st.features.size();
  int64_t lo = -bound, hi = bound; /* flags at hi are few enough */
  while (hi - lo > 1000) {
    const int64_t mid = lo + (hi - lo) / 2;
    st.threshold = (int32_t)mid;
    if (Validate(WriteBlob(*c, shape->header), bf, eye, level, threads).negative <= wanted) hi = mid;
    else lo = mid;
  }
  st.threshold = (int32_t)hi;
  const Flags f = Validate(WriteBlob(*c, shape->header), bf, eye, level, threads);
  printf("%s: stage %d threshold %d; validation flags %.3f of %s, %.3f of %s\n",
         eye ? "eye search" : ("level " + std::to_string(level)).c_str(), stage, st.threshold,
         f.positive, eye ? "open eyes" : "smiles", f.negative, eye ? "closed eyes" : "neutral faces");
}

/* The eye search's last `count` stages set together: each keeps the same
 * share q of the validation object windows that reach it, q the largest
 * at which the search finds at most `wanted` of the validation closed
 * eyes. */
void CalibrateEyeStages(TrainedCascade *c, const BlobShape *shape, const BandFile &bf, int count,
                        double wanted, int threads) {
  const int stages = (int)c->stages.size(), first = std::max(0, stages - count);
  const std::vector<uint8_t> blob = WriteBlob(*c, shape->header);
  const std::vector<GridWindow> grid = EyeGridWindows();
  const int n = (int)bf.bands.size();
  std::vector<std::vector<int32_t>> perBand(n);
  std::vector<BandEvaluator *> ev(threads, nullptr);
  ForEachWorker(n, threads, [&](int b, int w) {
    const BandRecord &band = bf.bands[b];
    if (band.split != kValidation) return;
    bool loaded = false;
    std::vector<int32_t> sums;
    for (const GridWindow &g : grid) {
      if (WindowLabel(band, g) <= 0) continue;
      if (!ev[w]) ev[w] = new BandEvaluator(blob, shape->slots, bf.height);
      if (!loaded) ev[w]->SetBand(band.pixels.data()), loaded = true;
      if (ev[w]->StageSums(g, first, &sums))
        perBand[b].insert(perBand[b].end(), sums.begin(), sums.end());
    }
  });
  for (BandEvaluator *e : ev) delete e;
  const int k = stages - first;
  std::vector<int32_t> all; /* k sums per window, in band order */
  for (const auto &v : perBand) all.insert(all.end(), v.begin(), v.end());
  const size_t windows = all.size() / (size_t)k;
  auto apply = [&](double q) {
    std::vector<uint8_t> alive(windows, 1);
    for (int j = 0; j < k; ++j) {
      TrainedStage &st = c->stages[first + j];
      std::vector<int64_t> sums;
      for (size_t i = 0; i < windows; ++i)
        if (alive[i]) sums.push_back(all[i * k + j]);
      const int64_t features = (int64_t)st.features.size();
      const int64_t bound = (int64_t)StageScoreLimit((int)features) * features;
      st.threshold = StageThreshold(sums, q, bound);
      for (size_t i = 0; i < windows; ++i) alive[i] = alive[i] && all[i * k + j] > st.threshold;
    }
  };
  double lo = 0.5, hi = 1.0; /* closed eyes few enough at lo */
  for (int it = 0; it < 20; ++it) {
    const double mid = (lo + hi) / 2;
    apply(mid);
    if (Validate(WriteBlob(*c, shape->header), bf, true, 0, threads).negative <= wanted) lo = mid;
    else hi = mid;
  }
  apply(lo);
  const Flags f = Validate(WriteBlob(*c, shape->header), bf, true, 0, threads);
  printf("eye search: stages %d to %d keep %.5f of %zu validation object windows each; thresholds",
         first, stages - 1, lo, windows);
  for (int j = first; j < stages; ++j) printf(" %d", c->stages[j].threshold);
  printf("; validation flags %.3f of open eyes, %.3f of closed eyes\n", f.positive, f.negative);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!ParseArgs(argc, argv, &o)) {
    fprintf(stderr,
            "usage: %s --model NAME --bands FILE --out BLOB --checkpoint FILE [--seed N] "
            "[--threads N] [--positives N] [--negatives N] [--validation N] [--candidates N] "
            "[--hit-rate R] [--box-share S] [--second-chance LEVEL:BLOB ...] "
            "[--calibrate-level LEVEL:F ...] [--calibrate-eye F] [--calibrate-stages K] "
            "[--whole-negative-bands 0|1]\n",
            argv[0]);
    return 2;
  }
  const BlobShape *shape = FindBlobShape(o.model.c_str());
  BandFile bf;
  if (!shape || !ReadBandFile(o.bands, &bf)) {
    fprintf(stderr, "unknown model or unreadable band file\n");
    return 2;
  }
  const bool eye = shape->header[4] == 19;
  const int W = shape->header[4], H = shape->header[5];
  if (bf.height != (eye ? 65 : 57)) {
    fprintf(stderr, "the band file does not hold %s bands\n", eye ? "eye" : "mouth");
    return 2;
  }
  const std::vector<GridWindow> grid = eye ? EyeGridWindows() : SmileGridWindows();
  std::vector<uint8_t> objectBands;
  if (!o.secondChance.empty() && !SecondChanceBands(o, bf, &objectBands)) return 1;
  const std::vector<uint8_t> *only = o.secondChance.empty() ? nullptr : &objectBands;

  /* Resume from the checkpoint when it was made by the same settings. */
  TrainedCascade cascade;
  cascade.windowWidth = W;
  cascade.windowHeight = H;
  const std::string sig = Signature(o);
  std::vector<uint8_t> bytes;
  if (ReadFile(o.checkpoint, &bytes)) {
    std::vector<uint8_t> note;
    ReadFile(o.checkpoint + ".txt", &note);
    if (std::string(note.begin(), note.end()) != sig + "\n" || !ReadBlob(bytes, &cascade)) {
      fprintf(stderr, "%s was made by other settings; remove it to start afresh\n",
              o.checkpoint.c_str());
      return 1;
    }
    printf("resuming after stage %zu of %s\n", cascade.stages.size(), o.checkpoint.c_str());
  }
  CascadePlan plan;
  plan.stageFeatures = shape->stageFeatures;
  plan.type2 = shape->type2;
  BoostOptions bo;
  bo.seed = o.seed;
  bo.threads = o.threads;
  bo.candidates = o.candidates;
  bo.stageHitRate = o.hitRate;

  const auto start = std::chrono::steady_clock::now();
  for (int s = (int)cascade.stages.size(); s < (int)plan.stageFeatures.size(); ++s) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<uint8_t> blob = WriteBlob(cascade, shape->header);
    std::vector<WindowRef> pos, boxNeg, neg, vpos, vboxNeg, vneg;
    long seen = 0, vseen = 0;
    Mine(blob, bf, shape->slots, kTrain, grid, only, true, o.wholeBands, o.threads, &pos, &boxNeg,
         &neg, &seen);
    Mine(blob, bf, shape->slots, kValidation, grid, only, false, false, o.threads, &vpos, &vboxNeg,
         &vneg, &vseen);
    const uint64_t stageSeed = o.seed * 0x9E3779B97F4A7C15ull + 1000003ull * (uint64_t)(s + 1);
    const std::vector<WindowRef> tp = Draw(pos, o.positives, stageSeed);
    /* Negatives on neutral mouths or closed eyes make up the box share
     * (as far as there are), the other windows the rest. */
    const std::vector<WindowRef> tb =
        Draw(boxNeg, std::min((int)boxNeg.size(), (int)(o.boxShare * o.negatives)), stageSeed + 3);
    const std::vector<WindowRef> tn = Draw(neg, o.negatives - (int)tb.size(), stageSeed + 1);
    const std::vector<WindowRef> vp = Draw(vpos, o.validation, stageSeed + 2);
    BlobSampleSet train(W, H, shape->slots), validation(W, H, shape->slots);
    AddTiles(train, bf, grid, tp, 1, W, H);
    AddTiles(train, bf, grid, tb, -1, W, H);
    AddTiles(train, bf, grid, tn, -1, W, H);
    AddTiles(validation, bf, grid, vp, 1, W, H);
    if (!train.Finish() || !validation.Finish()) {
      fprintf(stderr, "the library refused a sample atlas\n");
      return 1;
    }
    cascade.stages.push_back(TrainBlobStage(train, validation, plan.stageFeatures[s],
                                            StageType2(plan, s), s, bo));
    const std::vector<uint8_t> partial = WriteBlob(cascade, shape->header);
    const std::string note = sig + "\n";
    if (!trainer::ReplaceFile(o.checkpoint, partial.data(), partial.size()) ||
        !trainer::ReplaceFile(o.checkpoint + ".txt", note.data(), note.size())) {
      fprintf(stderr, "cannot write the checkpoint %s\n", o.checkpoint.c_str());
      return 1;
    }
    printf("stage %d: %d features; object windows passing %zu (validation %zu), negatives "
           "accepted %zu of %ld (%.3g), %zu of them on object boxes; %.1f s\n",
           s, plan.stageFeatures[s], pos.size(), vpos.size(), neg.size() + boxNeg.size(), seen,
           seen ? (double)(neg.size() + boxNeg.size()) / seen : 0.0, boxNeg.size(), Seconds(t0));
    fflush(stdout);
  }
  for (const auto &cl : o.calibrateLevels)
    Calibrate(&cascade, shape, bf, false, cl.first, cl.second, o.threads);
  if (eye && o.calibrateEye >= 0) {
    if (o.calibrateStages > 1)
      CalibrateEyeStages(&cascade, shape, bf, o.calibrateStages, o.calibrateEye, o.threads);
    else
      Calibrate(&cascade, shape, bf, true, 0, o.calibrateEye, o.threads);
  }
  const std::vector<uint8_t> blob = WriteBlob(cascade, shape->header);
  if (!trainer::ReplaceFile(o.out, blob.data(), blob.size())) {
    fprintf(stderr, "cannot write %s\n", o.out.c_str());
    return 1;
  }
  printf("%s: %zu bytes written to %s in %.1f s\n", o.model.c_str(), blob.size(), o.out.c_str(),
         Seconds(start));
  return 0;
}
