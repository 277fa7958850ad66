/*
 * Assembles a face engine context from buffers the test object owns. Each constructor settles the
 * detection geometry first and then calls Init, which sizes the planes from it, copies its zooms
 * and offsets into ctx and builds the span tables. ctx and tracks hold pointers to members and
 * vector storage of the same object, so these vectors must keep their size after Init. A frame has
 * to be attached with SetFrame before a stage can read input pixels.
 */
#include "support/prep_stage_context.h"

#include <string.h>

#include "face/prep/walk45.h"

namespace qmtest {

void PrepPlane::Make(MLong w, MLong h) {
  // Rounds up to a multiple of 4: width 13 gives 16 row bytes.
  const MLong rowBytes = (w + 3) & ~3;
  // The 4 extra bytes keep the vector non-empty, so the header gets a usable data pointer even for
  // a plane without rows.
  pixels.assign(static_cast<size_t>(rowBytes) * (h > 0 ? h : 0) + 4, 0);
  header = afImage{AF_IMAGE_TAG, w, h, AF_DEPTH_8U, 1, rowBytes, pixels.data()};
}

// Covers row padding and the extra tail bytes as well as the visible pixels.
void PrepPlane::Fill(MByte value) { memset(pixels.data(), value, pixels.size()); }

PrepStageContext::PrepStageContext(MLong w, MLong h, MLong fmt, MLong scale, MLong maxFaces)
    : width(w), height(h), format(fmt) {
  memset(&geometry, 0, sizeof(geometry));
  qm_face::ComputeDetectGeometry(w, h, scale, &geometry);
  Init(maxFaces);
}

PrepStageContext::PrepStageContext(MLong w, MLong h, MLong fmt, MLong detW, MLong detH,
                                   MLong zoom, MLong midZoom, MLong fineZoom, MLong maxFaces)
    : width(w), height(h), format(fmt) {
  memset(&geometry, 0, sizeof(geometry));
  // Scale 12 supplies the fields that are not overridden. The inverse and diagonal zooms keep the
  // values computed here, even when a zoom is replaced below.
  qm_face::ComputeDetectGeometry(w, h, 12, &geometry);
  geometry.detW = detW;
  geometry.detH = detH;
  // Zero means keep the computed zoom.
  if (zoom) geometry.zoom = zoom;
  if (midZoom) geometry.midZoom = midZoom;
  if (fineZoom) geometry.fineZoom = fineZoom;
  Init(maxFaces);
}

void PrepStageContext::Init(MLong maxFaces) {
  // Clearing comes first because later code relies on it: faceCount starts at 0, and fields not
  // assigned below stay zero or null.
  memset(&ctx, 0, sizeof(ctx));
  memset(&tracks, 0, sizeof(tracks));
  const qm_face::DetectGeometry &g = geometry;
  gray.Make(g.detW, g.detH);
  u.Make(g.detW / 2, g.detH / 2);
  v.Make(g.detW / 2, g.detH / 2);
  mask.Make(g.detW / 2, g.detH / 2);
  frameY.Make(g.detW, g.detH);
  frameU.Make(g.detW / 2, g.detH / 2);
  frameV.Make(g.detW / 2, g.detH / 2);
  const bool rgb = format == 1 || format == 17 || format == 21;
  // Layouts 1, 17 and 21 get 4 channels, and the rest 2, including 16-bit RGB. Data and row bytes
  // stay empty until SetFrame.
  input_ = afImage{AF_IMAGE_TAG, width, height, AF_DEPTH_8U, rgb ? 4 : 2, 0, nullptr};
  ctx.inputImage = &input_;
  ctx.grayImage = &gray.header;
  ctx.regionU = &u.header;
  ctx.regionV = &v.header;
  ctx.searchMask = &mask.header;
  ctx.frameY = &frameY.header;
  ctx.frameU = &frameU.header;
  ctx.frameV = &frameV.header;
  ctx.pixelFormat = format;
  ctx.faceScale = g.faceScale;
  ctx.zoom = g.zoom;
  ctx.zoomInv = g.zoomInv;
  ctx.midZoom = g.midZoom;
  ctx.midZoomInv = g.midZoomInv;
  ctx.fineZoom = g.fineZoom;
  ctx.fineZoomInv = g.fineZoomInv;
  ctx.zoomDiag = g.zoomDiag;
  ctx.midZoomDiag = g.midZoomDiag;
  ctx.fineZoomDiag = g.fineZoomDiag;
  ctx.zoomInvDiag = g.zoomInvDiag;
  ctx.midZoomInvDiag = g.midZoomInvDiag;
  ctx.fineZoomInvDiag = g.fineZoomInvDiag;
  ctx.fineLeft = g.fineLeft;
  ctx.fineTop = g.fineTop;
  ctx.midLeft = g.midLeft;
  ctx.midTop = g.midTop;
  ctx.maxFaces = maxFaces;
  ctx.fullDetection = 1;
  ctx.outPriority = 1;
  ctx.orientation = 1;
  ctx.scheduleQuadrant = 0;
  ctx.trackQuadrant = 0;
  for (int k = 0; k < 4; ++k) ctx.centreBox[k] = g.centreBox[k];
  // Span tables of the three levels, as initialisation builds them.
  if (g.detW <= 256 && g.detH >= 1) {
    // Six tables of 2 bytes per detection row share one buffer: detH = 60 gives n = 120 and 720
    // bytes in all.
    spans_.assign(static_cast<size_t>(g.detH) * 12, 0);
    MByte *t = spans_.data();
    const size_t n = static_cast<size_t>(g.detH) * 2;
    ctx.spanRoughA = t;
    ctx.spanRoughB = t + n;
    ctx.spanMidA = t + 2 * n;
    ctx.spanMidB = t + 3 * n;
    ctx.spanFineA = t + 4 * n;
    ctx.spanFineB = t + 5 * n;
    qm_face::BuildSpanTables(ctx.spanRoughA, ctx.spanRoughB, width, height, g.detW, g.detH, g.zoom);
    qm_face::BuildSpanTables(ctx.spanMidA, ctx.spanMidB, width, height, g.detW, g.detH, g.midZoom);
    qm_face::BuildSpanTables(ctx.spanFineA, ctx.spanFineB, width, height, g.detW, g.detH,
                            g.fineZoom);
  }
  // Room for maxFaces entries is allocated once, and tracks points straight into it.
  rects_.assign(static_cast<size_t>(maxFaces), MRECT{0, 0, 0, 0});
  state_.assign(static_cast<size_t>(maxFaces), 0);
  tracks.faceRect = rects_.data();
  tracks.trackState = state_.data();
}

void PrepStageContext::SetFrame(const MByte *data, MLong pitch) {
  // The pixels are not copied, so the caller must keep the frame alive while the context uses it.
  // ctx.inputImage already points to input_, so a later call simply switches frames.
  input_.data = const_cast<MByte *>(data);
  input_.rowBytes = pitch;
}

// frameY, frameU and frameV are left untouched. Padding is marked too, so a write beyond the row
// width can be noticed.
void PrepStageContext::MarkPlanes(MByte marker) {
  gray.Fill(marker);
  u.Fill(marker);
  v.Fill(marker);
  mask.Fill(marker);
}

void PrepStageContext::AddFace(MLong left, MLong top, MLong right, MLong bottom) {
  // A full list drops the new face silently, which keeps both arrays within bounds.
  if (tracks.faceCount >= static_cast<MLong>(rects_.size())) return;
  rects_[tracks.faceCount] = MRECT{left, top, right, bottom};
  state_[tracks.faceCount] = FACE_TRACK_UPDATED;
  ++tracks.faceCount;
}

}  // namespace qmtest
