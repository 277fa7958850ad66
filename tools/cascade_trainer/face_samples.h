/*
 * face_samples.h - training windows of the face model, held as the face
 * engine holds them: tiles of the library's integral images at one scale
 * index of a ladder of `scaleCount` scales, each with the inverse
 * deviation the library's ComputeInvVar gives the window there.
 *
 * Tiles of a scale are laid side by side in atlases; a probe cascade (a
 * one-feature table) prepared on each atlas's images selects the scale's
 * variance area, so deviations, and later whole trained cascades, are
 * computed by the library at the window's address.
 */
#ifndef TOOLS_CASCADE_TRAINER_FACE_SAMPLES_H
#define TOOLS_CASCADE_TRAINER_FACE_SAMPLES_H

#include <cstdint>
#include <vector>

#include "face/core/af_image.h"
#include "face/core/af_memory.h"
#include "face/model/face_cascade.h"

namespace trainer {

struct FaceSample {
  int8_t label;     /* 1 face, -1 not */
  uint8_t scale;    /* scale index k of the ladder */
  uint16_t atlas;
  int32_t position; /* element index of the window's top-left sum cell */
  int32_t invDev;   /* 2^28 / (n dev) as the library computes it; 0 flat */
  int32_t added;    /* how many tiles were added to the set before this one */
};

struct FaceAtlas {
  int scale = 0;
  afMemManager *arena = nullptr;
  afImage *image = nullptr, *sum = nullptr, *sqSum = nullptr;
  const int32_t *SumCells() const { return (const int32_t *)sum->data; }
  int SumStride() const { return sum->rowBytes / 4; }
};

/* A valid table of one stage of one feature, scores 0: enough for the
 * loader to lay out the variance areas. */
std::vector<uint8_t> FaceProbeTable();

class FaceSampleSet {
 public:
  explicit FaceSampleSet(int scaleCount);
  ~FaceSampleSet();
  FaceSampleSet(const FaceSampleSet &) = delete;
  FaceSampleSet &operator=(const FaceSampleSet &) = delete;

  int scaleCount() const { return scaleCount_; }
  double Sigma(int k) const { return sigma_[k]; }
  /* Window side at scale k (tiles are this size). */
  int Side(int k) const;

  /* Queues a Side(k) x Side(k) grey tile, row-major. */
  void Add(int k, int label, const uint8_t *pixels);
  /* Lays out the queued tiles, integrates them and computes deviations;
   * false when the library refuses an image or the probe. */
  bool Finish();

  const std::vector<FaceSample> &samples() const { return samples_; }
  const std::vector<FaceAtlas> &atlases() const { return atlases_; }
  void Keep(const std::vector<uint8_t> &keep);

 private:
  struct Pending {
    int k, label, added;
    std::vector<uint8_t> pixels;
  };
  int scaleCount_;
  double sigma_[FACE_CASCADE_MAX_SCALES];
  std::vector<Pending> pending_;
  int added_ = 0;
  std::vector<FaceSample> samples_;
  std::vector<FaceAtlas> atlases_;
};

}  // namespace trainer

#endif
