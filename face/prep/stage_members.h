// stage_members.h - the stage members of the preparation family: for each
// of the eleven preview layouts, one member per search mode (0 whole frame,
// 1 mid-scale region, 2 fine region, 3 one quadrant) and the three rotated
// members of mode 4 (fine, mid-scale and rough level). Each fills grayImage,
// regionU and regionV from its region of the frame and, on a full-detection
// frame, rebuilds searchMask.
#ifndef QM_FACE_PREP_STAGE_MEMBERS_H
#define QM_FACE_PREP_STAGE_MEMBERS_H

#include "face/core/face_context.h"
#include "face/core/face_track.h"

namespace qm_face {

// B8G8R8
void ZoomAndToGray_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks);
// Takes its origin and step from midLeft, midTop and midZoom, so these must be set for the current
// frame before the call. A region that leaves the frame is not clipped: all three planes are
// cleared and the mask build still runs.
void ZoomMideScaleImiage_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks);
// Reads fineLeft, fineTop and fineZoom. It shares its step with the quadrant member below, and
// only the origin differs, so a change to fineZoom moves both.
void CropFineSearchingRegion_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks);
// Takes the quadrant number from scheduleQuadrant on a full-detection frame and from trackQuadrant
// otherwise, then lets QuadrantOrigin turn it into a position.
void CropFineSearchingRegionEx_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_B8G8R8(FaceEngineContext *ctx, FaceTrackState *tracks);
// B5G6R5
void ZoomAndToGray_BGR565(FaceEngineContext *ctx, FaceTrackState *tracks);
// Spelled "Image", as in the R5G6B5, LPYUV420 and LPYIUV420 groups, while the other seven layouts
// spell it "Imiage". The names are separate symbols, so code that picks a member by layout has to
// use the spelling of that group.
void ZoomMideScaleImage_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegion_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegionEx_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_B5G6R5(FaceEngineContext *ctx, FaceTrackState *tracks);
// YUV422
void ZoomAndToGray_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks);
// The left edge is rounded down to an even pixel before the zoom, because two pixels share one
// 4-byte group: midLeft 121 starts at pixel 120. midTop is used unchanged.
void ZoomMideScaleImiage_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks);
// Rounds fineLeft down in the same way, and the fit check sees the rounded value. The image can
// therefore begin one frame pixel left of fineLeft, which matters when grid positions are mapped
// back to the frame.
void CropFineSearchingRegion_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks);
// QuadrantOrigin is given the pixel format, yet its left edge still goes through the even-pixel
// rounding, so an even result passes unchanged and an odd one moves left by one.
void CropFineSearchingRegionEx_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_YUV422(FaceEngineContext *ctx, FaceTrackState *tracks);
// YUV420
void ZoomAndToGrayYUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
// Has no underscore before the layout name, unlike the crop members of this group that carry it.
void ZoomMideScaleImiageYUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegion_YUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
// Stands in the quadrant place of the YUV420 group. It is the one mode 3 member whose name carries
// neither "Ex" nor the layout, so a search by either pattern misses it.
void CropFineSearchingSidesRegion(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_YUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_YUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_YUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
// R5G6B5
void ZoomAndToGray_RGB565(FaceEngineContext *ctx, FaceTrackState *tracks);
void ZoomMideScaleImage_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegion_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegionEx_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_R5G6B5(FaceEngineContext *ctx, FaceTrackState *tracks);
// UYV422
void ZoomAndToGray_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
// Needs the even left edge as YUV422 does, although the byte order differs: pixel 121 starts at
// byte 242 of its row, which is the V of group 60, while the group itself starts at byte 240.
void ZoomMideScaleImiage_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegion_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
// Uses fineZoom with the chosen quadrant's origin; fineLeft and fineTop play no part here, so they
// may hold values of another stage.
void CropFineSearchingRegionEx_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_UYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
// LPYUV420
void ZoomAndToGrayLPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void ZoomMideScaleImage_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegion_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegionEx_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_LPYUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
// LPYIUV420
void ZoomAndToGrayLPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void ZoomMideScaleImage_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegion_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegionEx_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_LPYIUV420(FaceEngineContext *ctx, FaceTrackState *tracks);
// R8G8B8
void ZoomAndToGray_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks);
// Follows the same region rules as the B8G8R8 member, with 3 bytes per pixel and no rounding of
// the left edge. Only the zoom and the two skin tests differ, and they have to be exchanged
// together because both depend on the channel order.
void ZoomMideScaleImiage_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegion_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegionEx_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_R8G8B8(FaceEngineContext *ctx, FaceTrackState *tracks);
// NEGUYV422
void ZoomAndToGray_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
// Shares the 2-byte pixel size and the even left edge with UYV422, but has its own zoom and skin
// tests, since every stored byte is 255 minus its sample: a stored 55 means 200.
void ZoomMideScaleImiage_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegion_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegionEx_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_NEGUYV422(FaceEngineContext *ctx, FaceTrackState *tracks);
// B8G8R8A8
void ZoomAndToGray_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks);
// A midZoom below 1 is rejected by the fit check, which gives cleared planes instead of a zoom
// that never advances. The mask build follows in that case too.
void ZoomMideScaleImiage_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropFineSearchingRegion_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks);
// Works with 4 bytes per pixel, so a quadrant starting at column 100 begins 400 bytes into its
// row, and any column is a valid start.
void CropFineSearchingRegionEx_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRotatedSearchingRegion_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropMidScaleRotatedSearchingRegion_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks);
void CropRoughScaleRotatedSearchingRegion_B8G8R8A8(FaceEngineContext *ctx, FaceTrackState *tracks);

}  // namespace qm_face

#endif
