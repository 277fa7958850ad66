/*
 * trained_cascades.h - the trained cascade blobs the public engine inits
 * load: the files smileblink/data/<name>.bin, embedded into the library
 * (see that folder's README). A lookup that gives no blob makes the
 * public inits refuse to build an engine rather than run an untrained one.
 */
#ifndef SMILEBLINK_MODEL_TRAINED_CASCADES_H
#define SMILEBLINK_MODEL_TRAINED_CASCADES_H

#include "qmcomdef.h"

namespace qsb {

enum TrainedCascadeId {
  kCascEye,
  kCascSmile26,
  kCascSmile27,
  kCascSmile28,
  kCascSmile30,
  kCascKidSmileOnly32,
};

struct CascadeBlob {
  const MByte *data; /* null when the build carries no such model */
  MDWord length;
};

CascadeBlob TrainedCascade(TrainedCascadeId id);

}  // namespace qsb

#endif
