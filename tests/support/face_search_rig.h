/*
 * face_search_rig.h - a face engine set up the way initialisation leaves it
 * for a detection image of detW x detH pixels searched one to one (input
 * image = detection image, every zoom 1.0): the work images in an arena,
 * the built-in cascade with its tables on the integral images, a track
 * block, the candidate buffer and a frame storage.
 */
#ifndef TESTS_SUPPORT_FACE_SEARCH_RIG_H
#define TESTS_SUPPORT_FACE_SEARCH_RIG_H

#include <vector>

#include "face/core/af_memory.h"
#include "face/core/af_storage.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/model/face_cascade.h"

namespace facesearch_test {

/* Scales of the cascade for a detection image, as initialisation counts
 * them (at least 10). */
MLong ScaleCountFor(MLong detW, MLong detH);

class SearchRig {
 public:
  SearchRig(MLong detW, MLong detH, MLong maxFaces = 4, MLong faceScale = 12);
  ~SearchRig();
  SearchRig(const SearchRig &) = delete;
  SearchRig &operator=(const SearchRig &) = delete;

  bool ok() const { return ok_; }
  MLong W() const { return ctx.grayImage->width; }
  MLong H() const { return ctx.grayImage->height; }

  /* Copies a W x H grey picture into grayImage (row-major, W bytes a row). */
  void SetGrey(const std::vector<MByte> &grey);
  /* Integral images and both edge maps from grayImage, the search mask set
   * to `mask` everywhere; a full-detection frame. */
  void Prepare(MByte mask = 1);
  /* Sets one search-mask cell. */
  void SetMask(MLong col, MLong row, MByte v);
  MByte Mask(MLong col, MLong row) const;

  /* Appends a live track (image pixels, inclusive). */
  MLong AddTrack(MRECT rect, MLong hitCount = 2, MLong confirmed = 1);
  /* Drops every track. */
  void ClearTracks();
  MRECT Track(MLong i) const { return tracks->faceRect[i]; }

  MHandle mem = MNull;
  FaceEngineContext ctx{};
  FaceTrackState *tracks = MNull;
  FaceCascade *cascade = MNull;
  afMemStorage *storage = MNull;
  FaceResult result{};

 private:
  bool ok_ = false;
  afMemManager *arena_ = MNull;
  std::vector<WindowRecord> buffer_;
  std::vector<MLong> rects_;
};

}  // namespace facesearch_test

#endif /* TESTS_SUPPORT_FACE_SEARCH_RIG_H */
