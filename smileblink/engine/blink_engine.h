/*
 * blink_engine.h - the blink engine's handle and the init that takes the
 * eye cascade's blob.
 */
#ifndef SMILEBLINK_ENGINE_BLINK_ENGINE_H
#define SMILEBLINK_ENGINE_BLINK_ENGINE_H

#include "face/core/af_image.h"
#include "face/core/af_storage.h"
#include "qmcomdef.h"
#include "smileblink/cascade/scaled_cascade.h"

constexpr MLong kBlinkScales = 6;
constexpr MLong kBlinkWorkHeight = 65;
constexpr MLong kEyePositions = 500; /* window origins kept for a second look */

struct BlinkEngine {
  qsb::ScaledHaarCascade *eyeCascade;
  MLong *resultRects;
  MLong *resultFlags;
  afImage *workImage;
  afImage *sumImage;
  afImage *sqSumImage;
  afMemStorage *storage;
  MLong *positions; /* kEyePositions x (x, y) */
  MHandle mem;      /* the init's memory handle; every call must bring it */
};

namespace qsb {

/* 2 for a null out, 4 when the blob is refused or memory runs out
 * (everything allocated is freed again). */
MRESULT InitBlinkEngineFromBlob(MHandle mem, BlinkEngine **out, const MByte *eyeBlob,
                                MDWord eyeLength);

}  // namespace qsb

#endif
