/*
 * face_bands.h - where the engines cut a widened face box: the smile
 * engine's mouth band and the blink engine's two eye bands, by the face's
 * orientation.
 */
#ifndef SMILEBLINK_ENGINE_FACE_BANDS_H
#define SMILEBLINK_ENGINE_FACE_BANDS_H

#include "smileblink/detect/detector_records.h"

namespace qsb {

/* The engines widen a face box by these fractions (1/divisor) on every
 * side before cutting the mouth band and the eye bands. */
constexpr MLong kSmileWiden = 40;
constexpr MLong kBlinkWiden = 28;

/* The mouth band of a widened box (l, t, r, b); it reaches a tenth of the
 * face beyond the box on the side away from the face's top when that
 * stays inside the frame. */
BandGeometry MouthBand(const MLong box[4], MLong orientation, MLong frameWidth,
                       MLong frameHeight);
/* Eye band A (second = false) or B of a widened box. */
BandGeometry EyeBand(const MLong box[4], MLong orientation, bool second);

/* The blink result of an eye found at `eye` (frame coordinates) on band A
 * or B of `face` (the list's rectangle): the eye's side facing the other
 * eye becomes the mirror image of its outer side across the face's centre
 * line. */
MVoid EyeResultRect(const MLong eye[4], const MLong face[4], MLong orientation, bool onB,
                    MLong out[4]);

}  // namespace qsb

#endif
