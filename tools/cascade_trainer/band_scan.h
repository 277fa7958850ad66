/*
 * band_scan.h - trained cascades run by the library on stored bands:
 * window by window (the trainer's mining and filtering of samples), and
 * as the engines decide a face (the still smile scan with a level's
 * stages and group size, the eye search).
 */
#ifndef TOOLS_CASCADE_TRAINER_BAND_SCAN_H
#define TOOLS_CASCADE_TRAINER_BAND_SCAN_H

#include <cstdint>
#include <vector>

#include "face/core/af_image.h"
#include "smileblink/cascade/scaled_cascade.h"
#include "smileblink/engine/blink_engine.h"
#include "smileblink/engine/smile_engine.h"
#include "tools/cascade_trainer/blob_bands.h"

namespace trainer {

/* A blob loaded for `slots` slots on the sums of one band (one per
 * thread). */
class BandEvaluator {
 public:
  BandEvaluator(const std::vector<uint8_t> &blob, int slots, int bandHeight);
  ~BandEvaluator();
  BandEvaluator(const BandEvaluator &) = delete;
  BandEvaluator &operator=(const BandEvaluator &) = delete;
  bool ok() const { return cascade_ != nullptr; }
  void SetBand(const uint8_t *pixels);
  /* True when the window passes every stage (not flat). */
  bool Accepts(const GridWindow &w);
  /* The sums of stages first.. of the window, when it passes the stages
   * before `first` (false: rejected there, or flat). */
  bool StageSums(const GridWindow &w, int first, std::vector<int32_t> *sums);

 private:
  void Select(int slot);
  afImage *work_ = nullptr, *sum_ = nullptr, *sqSum_ = nullptr;
  qsb::ScaledHaarCascade *cascade_ = nullptr;
  int selected_ = -1;
};

/* A smile engine of given blobs at a level (kids priority as asked)
 * deciding 72 x 57 bands with the still scan. */
class BandSmileJudge {
 public:
  BandSmileJudge(const std::vector<uint8_t> &smile, const std::vector<uint8_t> &kids, int level,
                 bool kidsOn);
  ~BandSmileJudge();
  BandSmileJudge(const BandSmileJudge &) = delete;
  BandSmileJudge &operator=(const BandSmileJudge &) = delete;
  bool ok() const { return engine_ != nullptr; }
  bool Smiles(const uint8_t *band);

 private:
  SmileEngine *engine_ = nullptr;
};

/* A blink engine's eye search on 72 x 65 bands. */
class BandEyeJudge {
 public:
  explicit BandEyeJudge(const std::vector<uint8_t> &eye);
  ~BandEyeJudge();
  BandEyeJudge(const BandEyeJudge &) = delete;
  BandEyeJudge &operator=(const BandEyeJudge &) = delete;
  bool ok() const { return engine_ != nullptr; }
  bool FindsEye(const uint8_t *band);

 private:
  BlinkEngine *engine_ = nullptr;
};

/* The window's pixels as a training tile of its slot (edges repeated
 * where the tile reaches past the band). */
std::vector<uint8_t> WindowTile(const BandRecord &band, int bandHeight, const GridWindow &w,
                                int windowWidth, int windowHeight);

}  // namespace trainer

#endif
