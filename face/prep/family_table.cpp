// family_table.cpp - the preparation family of the library: one record per
// camera pixel layout with its whole-frame zoom, the stage member of every
// search mode, the rotated converters and the skin tests of its group.
// The eleven preview layouts have every member; the four layouts that only
// the still-image conversion reads (9, 13, 14, 15) have their zooms alone.
// The table is constant data: nothing runs at load time.
#include "face/prep/mask_skin.h"
#include "face/prep/prep_family.h"
#include "face/prep/rotated_converters.h"
#include "face/prep/stage_members.h"
#include "face/prep/zoom_planes.h"

namespace qm_face {

namespace {

// Rows are initialised by position, so each must follow the member order of PrepFamily; two
// entries of the same type swapped by mistake would still compile. After the code come seven zoom
// slots, and a row fills exactly one of the first three: one call for the whole pixel, the 16-bit
// RGB form, or a luma zoom. A luma zoom is paired with a chroma zoom in the fourth slot (5, 13,
// 15) or the sixth (10, 11). The last slot is null for 5, 10 and 11; BuildSearchMask accepts a
// null fine test and uses the normal one instead.
const PrepFamily kFamilies[] = {
    // 1 B8G8R8
    {1, ZoomYUV_B8G8R8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZoomAndToGray_B8G8R8, ZoomMideScaleImiage_B8G8R8, CropFineSearchingRegion_B8G8R8, CropFineSearchingRegionEx_B8G8R8,
     CropRotatedSearchingRegion_B8G8R8, CropMidScaleRotatedSearchingRegion_B8G8R8, CropRoughScaleRotatedSearchingRegion_B8G8R8,
     MBGR242I420R45NN, MBGR242I420RN45NN, CreateImageMask_B8G8R8, CreateImagefineMask_B8G8R8},
    // 2 B5G6R5
    {2, nullptr, ZoomB5G6R5_YUV, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZoomAndToGray_BGR565, ZoomMideScaleImage_B5G6R5, CropFineSearchingRegion_B5G6R5, CropFineSearchingRegionEx_B5G6R5,
     CropRotatedSearchingRegion_B5G6R5, CropMidScaleRotatedSearchingRegion_B5G6R5, CropRoughScaleRotatedSearchingRegion_B5G6R5,
     MBGR5652I420R45NN, MBGR5652I420RN45NN, CreateImageMask_B5G6R5, CreateImagefineMask_B5G6R5},
    // 4 YUV422
    {4, ZoomYUV_YUV422, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZoomAndToGray_YUV422, ZoomMideScaleImiage_YUV422, CropFineSearchingRegion_YUV422, CropFineSearchingRegionEx_YUV422,
     CropRotatedSearchingRegion_YUV422, CropMidScaleRotatedSearchingRegion_YUV422, CropRoughScaleRotatedSearchingRegion_YUV422,
     yuv422::MYUYV2I420R45NN, yuv422::MYUYV2I420RN45NN, yuv422::CreateImageMask, yuv422::CreateImagefineMask},
    // 5 YUV420
    {5, nullptr, nullptr, ZoomYUV420Y, ZoomYUV420UV, ZoomYUV420UV_WithSkin, nullptr, nullptr,
     ZoomAndToGrayYUV420, ZoomMideScaleImiageYUV420, CropFineSearchingRegion_YUV420, CropFineSearchingSidesRegion,
     CropRotatedSearchingRegion_YUV420, CropMidScaleRotatedSearchingRegion_YUV420, CropRoughScaleRotatedSearchingRegion_YUV420,
     yuv420::MYUYV2I420R45NN, yuv420::MYUYV2I420RN45NN, yuv420::CreateImageMask, nullptr},
    // 6 R5G6B5
    {6, nullptr, ZoomR5G6B5_YUV, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZoomAndToGray_RGB565, ZoomMideScaleImage_R5G6B5, CropFineSearchingRegion_R5G6B5, CropFineSearchingRegionEx_R5G6B5,
     CropRotatedSearchingRegion_R5G6B5, CropMidScaleRotatedSearchingRegion_R5G6B5, CropRoughScaleRotatedSearchingRegion_R5G6B5,
     MRGB5652I420R45NN, MRGB5652I420RN45NN, CreateImageMask_R5G6B5, CreateImagefineMask_R5G6B5},
    // 8 UYV422
    {8, ZoomYUV_UYV422, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZoomAndToGray_UYV422, ZoomMideScaleImiage_UYV422, CropFineSearchingRegion_UYV422, CropFineSearchingRegionEx_UYV422,
     CropRotatedSearchingRegion_UYV422, CropMidScaleRotatedSearchingRegion_UYV422, CropRoughScaleRotatedSearchingRegion_UYV422,
     MUYVY2I420R45NN, MUYVY2I420RN45NN, CreateImageMask_UYV422, CreateImagefineMask_UYV422},
    // 9 P8YUV422
    {9, ZoomYUV_P8YUV422, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr},
    // 10 LPYUV420
    {10, nullptr, nullptr, ZoomLPYUV420Y, nullptr, nullptr, ZoomLPYUV420UV, ZoomLPYUV420UV_WithSkin,
     ZoomAndToGrayLPYUV420, ZoomMideScaleImage_LPYUV420, CropFineSearchingRegion_LPYUV420, CropFineSearchingRegionEx_LPYUV420,
     CropRotatedSearchingRegion_LPYUV420, CropMidScaleRotatedSearchingRegion_LPYUV420, CropRoughScaleRotatedSearchingRegion_LPYUV420,
     MLPYUV4202I420R45NN, MLPYUV4202I420RN45NN, CreateImageMask_LPYUV420, nullptr},
    // 11 LPYIUV420
    {11, nullptr, nullptr, ZoomLPYIUV420Y, nullptr, nullptr, ZoomLPYIUV420UV, ZoomLPYIUV420UV_WithSkin,
     ZoomAndToGrayLPYIUV420, ZoomMideScaleImage_LPYIUV420, CropFineSearchingRegion_LPYIUV420, CropFineSearchingRegionEx_LPYIUV420,
     CropRotatedSearchingRegion_LPYIUV420, CropMidScaleRotatedSearchingRegion_LPYIUV420, CropRoughScaleRotatedSearchingRegion_LPYIUV420,
     MLPYIUV4202I420R45NN, MLPYIUV4202I420RN45NN, CreateImageMask_LPYIUV420, nullptr},
    // 13 PYUV422
    {13, nullptr, nullptr, ZoomY_PYUV422, ZoomUV_PYUV422, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr},
    // 14 VYU422
    {14, ZoomYUV_VYU422, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr},
    // 15 YV12
    {15, nullptr, nullptr, ZoomY_YV12, ZoomUV_YV12, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr},
    // 17 R8G8B8
    {17, ZoomYUV_R8G8B8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZoomAndToGray_R8G8B8, ZoomMideScaleImiage_R8G8B8, CropFineSearchingRegion_R8G8B8, CropFineSearchingRegionEx_R8G8B8,
     CropRotatedSearchingRegion_R8G8B8, CropMidScaleRotatedSearchingRegion_R8G8B8, CropRoughScaleRotatedSearchingRegion_R8G8B8,
     MRGB242I420R45NN, MRGB242I420RN45NN, CreateImageMask_R8G8B8, CreateImagefineMask_R8G8B8},
    // 18 NEGUYV422
    {18, ZoomYUV_NEGUYV422, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZoomAndToGray_NEGUYV422, ZoomMideScaleImiage_NEGUYV422, CropFineSearchingRegion_NEGUYV422, CropFineSearchingRegionEx_NEGUYV422,
     CropRotatedSearchingRegion_NEGUYV422, CropMidScaleRotatedSearchingRegion_NEGUYV422, CropRoughScaleRotatedSearchingRegion_NEGUYV422,
     MNEGUYVY2I420R45NN, MNEGUYVY2I420RN45NN, CreateImageMask_NEGUYV422, CreateImagefineMask_NEGUYV422},
    // 21 B8G8R8A8
    {21, ZoomYUV_B8G8R8A8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZoomAndToGray_B8G8R8A8, ZoomMideScaleImiage_B8G8R8A8, CropFineSearchingRegion_B8G8R8A8, CropFineSearchingRegionEx_B8G8R8A8,
     CropRotatedSearchingRegion_B8G8R8A8, CropMidScaleRotatedSearchingRegion_B8G8R8A8, CropRoughScaleRotatedSearchingRegion_B8G8R8A8,
     MBGR322I420R45NN, MBGR322I420RN45NN, CreateImageMask_B8G8R8A8, CreateImagefineMask_B8G8R8A8},
};

}  // namespace

// Finds the record by comparing codes, because the table has gaps and a code is not an index: code
// 4 sits at index 2 and code 21 at index 14. A non-null result only says that the layout has a
// record, not that every member can be called. For code 9 the grey zoom, the crops, the rotated
// converters and the skin tests are all null, so a caller must test the member it needs first. The
// record is constant and lives as long as the program, so callers may keep the pointer and must
// not free it.
const PrepFamily *GetPrepFamily(MLong pixelFormat) {
  // The loop variable has to be a reference: the function returns its address, and with a copy
  // that address would point to a local object that is gone after the return. The first match
  // wins, so a second row with the same code would never be reached. Row order does not affect the
  // result while codes are unique; it only sets the number of comparisons, one for code 1 and
  // fifteen for code 21.
  for (const PrepFamily &family : kFamilies)
    if (family.pixelFormat == pixelFormat) return &family;
  // Reached for codes 3, 7, 12, 16, 19 and 20 as well as for values outside 1 to 21. This differs
  // from GetPixelLayout, which returns an entry for each code from 1 to 21, so a layout found
  // there does not guarantee a family here: code 12 has a layout and no family.
  return nullptr;
}

}  // namespace qm_face
