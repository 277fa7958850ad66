/*
 * trained_cascades.cpp - finds the embedded trained cascades
 * (smileblink/data/<name>.bin, embedded by the build).
 */
#include "smileblink/model/trained_cascades.h"

// QSB_MODEL(cascEye) declares the array qm_embedded_cascEye and its byte count
// qm_embedded_cascEye_size; the semicolons are part of the macro.
#define QSB_MODEL(name)                         \
  extern const unsigned char qm_embedded_##name[]; \
  extern const unsigned int qm_embedded_##name##_size;

QSB_MODEL(cascEye)
QSB_MODEL(cascSmile26)
QSB_MODEL(cascSmile27)
QSB_MODEL(cascSmile28)
QSB_MODEL(cascSmile30)
QSB_MODEL(cascKidSmileOnly32)

namespace qsb {

namespace {

CascadeBlob Blob(const unsigned char *data, unsigned int size) {
  // An embedded array's address is never null, even for an absent model, so the zero size is
  // turned into the null data that callers test.
  if (size == 0) return CascadeBlob{MNull, 0};
  return CascadeBlob{data, (MDWord)size};
}

}  // namespace

// The blob points straight into the embedded array without a copy, so callers must not free it.
CascadeBlob TrainedCascade(TrainedCascadeId id) {
  switch (id) {
    case kCascEye: return Blob(qm_embedded_cascEye, qm_embedded_cascEye_size);
    case kCascSmile26: return Blob(qm_embedded_cascSmile26, qm_embedded_cascSmile26_size);
    case kCascSmile27: return Blob(qm_embedded_cascSmile27, qm_embedded_cascSmile27_size);
    case kCascSmile28: return Blob(qm_embedded_cascSmile28, qm_embedded_cascSmile28_size);
    case kCascSmile30: return Blob(qm_embedded_cascSmile30, qm_embedded_cascSmile30_size);
    case kCascKidSmileOnly32:
      return Blob(qm_embedded_cascKidSmileOnly32, qm_embedded_cascKidSmileOnly32_size);
  }
  // Reached only by an id outside the enum, which looks the same as an absent model.
  return CascadeBlob{MNull, 0};
}

}  // namespace qsb
