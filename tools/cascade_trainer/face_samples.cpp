/*
 * face_samples.cpp - atlases of face training windows and their
 * deviations.
 */
#include "tools/cascade_trainer/face_samples.h"

#include <algorithm>
#include <cstring>

#include "face/core/af_integral.h"
#include "face/model/cascade_geometry.h"
#include "tools/cascade_trainer/face_table.h"

namespace trainer {

namespace {

// Packs queued grey tiles into atlas images and has the library compute each window's inverse
// deviation there. Add only queues a copy; Finish groups the queue by scale, cuts each group into
// blocks of at most kAtlasTiles, and integrates each block as one atlas. A temporary probe cascade
// yields the deviations. Samples name their atlas by index and their window by sum cell, so Keep
// drops samples but leaves the atlases in place.
constexpr int kAtlasColumns = 32;
constexpr int kAtlasTiles = 1024;

}  // namespace

// The value-initialised feature leaves every score at 0. Two rectangles are enough because only
// type 2 writes a third one to the table.
std::vector<uint8_t> FaceProbeTable() {
  FaceModel m;
  FaceTrainedStage st;
  FaceTrainedFeature f = {};
  f.feature.type = 0;
  f.feature.rects.rect[0][0] = 2, f.feature.rects.rect[0][1] = 2;
  f.feature.rects.rect[0][2] = 8, f.feature.rects.rect[0][3] = 4;
  f.feature.rects.rect[1][0] = 2, f.feature.rects.rect[1][1] = 2;
  f.feature.rects.rect[1][2] = 4, f.feature.rects.rect[1][3] = 4;
  f.map.offset = 0;
  f.map.scale = 1;
  st.features.push_back(f);
  m.stages.push_back(st);
  return WriteFaceTable(m);
}

FaceSampleSet::FaceSampleSet(int scaleCount) : scaleCount_(scaleCount) {
  facemodel::ScaleSigmas(scaleCount, sigma_);
}

// An atlas's images are created from its arena, so destroying the arena is their only release.
FaceSampleSet::~FaceSampleSet() {
  for (FaceAtlas &a : atlases_) fpaf_afDestroyMemManager(&a.arena);
}

int FaceSampleSet::Side(int k) const { return (int)facemodel::WindowSide(kFaceWindow, sigma_[k]); }

// Copies side * side bytes, so the caller may reuse its buffer. k must lie in 0..scaleCount - 1,
// as it indexes sigma_ unchecked.
void FaceSampleSet::Add(int k, int label, const uint8_t *pixels) {
  const int side = Side(k);
  pending_.push_back({k, label, added_++, std::vector<uint8_t>(pixels, pixels + side * side)});
}

bool FaceSampleSet::Finish() {
  const std::vector<uint8_t> probeTable = FaceProbeTable();
  for (int k = 0; k < scaleCount_; ++k) {
    std::vector<const Pending *> tiles;
    for (const Pending &p : pending_)
      if (p.k == k) tiles.push_back(&p);
    const int side = Side(k);
    for (size_t first = 0; first < tiles.size(); first += kAtlasTiles) {
      const int n = (int)std::min<size_t>(kAtlasTiles, tiles.size() - first);
      // The row count rounds up: 33 tiles give (33 + 31) / 32 = 2 rows.
      const int w = kAtlasColumns * side, h = ((n + kAtlasColumns - 1) / kAtlasColumns) * side;
      FaceAtlas a;
      a.scale = k;
      const MDWord bytes = fpaf_afImageArenaBytes(w, h, AF_DEPTH_8U, 1) +
                           2 * fpaf_afIntegralImageArenaBytes(w + 1, h + 1, AF_DEPTH_32S) + 4096;
      a.arena = fpaf_afCreateMemManager((MLong)bytes, MNull);
      if (a.arena) {
        a.image = fpaf_afCreateImage(w, h, AF_DEPTH_8U, 1, a.arena);
        a.sum = fpaf_afCreateIntegralImage(w + 1, h + 1, AF_DEPTH_32S, a.arena);
        a.sqSum = fpaf_afCreateIntegralImage(w + 1, h + 1, AF_DEPTH_32S, a.arena);
      }
      FaceCascade *probe =
          fpaf_LoadLUTHidCascade(MNull, probeTable.data(), (MDWord)probeTable.size(), scaleCount_);
      const bool ok = a.image && a.sum && a.sqSum && probe;
      // Stored before the check so that the destructor also releases the arena of an atlas that
      // failed.
      atlases_.push_back(a);
      if (!ok) {
        fpaf_ReleaseLUTHidCascade(&probe, MNull);
        return false;
      }
      // The last row may be partly empty (33 tiles leave 31 free places), and those pixels are
      // integrated too.
      for (int y = 0; y < h; ++y) memset(a.image->data + (size_t)y * a.image->rowBytes, 0, (size_t)w);
      for (int i = 0; i < n; ++i) {
        const int cx = (i % kAtlasColumns) * side, cy = (i / kAtlasColumns) * side;
        for (int y = 0; y < side; ++y)
          memcpy(a.image->data + (size_t)(cy + y) * a.image->rowBytes + cx,
                 tiles[first + i]->pixels.data() + (size_t)y * side, (size_t)side);
      }
      fpaf_afIntegral(a.image, a.sum, a.sqSum);
      fpaf_afInitialCascade(probe, a.sum, a.sqSum);
      afSetImagesForHaarClassifierCascade(probe, 0, sigma_[k]);
      std::vector<WindowRecord> records(n);
      for (int i = 0; i < n; ++i) {
        const int cx = (i % kAtlasColumns) * side, cy = (i / kAtlasColumns) * side;
        // Tile 33 of side 20 starts at pixel (20, 20), hence cell 20 + 20 * stride. The stride
        // counts 32-bit cells, not bytes.
        records[i].position = cx + cy * a.SumStride();
        records[i].invDeviation = 0;
      }
      ComputeInvVar(probe, k, records.data(), n);
      fpaf_ReleaseLUTHidCascade(&probe, MNull);
      for (int i = 0; i < n; ++i) {
        FaceSample s;
        // Label 0 counts as negative.
        s.label = (int8_t)(tiles[first + i]->label > 0 ? 1 : -1);
        s.scale = (uint8_t)k;
        s.atlas = (uint16_t)(atlases_.size() - 1);
        s.position = records[i].position;
        s.invDev = records[i].invDeviation;
        s.added = tiles[first + i]->added;
        samples_.push_back(s);
      }
    }
  }
  pending_.clear();
  return true;
}

// Compacts in place and keeps the order: {1, 0, 1} moves sample 2 to slot 1 and leaves two. `keep`
// needs an entry for each sample.
void FaceSampleSet::Keep(const std::vector<uint8_t> &keep) {
  size_t k = 0;
  for (size_t i = 0; i < samples_.size(); ++i)
    if (keep[i]) samples_[k++] = samples_[i];
  samples_.resize(k);
}

}  // namespace trainer
