// rotated_stages.cpp - the rotated search stages of mode 4, three levels
// (fine, mid-scale and rough) for each preview layout. A member picks the
// level's zoom and span table, runs the layout's converter of the frame's
// rotatedDirection and ends with the search-mask build of its layout group
// (the 4:2:0 groups have only the normal skin test).
#include "face/prep/mask_build.h"
#include "face/prep/mask_skin.h"
#include "face/prep/rotated_converters.h"
#include "face/prep/stage_members.h"
#include "face/prep/stage_region.h"
#include "face/prep/walk45.h"

namespace qm_face {

namespace {

// Used as a template argument, so each member has its level fixed at compile time. The frame's
// rotatedScale is not compared with these values; it selects the member through the PrepFamily
// record.
enum RotatedLevel { kLevelFine, kLevelMid, kLevelRough };

// Largest detection-image side for which spans can be built locally. At two bytes per row one
// table takes 2 * 256 = 512 bytes, and the pair for both directions 1024.
constexpr MLong kMaxSpanSide = 256;

// The level's span table of the frame's direction. The tables of the
// context were built at initialisation for the preview frame; a still image
// is walked on its own converted image, so its spans are built here for
// that image (as they are when the context has no tables), and no span can
// reach past the image that is walked.
const MByte *LevelSpans(const FaceEngineContext *ctx, RotatedLevel level, MLong zoom,
                        MByte (*local)[2 * kMaxSpanSide]) {
  // Returns a table owned either by the context or by the caller's `local`, or null when neither
  // can serve. Any non-zero direction counts as direction 1, the same test that RotatedStage uses
  // to pick the converter; the two must stay alike, or a grid would be walked within the spans of
  // the other direction.
  const bool dir1 = ctx->rotatedDirection != 0;
  const MByte *a = level == kLevelFine ? ctx->spanFineA : level == kLevelMid ? ctx->spanMidA
                                                                             : ctx->spanRoughA;
  const MByte *b = level == kLevelFine ? ctx->spanFineB : level == kLevelMid ? ctx->spanMidB
                                                                             : ctx->spanRoughB;
  const MByte *spans = dir1 ? a : b;
  // Both conditions are needed: a still image goes on to the local build even when the context has
  // a table, and a preview frame does so only when its table is null.
  if (ctx->stillImageMode == 0 && spans != nullptr) return spans;
  const afImage *in = ctx->inputImage;
  const MLong detW = ctx->grayImage->width, detH = ctx->grayImage->height;
  // This check guards the fixed size of `local`: a detection image 256 high fits exactly, one of
  // 257 would need 514 bytes. The null result makes the caller clear the planes instead of
  // walking.
  if (detW > kMaxSpanSide || detH > kMaxSpanSide) return nullptr;
  // One call fills the tables of both directions, A into local[0] and B into local[1], and only
  // the one for this frame is handed back. The sizes given are those of the frame to be walked and
  // of the detection image to be filled.
  BuildSpanTables(local[0], local[1], in->width, in->height, detW, detH, zoom);
  return dir1 ? local[0] : local[1];
}

template <RotatedLevel kLevel, RotatedConverterFn kDir1, RotatedConverterFn kDir0, SkinTestFn kNormal,
          SkinTestFn kFine>
void RotatedStage(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The same zoom goes to LevelSpans and to the converter. Spans built for one zoom do not fit a
  // walk at another, so a change to a level's zoom must reach both. The rough level uses the zoom
  // of the whole-frame pass.
  const MLong zoom = kLevel == kLevelFine ? ctx->fineZoom
                     : kLevel == kLevelMid ? ctx->midZoom
                                           : ctx->zoom;
  // Lives here and not in LevelSpans because the returned pointer may point into it and must stay
  // valid while the converter runs. It is left unset when the context's own table is used.
  MByte local[2][2 * kMaxSpanSide];
  const MByte *spans = LevelSpans(ctx, kLevel, zoom, local);
  // A missing table does not end the stage: the planes are cleared and the mask build below still
  // runs.
  if (spans == nullptr)
    ClearStagePlanes(ctx, true);  // no walk without span tables: nothing stale is searched
  else
    (ctx->rotatedDirection != 0 ? kDir1 : kDir0)(ctx, zoom, spans);
  // Has to come last, since the skin test reads the regionU and regionV that the converter has
  // just written. Where kFine is null, the normal test runs whatever maskCycle says.
  BuildSearchMask(ctx, tracks, kNormal, kFine);
}

}  // namespace


// B8G8R8
void CropRotatedSearchingRegion_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The arguments are level, direction 1 converter, direction 0 converter, normal test, fine test.
  // Both converters have the same type, as have both tests, so a swapped pair would still compile
  // and would walk the frame along the wrong diagonal or apply the wrong bound.
  RotatedStage<kLevelFine, MBGR242I420R45NN, MBGR242I420RN45NN, CreateImageMask_B8G8R8, CreateImagefineMask_B8G8R8>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // Only the level differs from the fine member; it switches the zoom to midZoom and the spans to
  // the mid tables.
  RotatedStage<kLevelMid, MBGR242I420R45NN, MBGR242I420RN45NN, CreateImageMask_B8G8R8, CreateImagefineMask_B8G8R8>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, MBGR242I420R45NN, MBGR242I420RN45NN, CreateImageMask_B8G8R8, CreateImagefineMask_B8G8R8>(ctx, tracks);
}

// B5G6R5
void CropRotatedSearchingRegion_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // In the converter names the layout is BGR565 and the next 2 belongs to "2I420".
  RotatedStage<kLevelFine, MBGR5652I420R45NN, MBGR5652I420RN45NN, CreateImageMask_B5G6R5, CreateImagefineMask_B5G6R5>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelMid, MBGR5652I420R45NN, MBGR5652I420RN45NN, CreateImageMask_B5G6R5, CreateImagefineMask_B5G6R5>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, MBGR5652I420R45NN, MBGR5652I420RN45NN, CreateImageMask_B5G6R5, CreateImagefineMask_B5G6R5>(ctx, tracks);
}

// YUV422
void CropRotatedSearchingRegion_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The namespace must be spelled out on each name: the yuv420 functions have the same names and
  // signatures, so a mix of the two groups would compile and read the frame in the wrong layout.
  RotatedStage<kLevelFine, yuv422::MYUYV2I420R45NN, yuv422::MYUYV2I420RN45NN, yuv422::CreateImageMask, yuv422::CreateImagefineMask>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelMid, yuv422::MYUYV2I420R45NN, yuv422::MYUYV2I420RN45NN, yuv422::CreateImageMask, yuv422::CreateImagefineMask>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, yuv422::MYUYV2I420R45NN, yuv422::MYUYV2I420RN45NN, yuv422::CreateImageMask, yuv422::CreateImagefineMask>(ctx, tracks);
}

// YUV420
void CropRotatedSearchingRegion_YUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // With no fine test, a non-zero maskCycle changes nothing here. The word-group test also closes
  // the mask columns after the last whole group of four, which the byte-group layouts leave alone.
  RotatedStage<kLevelFine, yuv420::MYUYV2I420R45NN, yuv420::MYUYV2I420RN45NN, yuv420::CreateImageMask, nullptr>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_YUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelMid, yuv420::MYUYV2I420R45NN, yuv420::MYUYV2I420RN45NN, yuv420::CreateImageMask, nullptr>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_YUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, yuv420::MYUYV2I420R45NN, yuv420::MYUYV2I420RN45NN, yuv420::CreateImageMask, nullptr>(ctx, tracks);
}

// R5G6B5
void CropRotatedSearchingRegion_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // Differs from B5G6R5 only in which 5-bit field is taken as red; with the wrong converter pair
  // red and blue would trade places, and the skin test would judge false colours.
  RotatedStage<kLevelFine, MRGB5652I420R45NN, MRGB5652I420RN45NN, CreateImageMask_R5G6B5, CreateImagefineMask_R5G6B5>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelMid, MRGB5652I420R45NN, MRGB5652I420RN45NN, CreateImageMask_R5G6B5, CreateImagefineMask_R5G6B5>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, MRGB5652I420R45NN, MRGB5652I420RN45NN, CreateImageMask_R5G6B5, CreateImagefineMask_R5G6B5>(ctx, tracks);
}

// UYV422
void CropRotatedSearchingRegion_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The skin test is the same byte-group code as for the RGB layouts, as it sees only the
  // converted planes and not the camera's byte order.
  RotatedStage<kLevelFine, MUYVY2I420R45NN, MUYVY2I420RN45NN, CreateImageMask_UYV422, CreateImagefineMask_UYV422>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelMid, MUYVY2I420R45NN, MUYVY2I420RN45NN, CreateImageMask_UYV422, CreateImagefineMask_UYV422>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, MUYVY2I420R45NN, MUYVY2I420RN45NN, CreateImageMask_UYV422, CreateImagefineMask_UYV422>(ctx, tracks);
}

// LPYUV420
void CropRotatedSearchingRegion_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // Reads the same zooms and span tables as the other layouts, for these depend on level and
  // direction and not on the pixel format.
  RotatedStage<kLevelFine, MLPYUV4202I420R45NN, MLPYUV4202I420RN45NN, CreateImageMask_LPYUV420, nullptr>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelMid, MLPYUV4202I420R45NN, MLPYUV4202I420RN45NN, CreateImageMask_LPYUV420, nullptr>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, MLPYUV4202I420R45NN, MLPYUV4202I420RN45NN, CreateImageMask_LPYUV420, nullptr>(ctx, tracks);
}

// LPYIUV420
void CropRotatedSearchingRegion_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // Its skin test has the same body as that of LPYUV420, so the converter pair is all that sets
  // these three members apart from the LPYUV420 ones.
  RotatedStage<kLevelFine, MLPYIUV4202I420R45NN, MLPYIUV4202I420RN45NN, CreateImageMask_LPYIUV420, nullptr>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelMid, MLPYIUV4202I420R45NN, MLPYIUV4202I420RN45NN, CreateImageMask_LPYIUV420, nullptr>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, MLPYIUV4202I420R45NN, MLPYIUV4202I420RN45NN, CreateImageMask_LPYIUV420, nullptr>(ctx, tracks);
}

// R8G8B8
void CropRotatedSearchingRegion_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // Red is byte 0 and blue byte 2 here, the reverse of B8G8R8; the pixel step of 3 bytes is the
  // same.
  RotatedStage<kLevelFine, MRGB242I420R45NN, MRGB242I420RN45NN, CreateImageMask_R8G8B8, CreateImagefineMask_R8G8B8>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelMid, MRGB242I420R45NN, MRGB242I420RN45NN, CreateImageMask_R8G8B8, CreateImagefineMask_R8G8B8>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, MRGB242I420R45NN, MRGB242I420RN45NN, CreateImageMask_R8G8B8, CreateImagefineMask_R8G8B8>(ctx, tracks);
}

// NEGUYV422
void CropRotatedSearchingRegion_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // The skin test centres both chroma values on 128 for this layout too, so the converter has to
  // deliver planes in that form.
  RotatedStage<kLevelFine, MNEGUYVY2I420R45NN, MNEGUYVY2I420RN45NN, CreateImageMask_NEGUYV422, CreateImagefineMask_NEGUYV422>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelMid, MNEGUYVY2I420R45NN, MNEGUYVY2I420RN45NN, CreateImageMask_NEGUYV422, CreateImagefineMask_NEGUYV422>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, MNEGUYVY2I420R45NN, MNEGUYVY2I420RN45NN, CreateImageMask_NEGUYV422, CreateImagefineMask_NEGUYV422>(ctx, tracks);
}

// B8G8R8A8
void CropRotatedSearchingRegion_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  // Unlike the 24-bit layouts, this one has no chroma offset in direction 0: luma and chroma come
  // from the same walk position in both directions.
  RotatedStage<kLevelFine, MBGR322I420R45NN, MBGR322I420RN45NN, CreateImageMask_B8G8R8A8, CreateImagefineMask_B8G8R8A8>(ctx, tracks);
}
void CropMidScaleRotatedSearchingRegion_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelMid, MBGR322I420R45NN, MBGR322I420RN45NN, CreateImageMask_B8G8R8A8, CreateImagefineMask_B8G8R8A8>(ctx, tracks);
}
void CropRoughScaleRotatedSearchingRegion_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks) {
  RotatedStage<kLevelRough, MBGR322I420R45NN, MBGR322I420RN45NN, CreateImageMask_B8G8R8A8, CreateImagefineMask_B8G8R8A8>(ctx, tracks);
}

}  // namespace qm_face
