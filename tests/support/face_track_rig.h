/*
 * face_track_rig.h - a small face-engine setting for the colour tracker and
 * the smoothing filter: detection-size luma, half-size chroma and weight
 * images for the searched region and the whole frame, an engine context
 * with zoom 1.0, and a track block whose arrays live in the rig.
 */
#ifndef TESTS_SUPPORT_FACE_TRACK_RIG_H
#define TESTS_SUPPORT_FACE_TRACK_RIG_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "face/core/face_context.h"
#include "face/core/face_track.h"

namespace facetrack_test {

/* An 8-bit single-channel image with its own pixels. */
struct Plane {
  afImage header{};
  std::vector<MByte> pixels;

  void Make(MLong width, MLong height, MByte fill = 0);
  MByte &At(MLong x, MLong y) { return pixels[(size_t)y * header.rowBytes + x]; }
  MByte At(MLong x, MLong y) const { return pixels[(size_t)y * header.rowBytes + x]; }
};

/* Colour of a pixel in the painting helpers. */
struct Yuv {
  MByte y, u, v;
};

/* One image set: luma at detection size, chroma at half size. */
struct ImageSet {
  Plane y, u, v;

  void Make(MLong width, MLong height);
  /* Paints every pixel; the chroma of a 2x2 block is taken from its
   * top-left pixel. */
  void Paint(const std::function<Yuv(MLong x, MLong y)> &colour);
  /* Paints the inclusive rectangle with one colour (even edges keep whole
   * chroma blocks). */
  void Fill(MLong l, MLong t, MLong r, MLong b, Yuv c);
};

class Rig {
 public:
  Rig(MLong detW, MLong detH, MLong maxFaces);
  Rig(const Rig &) = delete;
  Rig &operator=(const Rig &) = delete;

  /* Appends a live track with the given raw rectangle (image pixels). */
  MLong AddTrack(MRECT rect, MLong hitCount, MLong confirmed);
  /* Confirms track i and runs the colour-model upkeep on the current
   * images (which creates its model when it has none). */
  void BuildModel(MLong i);

  MLong *Weights(MLong slot) { return FaceTrackSlotWeights(&tracks, slot); }
  MLong *FaceHist(MLong slot) { return FaceTrackSlotHistogram(&tracks, slot); }

  FaceEngineContext ctx{};
  FaceTrackState tracks{};
  ImageSet region;  /* grayImage, regionU, regionV */
  ImageSet frame;   /* frameY, frameU, frameV */
  Plane backProjection;
  std::vector<MLong> resultRects;
  FaceResult result{};

 private:
  std::vector<MLong> words_;
  std::vector<MRECT> rects_;
  std::vector<FaceTrackHistory> history_;
};

}  // namespace facetrack_test

#endif /* TESTS_SUPPORT_FACE_TRACK_RIG_H */
