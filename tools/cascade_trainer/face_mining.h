/*
 * face_mining.h - negatives for the face trainer: windows of face-free
 * scenes that the scans accept with the stages trained so far.
 *
 * A job is one scene image (at one of its detection sizes, as it is or
 * mirrored) at one scale index. Each stage visits the jobs in an order of
 * its own (from the seed and the stage), a batch of jobs at a time over
 * the threads, and takes from each job at most a quota of its accepted
 * windows, spread over them; when every job has been visited it walks
 * them again on a shifted grid (six grids in all). The windows a stage
 * gets depend only on the seed, the stage and the stages before it, not
 * on the thread count.
 */
#ifndef TOOLS_CASCADE_TRAINER_FACE_MINING_H
#define TOOLS_CASCADE_TRAINER_FACE_MINING_H

#include <string>
#include <vector>

#include "tools/cascade_trainer/face_cascade_train.h"
#include "tools/cascade_trainer/face_scene_scan.h"

namespace trainer {

class SceneNegatives {
 public:
  /* Scenes as PGM images; jobs at scale indices kFrom..kTo of a ladder
   * of `scaleCount`. */
  SceneNegatives(std::vector<GreyImage> scenes, int scaleCount, int kFrom, int kTo,
                 uint64_t seed, int threads);
  /* The FaceNegativeSource. */
  int operator()(FaceSampleSet &set, const FaceModel &model, int stage, int wanted);

  /* Windows visited and accepted by the last call (the stages' false
   * positive rate per window). */
  ScanCounts last;

 private:
  struct Job {
    int scene, k;
    bool mirror;
  };
  std::vector<GreyImage> scenes_;
  std::vector<GreyImage> mirrored_;
  std::vector<Job> jobs_;
  int scaleCount_;
  uint64_t seed_;
  int threads_;
};

/* Negatives from a fixed pool of windows (such as squares cut off the
 * training faces): each stage visits the pool in an order of its own and
 * takes the windows the stages so far accept (checked by the trainer's
 * own stage sums, which are the library's). */
class TileNegatives {
 public:
  struct Tile {
    int k;
    std::vector<uint8_t> px;
  };
  TileNegatives(std::vector<Tile> tiles, int scaleCount, uint64_t seed, int threads);
  int operator()(FaceSampleSet &set, const FaceModel &model, int stage, int wanted);
  int lastVisited = 0;

 private:
  std::vector<Tile> tiles_;
  int scaleCount_;
  uint64_t seed_;
  int threads_;
};

/* The PGM images of a folder (sorted by name) whose long side is at most
 * `maxSide`. */
std::vector<GreyImage> ReadScenes(const std::string &dir, int maxSide);

}  // namespace trainer

#endif
