/*
 * blob_samples.h - training windows of the smile and blink cascades, held
 * as the engines hold them: tiles of a sum image at one of the engines'
 * scale slots, with the inverse deviation the library's own code gives
 * each window there.
 *
 * Tiles of a slot are laid side by side in atlases (sum and squared-sum
 * images made by the library's integral code); each atlas carries a probe
 * cascade prepared on its images, so that deviations and, later, whole
 * trained cascades are evaluated by the library at the window's address.
 */
#ifndef TOOLS_CASCADE_TRAINER_BLOB_SAMPLES_H
#define TOOLS_CASCADE_TRAINER_BLOB_SAMPLES_H

#include <cstdint>
#include <vector>

#include "face/core/af_image.h"
#include "smileblink/cascade/scaled_cascade.h"

namespace trainer {

/* Pixels a tile of the slot spans: the scaled window plus the scans'
 * rounding slack and one more. */
struct TileSize {
  int width, height;
};
TileSize SlotTile(int windowWidth, int windowHeight, int slot);

struct BlobSample {
  int8_t label;      /* 1 object, -1 not */
  uint8_t slot;
  uint16_t atlas;    /* index into the set's atlases */
  int32_t position;  /* element index of the window's top-left sum cell */
  int32_t invDev;    /* 2^27 / deviation as the library computes it; 0 flat */
};

struct SlotAtlas {
  int slot = 0;
  afImage *image = nullptr, *sum = nullptr, *sqSum = nullptr;
  qsb::ScaledHaarCascade *probe = nullptr; /* no stages; variance windows only */
  const int32_t *SumCells() const { return (const int32_t *)sum->data; }
  int SumStride() const { return sum->rowBytes / 4; }
};

class BlobSampleSet {
 public:
  BlobSampleSet(int windowWidth, int windowHeight, int slots);
  ~BlobSampleSet();
  BlobSampleSet(const BlobSampleSet &) = delete;
  BlobSampleSet &operator=(const BlobSampleSet &) = delete;

  /* Queues a tile of SlotTile(slot) grey pixels, row-major. */
  void Add(int slot, int label, const uint8_t *pixels);
  /* Lays out the queued tiles, integrates the atlases and computes the
   * deviations. False when the library refuses an image or the probe. */
  bool Finish();

  int windowWidth() const { return windowWidth_; }
  int windowHeight() const { return windowHeight_; }
  int slots() const { return slots_; }
  const std::vector<BlobSample> &samples() const { return samples_; }
  const std::vector<SlotAtlas> &atlases() const { return atlases_; }
  /* Drops samples, keeping those whose flag is set (same order). */
  void Keep(const std::vector<uint8_t> &keep);

 private:
  struct Pending {
    int slot, label;
    std::vector<uint8_t> pixels;
  };
  int windowWidth_, windowHeight_, slots_;
  std::vector<Pending> pending_;
  std::vector<BlobSample> samples_;
  std::vector<SlotAtlas> atlases_;
};

}  // namespace trainer

#endif
