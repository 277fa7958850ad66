// prep_stage_context.h - a face engine context with just what the search
// stages read and write: the frame header, the grey, chroma and mask planes
// (each with its own buffer, filled with a marker so tests can tell which
// planes a stage rewrote), the detection geometry and a small track list.
#ifndef QM_TESTS_SUPPORT_PREP_STAGE_CONTEXT_H
#define QM_TESTS_SUPPORT_PREP_STAGE_CONTEXT_H

#include <stdint.h>

#include <vector>

#include "face/core/face_context.h"
#include "face/core/face_track.h"
#include "face/prep/detect_geometry.h"

namespace qmtest {

// An 8-bit plane with the engine's row bytes (width rounded up to 4).
struct PrepPlane {
  std::vector<MByte> pixels;
  afImage header;
  void Make(MLong width, MLong height);
  MByte At(MLong x, MLong y) const { return header.data[y * header.rowBytes + x]; }
  MByte *Row(MLong y) { return header.data + y * header.rowBytes; }
  void Fill(MByte value);
};

class PrepStageContext {
 public:
  // Geometry of an engine made for a width x height frame of `format` at
  // face scale `scale`. The frame itself is attached with SetFrame.
  PrepStageContext(MLong width, MLong height, MLong format, MLong scale, MLong maxFaces = 4);
  // The same with an explicit detection size (the other fields as the
  // geometry gives them, then the zooms given here when non-zero).
  PrepStageContext(MLong width, MLong height, MLong format, MLong detW, MLong detH,
                   MLong zoom, MLong midZoom, MLong fineZoom, MLong maxFaces = 4);
  PrepStageContext(const PrepStageContext &) = delete;
  PrepStageContext &operator=(const PrepStageContext &) = delete;

  // Points inputImage at a frame (pitch = row bytes of the frame).
  void SetFrame(const MByte *data, MLong pitch);
  // Fills grayImage, regionU, regionV and searchMask with the marker.
  void MarkPlanes(MByte marker);
  // Adds a tracked face (inclusive input-pixel rectangle).
  void AddFace(MLong left, MLong top, MLong right, MLong bottom);

  FaceEngineContext ctx;
  FaceTrackState tracks;
  qm_face::DetectGeometry geometry;
  PrepPlane gray, u, v, mask;
  PrepPlane frameY, frameU, frameV;  // the whole frame at zoom (the scheduler's planes)
  MLong width, height, format;

 private:
  void Init(MLong maxFaces);
  afImage input_;
  std::vector<MRECT> rects_;
  std::vector<MLong> state_;
  std::vector<MByte> spans_;
};

}  // namespace qmtest

#endif
