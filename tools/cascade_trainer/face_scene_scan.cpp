/*
 * face_scene_scan.cpp - the scans' upright walk over one grey image.
 */
#include "tools/cascade_trainer/face_scene_scan.h"

#include <cstdlib>
#include <cstring>

#include "face/core/af_integral.h"
#include "face/model/cascade_geometry.h"
#include "face/model/window_prefilter.h"
#include "tools/cascade_trainer/face_samples.h"
#include "tools/cascade_trainer/face_features.h"
#include "tools/cascade_trainer/tool_files.h"

namespace trainer {

// Loads and reorients grey images, and slides windows over one image through the library's
// pre-filters and cascade. A SceneScanner loads its cascade once; Set then replaces the image,
// builds its integral images and edge sums, and binds the cascade to them. Scan needs a successful
// Set and can then run for several scales and passes. It changes the scale of the shared cascade,
// so two scans must not run on one scanner at the same time.
bool ReadPgm(const std::string &path, GreyImage *out) {
  Picture p;
  if (!ReadPnm(path, &p) || p.channels != 1) return false;
  out->width = p.width, out->height = p.height;
  out->px = std::move(p.px);
  return true;
}

GreyImage Mirrored(const GreyImage &g) {
  GreyImage m = g;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      m.px[(size_t)y * g.width + x] = g.px[(size_t)y * g.width + (g.width - 1 - x)];
  return m;
}

// Row y of the result is source column y read from the bottom up. For a source 3 wide and 2 high,
// the first result pixel is px[(2 - 1 - 0) * 3 + 0] = px[3].
GreyImage Turned(const GreyImage &g) {
  GreyImage t;
  t.width = g.height, t.height = g.width;
  t.px.resize(g.px.size());
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x)
      t.px[(size_t)y * t.width + x] = g.px[(size_t)(g.height - 1 - x) * g.width + y];
  return t;
}

// With an empty table the probe table stands in, because deviations still need a loaded cascade;
// stages_ then keeps Scan from running the classifier.
SceneScanner::SceneScanner(const std::vector<uint8_t> &table, int scaleCount)
    : table_(table.empty() ? FaceProbeTable() : table), stages_(!table.empty()),
      scaleCount_(scaleCount) {
  facemodel::ScaleSigmas(scaleCount, sigma_);
  cascade_ = fpaf_LoadLUTHidCascade(MNull, table_.data(), (MDWord)table_.size(), scaleCount);
}

SceneScanner::~SceneScanner() {
  Release();
  fpaf_ReleaseLUTHidCascade(&cascade_, MNull);
}

// Frees only what belongs to the current image; the cascade stays loaded for the next Set. With
// ctx_ null, Scan returns at once.
void SceneScanner::Release() {
  fpaf_afDestroyMemManager(&arena_);
  free(ctx_);
  ctx_ = nullptr;
}

int SceneScanner::WindowSideAt(int k) const {
  return (int)facemodel::WindowSide(kFaceWindow, sigma_[k]);
}

bool SceneScanner::Set(const GreyImage &g) {
  Release();
  if (!cascade_ || g.width < 24 || g.height < 24) return false;
  const int W = g.width, H = g.height;
  // The edge map has about one cell per 2 columns and 3 rows: 320 x 240 pixels give 160 x 80.
  const int mapW = (W - 4) / 2 + 2, mapH = (H - 6) / 3 + 2;
  const MDWord bytes = fpaf_afImageArenaBytes(W, H, AF_DEPTH_8U, 1) +
                       2 * fpaf_afIntegralImageArenaBytes(W + 1, H + 1, AF_DEPTH_32S) +
                       fpaf_afImageArenaBytes(mapW, mapH, AF_DEPTH_8U, 1) +
                       fpaf_afIntegralImageArenaBytes(mapW + 1, mapH + 1, AF_DEPTH_32S) + 8192;
  arena_ = fpaf_afCreateMemManager((MLong)bytes, MNull);
  // Zeroed memory, so context fields that are not set below are null or 0.
  ctx_ = (FaceEngineContext *)calloc(1, sizeof(FaceEngineContext));
  if (!arena_ || !ctx_) return false;
  ctx_->grayImage = fpaf_afCreateImage(W, H, AF_DEPTH_8U, 1, arena_);
  ctx_->sumImage = fpaf_afCreateIntegralImage(W + 1, H + 1, AF_DEPTH_32S, arena_);
  ctx_->sqSumImage = fpaf_afCreateIntegralImage(W + 1, H + 1, AF_DEPTH_32S, arena_);
  ctx_->edgeMapUpright = fpaf_afCreateImage(mapW, mapH, AF_DEPTH_8U, 1, arena_);
  ctx_->edgeSumUpright = fpaf_afCreateIntegralImage(mapW + 1, mapH + 1, AF_DEPTH_32S, arena_);
  if (!ctx_->grayImage || !ctx_->sumImage || !ctx_->sqSumImage || !ctx_->edgeMapUpright ||
      !ctx_->edgeSumUpright)
    return false;
  for (int y = 0; y < H; ++y)
    memcpy(ctx_->grayImage->data + (size_t)y * ctx_->grayImage->rowBytes, &g.px[(size_t)y * W], W);
  // The pixels must be copied before this, and the sums finished before the cascade is bound to
  // them.
  fpaf_afIntegral(ctx_->grayImage, ctx_->sumImage, ctx_->sqSumImage);
  fpaf_GetHaarEdgeSumMap(ctx_, 1);
  fpaf_afInitialCascade(cascade_, ctx_->sumImage, ctx_->sqSumImage);
  return true;
}

// Appends to `hits` and adds to `counts` without clearing either, so calls can accumulate.
void SceneScanner::Scan(int k, int pass, std::vector<WindowHit> *hits, ScanCounts *counts) {
  if (!ctx_ || !ctx_->sumImage || k < 0 || k >= scaleCount_) return;
  const double sigma = sigma_[k];
  // Steps are in 1/1024 pixel. Up to sigma 2 they are 2 rows and 3 columns; sigma 3 gives 3072 (3
  // rows) and 4608 (4.5 columns).
  const MLong step = sigma > 2.0 ? (MLong)(sigma * 1024.0) : 2048, stepX = (3 * step) >> 1;
  const int win = WindowSideAt(k);
  const int W = ctx_->grayImage->width, H = ctx_->grayImage->height;
  // Keeps a 2-pixel margin at the right and bottom. An image smaller than the window gives a
  // negative end, so no position is visited.
  const MLong xEnd = (MLong)(W - win - 2) * 1024, yEnd = (MLong)(H - win - 2) * 1024;
  // Pass 4 starts at column 4 % 3 = 1 and row (4 / 3) % 2 = 1.
  const MLong x0 = (MLong)(pass % 3) * 1024, y0 = (MLong)((pass / 3) % 2) * 1024;
  // A sixteenth of the window's area: side 20 gives 400 >> 4 = 25.
  const MLong threshold = (MLong)(((MInt64)win * win) >> 4);
  MLong *points[SIXSEG_POINTS];
  PreCalculateSigFilter(points, win, ctx_->sumImage);
  afSetImagesForHaarClassifierCascade(cascade_, 0, sigma);
  const int stride = ctx_->sumImage->rowBytes / 4;
  std::vector<WindowRecord> records;
  std::vector<WindowHit> where;
  for (MLong Y = y0; Y < yEnd; Y += step) {
    const int y = (int)((Y + 512) >> 10);
    for (MLong X = x0; X < xEnd; X += stepX) {
      // Rounds to the nearest pixel, halves up: 4608 becomes 5120 >> 10 = 5.
      const int x = (int)((X + 512) >> 10);
      ++counts->positions;
      const MLong p = y * stride + x;
      if (!afSixSeg1_feature(points, p)) continue;
      ++counts->sixSegment;
      if (!afHaarEdge(ctx_->edgeSumUpright, x, y, win, threshold, 1)) continue;
      ++counts->edge;
      // Both lists grow together, so index i names the same window in each after the batch call.
      records.push_back({p, 0});
      where.push_back({x, y});
    }
  }
  ComputeInvVar(cascade_, k, records.data(), (MLong)records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // Flat windows are dropped even when there are no stages, and are not counted as accepted.
    if (records[i].invDeviation == 0) continue;
    MLong confidence = 0;
    if (stages_ && runClassifier(cascade_, &records[i], k, &confidence) != 1) continue;
    ++counts->accepted;
    hits->push_back(where[i]);
  }
}

}  // namespace trainer
