// prep_images.h - small engine images and a tracking block for the tests of
// the preparation family, built without the work arena.
#ifndef QM_TESTS_SUPPORT_PREP_IMAGES_H
#define QM_TESTS_SUPPORT_PREP_IMAGES_H

#include <string.h>

#include <vector>

#include "face/core/af_image.h"
#include "face/core/face_context.h"
#include "face/core/face_track.h"

namespace qmtest {

// Makes `header` an 8-bit, one-channel image of width x height (row bytes a
// multiple of 4) over `pixels`, which it sizes and fills (one row at least).
inline void MakeGreyImage(MLong width, MLong height, MByte fill, afImage *header,
                          std::vector<MByte> *pixels) {
  memset(header, 0, sizeof(*header));
  header->headerTag = AF_IMAGE_TAG;
  header->width = width;
  header->height = height;
  header->depth = AF_DEPTH_8U;
  header->channels = 1;
  header->rowBytes = (width + 3) & ~3;
  pixels->assign((size_t)header->rowBytes * (height > 0 ? height : 1), fill);
  header->data = pixels->data();
}

// An 8-bit, one-channel afImage with its own pixels (row bytes a multiple of 4).
struct TestImage {
  afImage header;
  std::vector<MByte> pixels;
  TestImage(MLong width, MLong height, MByte fill = 0) {
    MakeGreyImage(width, height, fill, &header, &pixels);
  }
  MByte &at(MLong x, MLong y) { return pixels[(size_t)y * header.rowBytes + x]; }
  afImage *get() { return &header; }
};

// A context whose detection images are detW x detH (grey, frame planes) and
// half size (chroma, mask), over an input frame header; whole-frame mode,
// upright, zoom 1:1. Only the fields the preparation reads are set.
struct TestEngine {
  TestImage input, gray, regionU, regionV, mask, frameY, frameU, frameV;
  FaceEngineContext ctx;
  TestEngine(MLong detW, MLong detH)
      : input(0, 0), gray(detW, detH), regionU(detW / 2, detH / 2), regionV(detW / 2, detH / 2),
        mask(detW / 2, detH / 2), frameY(detW, detH), frameU(detW / 2, detH / 2),
        frameV(detW / 2, detH / 2) {
    memset(&ctx, 0, sizeof(ctx));
    ctx.inputImage = input.get();
    ctx.grayImage = gray.get();
    ctx.regionU = regionU.get();
    ctx.regionV = regionV.get();
    ctx.searchMask = mask.get();
    ctx.frameY = frameY.get();
    ctx.frameU = frameU.get();
    ctx.frameV = frameV.get();
    ctx.zoom = ctx.zoomInv = ctx.midZoom = ctx.midZoomInv = ctx.fineZoom = ctx.fineZoomInv = 1024;
    ctx.orientation = FACE_ORIENT_UPRIGHT;
    ctx.searchMode = FACE_MODE_WHOLE;
    ctx.fullDetection = 1;
    ctx.outPriority = 1;
    ctx.maxFaces = 4;
  }
  // Points the input header at a frame.
  void SetFrame(const MByte *pixels, MLong width, MLong height, MLong pitch) {
    input.header.width = width;
    input.header.height = height;
    input.header.rowBytes = pitch;
    input.header.data = const_cast<MByte *>(pixels);
  }
};

// A tracking block with room for `capacity` faces (only faceCount and
// faceRect are used by the preparation).
struct TestTracks {
  std::vector<MRECT> rects;
  FaceTrackState state;
  explicit TestTracks(MLong capacity) : rects((size_t)capacity) {
    memset(&state, 0, sizeof(state));
    state.faceRect = rects.data();
  }
  void Add(MLong left, MLong top, MLong right, MLong bottom) {
    rects[(size_t)state.faceCount++] = MRECT{left, top, right, bottom};
  }
};

}  // namespace qmtest

#endif
