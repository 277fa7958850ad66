/*
 * blob_samples.cpp - atlases of training windows and their deviations.
 */
#include "tools/cascade_trainer/blob_samples.h"

#include <algorithm>
#include <cstring>

#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/cascade/cascade_geometry.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/core/qaf_memory.h"
#include "tools/cascade_trainer/blob_io.h"

namespace trainer {

namespace {

constexpr int kAtlasColumns = 32;
constexpr int kAtlasTiles = 1024; /* keeps an atlas's squared sums far from 2^32 per window */

/* A blob without stages: the loader sizes its record, and the variance
 * windows are all that is prepared on it. */
std::vector<uint8_t> ProbeBlob(int w, int h) {
  TrainedCascade empty;
  empty.windowWidth = w;
  empty.windowHeight = h;
  // WriteBlob replaces the stage and byte counts with its own, both zero here, so the one base
  // scale is the word that matters.
  const int32_t header[6] = {0, 0, 1, 0, w, h};
  return WriteBlob(empty, header);
}

}  // namespace

// Add reads exactly width x height bytes of this size, so whoever cuts tiles must size them with
// this function for the same slot.
TileSize SlotTile(int windowWidth, int windowHeight, int slot) {
  const qsb::FeatureScale s = qsb::FixedScale(qsb::factorTable115[qsb::kFirstScaleEntry + slot]);
  const int extra = (int)qsb::kScaledWindowSlack + 1;
  return {(int)qsb::ScaleValue(s, windowWidth) + extra, (int)qsb::ScaleValue(s, windowHeight) + extra};
}

BlobSampleSet::BlobSampleSet(int windowWidth, int windowHeight, int slots)
    : windowWidth_(windowWidth), windowHeight_(windowHeight), slots_(slots) {}

// Also covers an atlas that Finish stored before reporting failure. The probe's address goes
// through a plain MVoid pointer because qafFree takes the address of one.
BlobSampleSet::~BlobSampleSet() {
  for (SlotAtlas &a : atlases_) {
    qsb::qafReleaseImage(&a.image, nullptr);
    qsb::qafReleaseImage(&a.sum, nullptr);
    qsb::qafReleaseImage(&a.sqSum, nullptr);
    MVoid *p = a.probe;
    qsb::qafFree(&p, nullptr);
  }
}

// The pixels are copied, so the caller may reuse its buffer at once. The tile shows up in
// samples() only after Finish.
void BlobSampleSet::Add(int slot, int label, const uint8_t *pixels) {
  const TileSize t = SlotTile(windowWidth_, windowHeight_, slot);
  pending_.push_back({slot, label, std::vector<uint8_t>(pixels, pixels + t.width * t.height)});
}

// Samples come out by slot and then in queue order, not in plain Add order. A later call appends
// new atlases and samples for the tiles queued since, leaving earlier indices valid.
bool BlobSampleSet::Finish() {
  const std::vector<uint8_t> probeBlob = ProbeBlob(windowWidth_, windowHeight_);
  for (int slot = 0; slot < slots_; ++slot) {
    std::vector<const Pending *> tiles;
    for (const Pending &p : pending_)
      if (p.slot == slot) tiles.push_back(&p);
    const TileSize t = SlotTile(windowWidth_, windowHeight_, slot);
    for (size_t first = 0; first < tiles.size(); first += kAtlasTiles) {
      const int n = (int)std::min<size_t>(kAtlasTiles, tiles.size() - first);
      // Rows are rounded up, so 33 tiles take 2 rows; the columns stay at 32 even when fewer tiles
      // remain.
      const int cols = kAtlasColumns, rows = (n + kAtlasColumns - 1) / kAtlasColumns;
      SlotAtlas a;
      a.slot = slot;
      a.image = qsb::qafCreateImage(cols * t.width, rows * t.height, AF_DEPTH_8U, 1, nullptr);
      // Sum images are one cell wider and taller than the pixels, for the leading row and column
      // of zeros that lets a window at the edge use the same four-corner sum.
      a.sum = qsb::qafCreateImage(cols * t.width + 1, rows * t.height + 1, AF_DEPTH_32S, 1, nullptr);
      a.sqSum = qsb::qafCreateImage(cols * t.width + 1, rows * t.height + 1, AF_DEPTH_32S, 1, nullptr);
      a.probe = qsb::afLoadHidScaledHaarCascade(probeBlob.data(), (MDWord)probeBlob.size(), slots_,
                                                nullptr);
      const bool ok = a.image && a.sum && a.sqSum && a.probe;
      // Stored before the check, so the destructor releases whatever was created if one of the
      // four failed.
      atlases_.push_back(a);
      if (!ok) return false;
      for (int i = 0; i < n; ++i) {
        const int cx = (i % kAtlasColumns) * t.width, cy = (i / kAtlasColumns) * t.height;
        for (int y = 0; y < t.height; ++y)
          memcpy(a.image->data + (size_t)(cy + y) * a.image->rowBytes + cx,
                 tiles[first + i]->pixels.data() + (size_t)y * t.width, (size_t)t.width);
      }
      // The order matters: the sums must be filled and the probe given its images and slot before
      // afRunPositionTb is asked for a deviation below.
      qsb::qafIntegral(a.image, a.sum, a.sqSum);
      qsb::afInitialOneTimeForSetImages(a.probe, a.sum, a.sqSum, 1.15f, slots_, qsb::kFirstScaleEntry);
      qsb::afOneTimeForSetImages(a.probe, slot);
      for (int i = 0; i < n; ++i) {
        const int cx = (i % kAtlasColumns) * t.width, cy = (i / kAtlasColumns) * t.height;
        BlobSample s;
        s.label = (int8_t)(tiles[first + i]->label > 0 ? 1 : -1);
        s.slot = (uint8_t)slot;
        s.atlas = (uint16_t)(atlases_.size() - 1);
        // Counted in 32-bit cells with the sum image's real stride, which may include padding.
        // Tile 33 of 30 x 22 tiles sits at cx 30, cy 22; with stride 961 its position is 30 + 22 x
        // 961 = 21172.
        s.position = cx + cy * a.SumStride();
        MLong inv = 0;
        // A window the library turns down gets 0, which makes each feature's product on it 0.
        if (!qsb::afRunPositionTb(a.probe, s.position, &inv)) inv = 0;
        s.invDev = (int32_t)inv;
        samples_.push_back(s);
      }
    }
  }
  pending_.clear();
  return true;
}

// Compacts in place and needs one flag per sample. Atlases are left alone, since the remaining
// samples still refer to them by index, so their memory is held until the set is destroyed.
void BlobSampleSet::Keep(const std::vector<uint8_t> &keep) {
  size_t k = 0;
  for (size_t i = 0; i < samples_.size(); ++i)
    if (keep[i]) samples_[k++] = samples_[i];
  samples_.resize(k);
}

}  // namespace trainer
