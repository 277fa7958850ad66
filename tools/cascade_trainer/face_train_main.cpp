/*
 * face_train_main.cpp - face_train: trains the face model.
 *
 *   face_train --tiles DIR --out FILE [--checkpoint FILE] [--seed N]
 *              [--threads N] [--positives N] [--validation N]
 *              [--negatives N] [--candidates N] [--stages N]
 *              [--hit-rate R] [--scene-side N] [--extra-features N]
 *              [--part-share R] [--scene-turns N]
 *
 * DIR is face_tiles.py's output: faces-train.bin, faces-validation.bin,
 * parts-train.bin (squares cut off the training faces; up to --part-share
 * of each stage's negatives, 0 by default, come from them) and
 * scenes-train/ (the scene images of long side up to --scene-side, 320 by
 * default, are mined; --scene-turns 2 to 4 adds each of them turned by
 * one to three quarters, face-free scenes as well, so late stages meet
 * fresh windows). The model has the built-in model's shape (12 stages);
 * --stages above 12 adds stages of --extra-features features (60 by
 * default; type 2 in the built-in model's share, 49 in 424) in the same
 * format. After every stage the table so far is written to the checkpoint
 * file; a run finding one resumes after its stages (same bytes as a run
 * never stopped). When the scenes give fewer than a tenth of a stage's
 * negatives, training stops there and the stages so far are the model.
 * Positives and validation faces are drawn from the tile
 * files by the seed; the same seed gives the same bytes at any thread
 * count.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/cascade_trainer/face_mining.h"
#include "tools/cascade_trainer/model_check.h"
#include "tools/cascade_trainer/tool_files.h"

namespace {

constexpr int kScales = 10;           /* the ladder samples are laid on */
constexpr int kFirstK = 5, kLastK = 9; /* window sides 41 down to 20 */

struct Tile {
  int side;
  std::vector<uint8_t> px;
};

std::vector<Tile> ReadTiles(const std::string &path) {
  const std::vector<uint8_t> b = trainer::ReadFileBytes(path);
  std::vector<Tile> out;
  if (b.size() < 4 || memcmp(b.data(), "FTL1", 4) != 0) return out;
  size_t p = 4;
  while (p + 3 <= b.size()) {
    const int side = b[p];
    if (p + 3 + (size_t)side * side > b.size()) break;
    out.push_back({side, std::vector<uint8_t>(b.begin() + p + 3, b.begin() + p + 3 + side * side)});
    p += 3 + (size_t)side * side;
  }
  return out;
}

/* `count` tiles drawn by the seed (all when count is 0 or more than
 * there are), into the set at the scale index of their side. */
int AddFaces(std::vector<Tile> tiles, int count, uint64_t seed, trainer::FaceSampleSet *set) {
  std::mt19937_64 rng(seed);
  for (size_t i = tiles.size(); i > 1; --i) std::swap(tiles[i - 1], tiles[rng() % i]);
  if (count > 0 && (size_t)count < tiles.size()) tiles.resize(count);
  int added = 0;
  for (const Tile &t : tiles)
    for (int k = kFirstK; k <= kLastK; ++k)
      if (set->Side(k) == t.side) {
        set->Add(k, 1, t.px.data());
        ++added;
      }
  return added;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char **argv) {
  std::string tiles, out, checkpoint;
  uint64_t seed = 1;
  int sceneTurns = 1, sceneSide = 320, extraFeatures = 60, threads = 1, positives = 0, validation = 0, negatives = 8000, candidates = 3000, stages = 12;
  double hitRate = 0.995, partShare = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--tiles") tiles = v;
    else if (a == "--out") out = v;
    else if (a == "--checkpoint") checkpoint = v;
    else if (a == "--seed") seed = strtoull(v.c_str(), nullptr, 10);
    else if (a == "--threads") threads = atoi(v.c_str());
    else if (a == "--positives") positives = atoi(v.c_str());
    else if (a == "--validation") validation = atoi(v.c_str());
    else if (a == "--negatives") negatives = atoi(v.c_str());
    else if (a == "--candidates") candidates = atoi(v.c_str());
    else if (a == "--stages") stages = atoi(v.c_str());
    else if (a == "--hit-rate") hitRate = atof(v.c_str());
    else if (a == "--scene-side") sceneSide = atoi(v.c_str());
    else if (a == "--extra-features") extraFeatures = atoi(v.c_str());
    else if (a == "--part-share") partShare = atof(v.c_str());
    else if (a == "--scene-turns") sceneTurns = atoi(v.c_str());
    else {
      fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (tiles.empty() || out.empty() || stages < 1 || stages > FACE_CASCADE_MAX_STAGES ||
      extraFeatures < 1 || extraFeatures > 200 || sceneTurns < 1 || sceneTurns > 4) {
    fprintf(stderr, "usage: %s --tiles DIR --out FILE [options]\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  trainer::FaceSampleSet train(kScales), valid(kScales);
  const int np = AddFaces(ReadTiles(tiles + "/faces-train.bin"), positives, seed, &train);
  const int nv = AddFaces(ReadTiles(tiles + "/faces-validation.bin"), validation, seed + 1, &valid);
  if (np == 0 || nv == 0 || !train.Finish() || !valid.Finish()) {
    fprintf(stderr, "no faces in %s\n", tiles.c_str());
    return 1;
  }
  std::vector<trainer::GreyImage> scenes = trainer::ReadScenes(tiles + "/scenes-train", sceneSide);
  const size_t upright = scenes.size();
  for (int q = 1; q < sceneTurns; ++q)
    for (size_t i = 0; i < upright; ++i) scenes.push_back(trainer::Turned(scenes[(q - 1) * upright + i]));
  trainer::SceneNegatives source(std::move(scenes), kScales, kFirstK, kLastK, seed, threads);
  std::vector<trainer::TileNegatives::Tile> partTiles;
  if (partShare > 0)
    for (Tile &t : ReadTiles(tiles + "/parts-train.bin"))
      for (int k = kFirstK; k <= kLastK; ++k)
        if (train.Side(k) == t.side) partTiles.push_back({k, std::move(t.px)});
  trainer::TileNegatives parts(std::move(partTiles), kScales, seed, threads);
  fprintf(stderr, "%d training faces, %d validation faces\n", np, nv);

  trainer::FacePlan plan = trainer::FaceModelPlan(negatives);
  for (int s = trainer::kFaceStages; s < stages; ++s) {
    plan.stageFeatures.push_back(extraFeatures);
    plan.stageType2.push_back((extraFeatures * 49 + 212) / 424);
  }
  plan.stageFeatures.resize(stages);
  plan.stageType2.resize(stages);

  trainer::FaceModel model;
  if (!checkpoint.empty()) {
    const std::vector<uint8_t> b = trainer::ReadFileBytes(checkpoint);
    if (!b.empty() && !trainer::ReadFaceTable(b, &model)) {
      fprintf(stderr, "%s is not a face model table\n", checkpoint.c_str());
      return 1;
    }
    if (!model.stages.empty()) fprintf(stderr, "resuming after %zu stages\n", model.stages.size());
  }
  trainer::BoostOptions o;
  o.seed = seed;
  o.threads = threads;
  o.candidates = candidates;
  o.stageHitRate = hitRate;
  auto stageStart = std::chrono::steady_clock::now();
  const bool ok = trainer::TrainFaceCascade(
      plan, train, valid,
      [&](trainer::FaceSampleSet &set, const trainer::FaceModel &m, int stage, int wanted) {
        const int fromParts = parts(set, m, stage, (int)(partShare * wanted));
        const int got = fromParts + source(set, m, stage, wanted - fromParts);
        const trainer::ScanCounts &c = source.last;
        fprintf(stderr, "stage %d: %d negatives (%d cut off faces) from %lld positions (six-segment %.3f, edge %.3f, "
                        "accepted %.2e); %zu faces left\n",
                stage, got, fromParts, (long long)c.positions, (double)c.sixSegment / std::max<int64_t>(1, c.positions),
                (double)c.edge / std::max<int64_t>(1, c.positions),
                (double)c.accepted / std::max<int64_t>(1, c.positions), set.samples().size());
        return got;
      },
      o, &model, [&](const trainer::FaceModel &m) {
        fprintf(stderr, "stage %zu trained in %.1f s (%.1f s in all)\n", m.stages.size() - 1,
                Seconds(stageStart), Seconds(start));
        stageStart = std::chrono::steady_clock::now();
        if (!checkpoint.empty() && !trainer::ReplaceFile(checkpoint, trainer::WriteFaceTable(m)))
          fprintf(stderr, "cannot write %s\n", checkpoint.c_str());
      });
  if (!ok) fprintf(stderr, "training stopped after %zu stages (too few negatives)\n", model.stages.size());
  if (model.stages.empty()) return 1;
  const std::vector<uint8_t> table = trainer::WriteFaceTable(model);
  const std::vector<std::string> problems = trainer::FaceTableProblems(table.data(), table.size(), 20);
  for (const std::string &p : problems) fprintf(stderr, "%s\n", p.c_str());
  if (!problems.empty() || !trainer::ReplaceFile(out, table)) return 1;
  fprintf(stderr, "%s: %zu bytes, %.1f s\n", out.c_str(), table.size(), Seconds(start));
  return 0;
}
