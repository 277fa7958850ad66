/*
 * face_boost.h - Real AdaBoost of face model stages: 48-bin look-up
 * features whose bins and scores are the library's integer ones, so a
 * trained stage's sum on a window is exactly the library's.
 *
 * As for the blobs (blob_boost.h): each round picks, from a seeded pool
 * of valid candidates, the feature whose bins split the weighted samples
 * best; its bin scores are half log-odds quantised to integers bounded so
 * no stage sum leaves 32 bits; the threshold comes from the validation
 * split. Threads split the pool; reductions run in a fixed order, so a
 * seed gives the same stage at any thread count.
 */
#ifndef TOOLS_CASCADE_TRAINER_FACE_BOOST_H
#define TOOLS_CASCADE_TRAINER_FACE_BOOST_H

#include "tools/cascade_trainer/blob_boost.h"
#include "tools/cascade_trainer/face_samples.h"
#include "tools/cascade_trainer/face_table.h"

namespace trainer {

/* The trainer's stage sum on a sample (64-bit, to show it never needs
 * more than 32). */
int64_t FaceStageSum(const FaceTrainedStage &stage, const FaceSampleSet &set, const FaceSample &s);
/* True when every stage passes the sample (flat windows run too, as in
 * the library). */
bool FaceCascadeAccepts(const FaceModel &m, const FaceSampleSet &set, const FaceSample &s);

/* Trains one stage of `featureCount` features, `type2` of type 2, on the
 * training samples; the threshold lets `o.stageHitRate` of the validation
 * faces pass. */
FaceTrainedStage TrainFaceStage(const FaceSampleSet &train, const FaceSampleSet &validation,
                                int featureCount, int type2, int stageIndex, const BoostOptions &o);

}  // namespace trainer

#endif
