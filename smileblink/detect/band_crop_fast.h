/*
 * band_crop_fast.h - the vector forms of the band crop (SSE2, NEON) for the
 * layouts a camera delivers most (a luma plane, 24-bit RGB), and the plain
 * crop they equal byte for byte.
 */
#ifndef SMILEBLINK_DETECT_BAND_CROP_FAST_H
#define SMILEBLINK_DETECT_BAND_CROP_FAST_H

#include "face/core/af_image.h"
#include "qmsmileblink.h"

namespace qsb {

/* The pixel bytes an upright SIMD crop reads. */
enum CropSamples {
  kCropLuma,   /* one byte per pixel */
  kCropBgr24,  /* B, G, R */
  kCropRgb24   /* R, G, B */
};

struct CropBand {
  const MByte *plane;
  MLong pitch;
  MLong x, y, w, h;
};

/* The upright crop (orientation 1) on SSE2, the same bytes as the plain
 * loop nest. Returns false, writing nothing, where it does not apply: a
 * work image wider than 128 or empty, or a sample whose next column or row
 * passes the band's far edge (the plain form handles those). */
bool CropUprightSse2(CropSamples samples, const CropBand &band, afImage *dst, bool mirror);

/* The quarter-turned crops (orientations 2 and 3) on SSE2, the same bytes
 * as the plain loop nest. Returns false, writing nothing, for a work image
 * wider than 128 or empty, or another orientation. */
bool CropTurnedSse2(CropSamples samples, const CropBand &band, afImage *dst, bool mirror,
                    MLong orientation);

/* The same on NEON. */
bool CropUprightNeon(CropSamples samples, const CropBand &band, afImage *dst, bool mirror);
bool CropTurnedNeon(CropSamples samples, const CropBand &band, afImage *dst, bool mirror,
                    MLong orientation);

/* The vector crop of this processor (qm::CpuFeature bits) for the
 * orientation; false, writing nothing, where it has none or does not
 * apply. */
bool CropSimd(MDWord cpuFeatures, CropSamples samples, const CropBand &band, afImage *dst,
              bool mirror, MLong orientation);

/* afCvtSizeColor without the SIMD forms: what they are checked against. */
MLong afCvtSizeColorPlain(afImage *dst, MLong x, MLong y, MLong w, MLong h,
                          const DetectorFrame *frame, MLong mirror, MLong orientation);

}  // namespace qsb

#endif
