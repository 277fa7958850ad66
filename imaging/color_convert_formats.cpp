// color_convert_formats.cpp - pixel descriptions and plane counts of the
// PixelArrayFormat ids, and the wrapper's converter address.
#include <string.h>

#include "imaging/color_convert.h"

namespace {

// Answers questions about pixel format ids from fixed tables and ranges. A description is found by
// a linear search of the table and copied field by field into the caller's record, while plane
// counts come from id ranges that are kept separately. A new id therefore has to be added in both
// places.
struct PixelRow {
  MDWord id, bits, mask0, mask1, mask2;
};

// Mask words as the descriptions have always carried them (red first for
// ids 1-4, blue first for 5, 6, 17, 31-33); they do not describe layouts.
constexpr PixelRow kPixels[] = {
    {1, 24, 0xFF, 0xFF00, 0xFF0000},   {2, 24, 0xFF0000, 0xFF00, 0xFF},  {3, 24, 0x3F000, 0xFC0, 0x3F},
    {4, 24, 0x3F, 0xFC0, 0x3F000},     {5, 16, 0x1F, 0x7E0, 0xF800},     {6, 16, 0xF800, 0x7E0, 0x1F},
    {17, 16, 0xF, 0xF0, 0xF00},        {31, 16, 0x7C00, 0x3E0, 0x1F},    {32, 16, 0x1F, 0x3E0, 0x7C00},
    {33, 16, 0xF00, 0xF0, 0xF},        {22, 1, 0xFF, 0xFF, 0xFF},        {23, 2, 0xFF, 0xFF, 0xFF},
    {24, 4, 0xFF, 0xFF, 0xFF},         {25, 8, 0xFF, 0xFF, 0xFF},        {26, 1, 0, 0, 0},
    {27, 2, 0, 0, 0},                  {28, 4, 0, 0, 0},                 {29, 8, 0, 0, 0},
    {30, 16, 0, 0, 0},                 {34, 32, 0, 0, 0},                {35, 32, 0, 0, 0},
    {36, 32, 0, 0, 0},                 {37, 32, 0, 0, 0},                {18, 8, 0, 0, 0},
    {15, 0, 0, 0, 0},                  {19, 0, 0, 0, 0},                 {20, 0, 0, 0, 0},
    {21, 0, 0, 0, 0},
};

}  // namespace

MRESULT MUtilsFormat2MPixel(MDWord id, MCCPixel *pixel) {
  if (pixel == MNull) return QM_ERR_BAD_ARG;
  memset(pixel, 0, sizeof *pixel);
  for (const PixelRow &row : kPixels) {
    if (row.id != id) continue;
    pixel->dwId = id;
    // A depth of 0 is a valid answer for the planar ids 15 and 19 to 21; failure shows only in the
    // return code.
    pixel->dwBitsPerPixel = row.bits;
    pixel->dwMask[0] = row.mask0;
    pixel->dwMask[1] = row.mask1;
    pixel->dwMask[2] = row.mask2;
    return QM_OK;
  }
  return QM_ERR_UNSUPPORTED;
}

MDWord MUtilsGetColorSpacePanes(MDWord id) {
  if (id == 15 || (id >= 19 && id <= 21)) return 3;
  if ((id >= 1 && id <= 6) || id == 17 || id == 18 || (id >= 22 && id <= 37)) return 1;
  // An id in neither group, such as 7, gives 0, so callers must check before looping over planes.
  return 0;
}

MRESULT MdPPWrapperGetPPAddress(const MdPPWrapper *wrapper, MPPHandle ***out) {
  // On refusal *out is left untouched.
  if (wrapper == MNull || out == MNull || wrapper->ppHandle == MNull) return QM_ERR_BAD_ARG;
  *out = wrapper->ppHandle;
  return QM_OK;
}
