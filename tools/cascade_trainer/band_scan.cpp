/*
 * band_scan.cpp - the library's cascades and scans on stored bands.
 */
#include "tools/cascade_trainer/band_scan.h"

#include <algorithm>
#include <cstring>

#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/core/qaf_image.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/core/qaf_memory.h"
#include "smileblink/core/qaf_storage.h"
#include "smileblink/engine/eye_search.h"
#include "smileblink/engine/smile_scan.h"
#include "tools/cascade_trainer/blob_samples.h"

namespace trainer {

namespace {

// Source rows are packed at the image's width while the work image's rows lie rowBytes apart,
// hence the copy row by row. pixels must hold width * height bytes.
void CopyBand(afImage *work, const uint8_t *pixels) {
  for (MLong y = 0; y < work->height; ++y)
    memcpy(work->data + (size_t)y * work->rowBytes, pixels + (size_t)y * work->width,
           (size_t)work->width);
}

}  // namespace

// The sum images are one column and one row larger than the band, as integral images need. Each
// early return leaves cascade_ null, which is what ok() reports, and the destructor still releases
// whatever was created.
BandEvaluator::BandEvaluator(const std::vector<uint8_t> &blob, int slots, int bandHeight) {
  work_ = qsb::qafCreateImage(72, bandHeight, AF_DEPTH_8U, 1, nullptr);
  sum_ = qsb::qafCreateImage(73, bandHeight + 1, AF_DEPTH_32S, 1, nullptr);
  sqSum_ = qsb::qafCreateImage(73, bandHeight + 1, AF_DEPTH_32S, 1, nullptr);
  if (!work_ || !sum_ || !sqSum_) return;
  cascade_ = qsb::afLoadHidScaledHaarCascade(blob.data(), (MDWord)blob.size(), slots, nullptr);
  if (!cascade_) return;
  qsb::afInitialOneTimeForSetImages(cascade_, sum_, sqSum_, 1.15f, slots, qsb::kFirstScaleEntry);
  qsb::afInitialSetImagesFix(cascade_, sum_, sqSum_, qsb::factorTable115, slots,
                             qsb::kFirstScaleEntry);
}

BandEvaluator::~BandEvaluator() {
  MVoid *p = cascade_;
  if (p) qsb::qafFree(&p, nullptr);
  qsb::qafReleaseImage(&work_, nullptr);
  qsb::qafReleaseImage(&sum_, nullptr);
  qsb::qafReleaseImage(&sqSum_, nullptr);
}

// Needs ok() and comes before Accepts or StageSums. The sums are rewritten in the same images, so
// the slot chosen by Select is kept from band to band.
void BandEvaluator::SetBand(const uint8_t *pixels) {
  CopyBand(work_, pixels);
  qsb::qafIntegral(work_, sum_, sqSum_);
}

// Sets the cascade up for a slot only when it changes, so going through windows grouped by slot
// saves work. selected_ starts at -1, which makes the first call do the setup.
void BandEvaluator::Select(int slot) {
  if (slot == selected_) return;
  selected_ = slot;
  qsb::afOneTimeForSetImages(cascade_, slot);
  qsb::afSetImagesForHaarClassifierCascade(cascade_, slot);
}

bool BandEvaluator::Accepts(const GridWindow &w) {
  Select(w.slot);
  MInt64 margin = 0;
  return qsb::afRunHaarClassifierCascade(cascade_, w.x, w.y, &margin) == -1;
}

// On a flat window it returns before touching sums; on a rejection by an early stage sums is left
// empty. On success it holds stageCount - first entries, and those later stages are summed without
// being tested against their thresholds.
bool BandEvaluator::StageSums(const GridWindow &w, int first, std::vector<int32_t> *sums) {
  Select(w.slot);
  // Linear index into the sum image: with a width of 73, the window at x 10, y 2 is at 10 + 2 * 73
  // = 156.
  const MLong position = (MLong)w.x + (MLong)w.y * cascade_->sumHeader.width;
  MLong invDev = 0;
  if (!qsb::afRunPositionTb(cascade_, position, &invDev)) return false;
  sums->clear();
  for (MLong k = 0; k < cascade_->stageCount; ++k) {
    const MLong score = qsb::afStageScoreAt(cascade_, k, position, invDev);
    // A score equal to the threshold is a rejection, the same rule as in CascadeAccepts.
    if (k < first && score <= cascade_->stages[k].threshold) return false;
    if (k >= first) sums->push_back((int32_t)score);
  }
  return true;
}

BandSmileJudge::BandSmileJudge(const std::vector<uint8_t> &smile, const std::vector<uint8_t> &kids,
                               int level, bool kidsOn) {
  if (qsb::InitSmileEngineFromBlobs(nullptr, &engine_, level, smile.data(), (MDWord)smile.size(),
                                    kids.data(), (MDWord)kids.size()) != 0)
    engine_ = nullptr;
  // Kept in the engine's parameters, where Smiles reads it to decide on a second scan.
  if (engine_) engine_->params->kidsPriority = kidsOn ? 1 : 0;
}

BandSmileJudge::~BandSmileJudge() {
  if (engine_) QSSD_UninitSmileEngine(nullptr, &engine_);
}

bool BandSmileJudge::Smiles(const uint8_t *band) {
  SmileEngine *e = engine_;
  CopyBand(e->workImage, band);
  qsb::qafClearMemStorage(e->storage, nullptr);
  // Both modes are reset for each band, since an earlier call may have left kidMode at 1.
  e->params->previewMode = 0;
  e->params->kidMode = 0;
  afSeq *out = qsb::SmileStillScan(e->workImage, e->smileCascade, e->storage, nullptr, e->params,
                                   nullptr, nullptr);
  // The kids cascade is tried only when the first scan ran and found nothing; a null result is not
  // retried and counts as no smile.
  if (out && out->total == 0 && e->params->kidsPriority) {
    e->params->kidMode = 1;
    out = qsb::SmileStillScan(e->workImage, e->kidsCascade, e->storage, nullptr, e->params,
                              nullptr, nullptr);
  }
  return out && out->total > 0;
}

BandEyeJudge::BandEyeJudge(const std::vector<uint8_t> &eye) {
  if (qsb::InitBlinkEngineFromBlob(nullptr, &engine_, eye.data(), (MDWord)eye.size()) != 0)
    engine_ = nullptr;
}

BandEyeJudge::~BandEyeJudge() {
  if (engine_) QSBD_UninitBlinkEngine(nullptr, &engine_);
}

bool BandEyeJudge::FindsEye(const uint8_t *band) {
  BlinkEngine *e = engine_;
  CopyBand(e->workImage, band);
  qsb::qafClearMemStorage(e->storage, nullptr);
  afSeq *out = qsb::EyeSearch(e->workImage, e->sumImage, e->sqSumImage, e->eyeCascade, e->storage,
                              e->positions, nullptr, nullptr, nullptr);
  return out && out->total > 0;
}

// Coordinates past the band are clamped to its last row or column. A tile 20 wide at x 60 takes
// columns 60 to 71 and then repeats column 71 for its last 8.
std::vector<uint8_t> WindowTile(const BandRecord &band, int bandHeight, const GridWindow &w,
                                int windowWidth, int windowHeight) {
  const TileSize t = SlotTile(windowWidth, windowHeight, w.slot);
  std::vector<uint8_t> px((size_t)t.width * t.height);
  for (int y = 0; y < t.height; ++y) {
    const int sy = std::min(w.y + y, bandHeight - 1);
    for (int x = 0; x < t.width; ++x) {
      const int sx = std::min(w.x + x, 71);
      px[(size_t)y * t.width + x] = band.pixels[(size_t)sy * 72 + sx];
    }
  }
  return px;
}

}  // namespace trainer
