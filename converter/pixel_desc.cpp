// Pixel descriptors, format classes and the per-side format records.
#include <string.h>

#include "converter/pp_types.h"

namespace {

// Links an exact format code to the class number that the rest of the converter tests. MapYUV
// clears the colour-space bits before it compares.
struct ClassRow {
  MDWord code;  // colour ID, colour-space bits cleared
  MDWord cls;
};
const ClassRow kYuvClasses[] = {
    {0x50000010u, 513}, {0x50000110u, 529}, {0x50000210u, 512},  {0x50000310u, 528},
    {0x50000410u, 514}, {0x50000510u, 530}, {0x50000610u, 515},  {0x50000710u, 531},
    {0x50000000u, 576}, {0x50000200u, 577}, {0x50000400u, 578},  {0x50000600u, 579},
    {0x50000811u, 1025}, {0x50000801u, 1026}, {0x50000810u, 1027}, {0x50000800u, 1028},
    {0x50000a11u, 769}, {0x50000a01u, 770}, {0x50000a10u, 771},  {0x50000a00u, 772},
};

// Per class: bits, packed, plane-0 and chroma steps, layout, offsets, divisors
// (0 = from the descriptor).
struct ConvRow {
  MDWord cls;
  MLong bits;
  MBool packed;
  // Bytes from one sample to the next. In class 513 luma steps by 2 from offset 0 and chroma by 4
  // from offsets 1 and 3, so two pixels share four bytes in the order Y, U, Y, V.
  MLong step0, stepC;
  MLong layout;
  MLong offY, offU, offV;
  MLong divXC, divYC;
};
// A class that MMapPixel can produce needs a row here, or both record functions below refuse it;
// RGB is handled apart. Rows 528 to 531 equal rows 512 to 515, so only the class number tells them
// apart, through MSwapY0Y1.
const ConvRow kConvRows[] = {
    {512, 16, 1, 2, 4, 1, 0, 3, 1, 2, 1},  {528, 16, 1, 2, 4, 1, 0, 3, 1, 2, 1},
    {513, 16, 1, 2, 4, 1, 0, 1, 3, 2, 1},  {529, 16, 1, 2, 4, 1, 0, 1, 3, 2, 1},
    {514, 16, 1, 2, 4, 1, 1, 0, 2, 2, 1},  {530, 16, 1, 2, 4, 1, 1, 0, 2, 2, 1},
    {515, 16, 1, 2, 4, 1, 1, 2, 0, 2, 1},  {531, 16, 1, 2, 4, 1, 1, 2, 0, 2, 1},
    {576, 24, 1, 3, 3, 1, 0, 1, 2, 1, 1},  {577, 24, 1, 3, 3, 1, 0, 2, 1, 1, 1},
    {578, 24, 1, 3, 3, 1, 2, 0, 1, 1, 1},  {579, 24, 1, 3, 3, 1, 2, 1, 0, 1, 1},
    {640, 8, 0, 1, 1, 1, 0, 0, 0, 1, 1},   {1025, 8, 0, 1, 1, 3, 0, 0, 0, 2, 2},
    {769, 8, 0, 1, 1, 3, 0, 0, 0, 2, 2},   {1026, 8, 0, 1, 1, 3, 0, 0, 0, 1, 2},
    {770, 8, 0, 1, 1, 3, 0, 0, 0, 1, 2},   {1027, 8, 0, 1, 1, 3, 0, 0, 0, 2, 1},
    {771, 8, 0, 1, 1, 3, 0, 0, 0, 2, 1},   {1028, 8, 0, 1, 1, 3, 0, 0, 0, 1, 1},
    {772, 8, 0, 1, 1, 3, 0, 0, 0, 1, 1},   {1024, 8, 0, 1, 1, 3, 0, 0, 0, 0, 0},
    {768, 8, 0, 1, 1, 3, 0, 0, 0, 0, 0},   {0x70000002u, 8, 0, 1, 2, 3, 0, 0, 0, 2, 2},
    {0x70000003u, 8, 0, 1, 2, 3, 0, 0, 0, 2, 2}, {0x70000004u, 8, 0, 1, 2, 3, 0, 0, 0, 2, 1},
    {0x70000005u, 8, 0, 1, 2, 3, 0, 0, 0, 2, 1}, {0x70000008u, 16, 1, 2, 4, 1, 0, 2, 3, 2, 1},
};

const ConvRow *FindConvRow(MDWord cls) {
  for (const ConvRow &row : kConvRows)
    if (row.cls == cls) return &row;
  return MNull;
}

MDWord ColorSpaceOf(MDWord code) {
  switch (code & MPAF_COLORSPACE_MASK) {
    case 0x1000u: return MPP_CS_BT601_FULL;
    case 0x2000u: return MPP_CS_BT709_STUDIO;
    case 0x3000u: return MPP_CS_BT709_FULL;
    default: return MPP_CS_BT601_STUDIO;
  }
}

MRESULT MapRGB(MPPPixelDesc *desc, MDWord code) {
  MDWord depth = (code >> 24) & 0xF;
  if (depth < 5 || depth > 7 || (code & 0x00FFE000u) != 0) return QM_ERR_UNSUPPORTED;
  // Depth codes 5, 6 and 7 mean 16, 24 and 32 bits.
  MDWord bits = 8 * (depth - 3);
  // Each nibble holds a channel width minus one, so 0x454 stands for 5, 6 and 5 bits.
  MDWord r = ((code >> 8) & 0xF) + 1, g = ((code >> 4) & 0xF) + 1, b = (code & 0xF) + 1;
  // Channels are read and written as 8-bit values inside the pixel.
  if (r > 8 || g > 8 || b > 8 || r + g + b > bits) return QM_ERR_UNSUPPORTED;
  MDWord red, green, blue;
  // This bit puts red in the lowest bits; without it blue is lowest. For 5-6-5 without the bit the
  // masks are blue 0x001F, green 0x07E0 and red 0xF800.
  if (code & 0x1000u) {
    red = (1u << r) - 1;
    green = ((1u << g) - 1) << r;
    blue = ((1u << b) - 1) << (r + g);
  } else {
    blue = (1u << b) - 1;
    green = ((1u << g) - 1) << b;
    red = ((1u << r) - 1) << (b + g);
  }
  desc->dwClass = kClassRGB;
  // For RGB this field carries the bits per pixel instead of a colour space; MFormatColorID_GetBPP
  // and MInitConvertParam read it that way.
  desc->dwColorSpace = bits;
  desc->dwWord[0] = blue;
  desc->dwWord[1] = green;
  desc->dwWord[2] = red;
  return QM_OK;
}

MRESULT MapYUV(MPPPixelDesc *desc, MDWord code) {
  MDWord layout = code & ~MPAF_COLORSPACE_MASK;
  MDWord cls = 0;
  // The low two nibbles hold the chroma divisors minus one: 0x50000811 gives 2 and 2.
  MDWord fx = ((layout >> 4) & 0xF) + 1, fy = (layout & 0xF) + 1;
  for (const ClassRow &row : kYuvClasses)
    if (row.code == layout) cls = row.cls;
  // Planar codes without a row of their own fall into a general class. 0x50000831, for example,
  // has divisors 4 and 2, which reach the converter only through dwWord. ResolveBlockMode holds
  // these classes to mode 1.
  if (cls == 0 && (layout & 0x0FFFC000u) == 0 && (layout & 0x800u) && !(layout & 0x500u))
    cls = (layout & 0x200u) ? kClassPlanarYVU : kClassPlanarYUV;
  if (cls == 0) return QM_ERR_UNSUPPORTED;
  desc->dwClass = cls;
  desc->dwColorSpace = ColorSpaceOf(code);
  desc->dwWord[0] = 1;
  desc->dwWord[1] = desc->dwWord[2] = fx;
  desc->dwWord[3] = 1;
  desc->dwWord[4] = desc->dwWord[5] = fy;
  return QM_OK;
}

}  // namespace

MLong MGetMaskSize(MDWord mask) {
  MLong n = 0;
  // Each round clears the lowest set bit, so 0xF800 takes five rounds.
  for (; mask != 0; mask &= mask - 1) ++n;
  return n;
}

MLong MGetMaskPos(MDWord mask) {
  // Without this test the loop below would never end for an empty mask.
  if (mask == 0) return 0;
  MLong pos = 0;
  while ((mask & 1u) == 0) {
    mask >>= 1;
    ++pos;
  }
  return pos;
}

MBool MSwapY0Y1(MDWord dwClass) { return dwClass >= 528 && dwClass <= 531; }

MRESULT MMapPixel(MPPPixelDesc *desc, const MPPImageInfo *info) {
  if (desc == MNull || info == MNull) return QM_ERR_BAD_ARG;
  // Clearing matters beyond tidiness: a null pPalette is how BuildContext tells masked RGB from
  // palette RGB.
  memset(desc, 0, sizeof *desc);
  desc->lWidth = info->lWidth;
  desc->lHeight = info->lHeight;
  MDWord code = info->dwPixelArrayFormat;
  switch (MPAF_FAMILY(code)) {
    case MPAF_FAMILY_RGB:
      return MapRGB(desc, code);
    case MPAF_FAMILY_INDEX: {
      // Only the three exact codes pass; any extra bit makes the format unsupported.
      MDWord bits = code == MPAF_INDEX1 ? 1 : code == MPAF_INDEX4 ? 4 : code == MPAF_INDEX8 ? 8 : 0;
      if (bits == 0) return QM_ERR_UNSUPPORTED;
      desc->dwClass = kClassRGB;
      desc->dwColorSpace = bits;
      // Only the pointer is kept, so the palette must outlive the descriptor. A null one is not
      // refused here; BuildContext does that.
      desc->pPalette = (const MByte *)info->pPalette;
      return QM_OK;
    }
    case MPAF_FAMILY_YUV:
      return MapYUV(desc, code);
    case MPAF_FAMILY_GRAY:
      if ((code & ~MPAF_COLORSPACE_MASK) != MPAF_GRAY8) return QM_ERR_UNSUPPORTED;
      desc->dwClass = kClassGrey;
      desc->dwColorSpace = ColorSpaceOf(code);
      desc->dwWord[0] = desc->dwWord[1] = desc->dwWord[2] = 1;
      desc->dwWord[3] = desc->dwWord[4] = desc->dwWord[5] = 1;
      return QM_OK;
    case MPAF_FAMILY_YUV_EXT: {
      MDWord layout = code & ~MPAF_COLORSPACE_MASK;
      // Accepts 2 to 5 and 8, leaving out the codes between.
      if ((layout < 0x70000002u || layout > 0x70000005u) && layout != 0x70000008u)
        return QM_ERR_UNSUPPORTED;
      MDWord fy = (layout == 0x70000002u || layout == 0x70000003u) ? 2 : 1;
      // The code itself serves as the class, which is why kConvRows lists these values directly.
      desc->dwClass = layout;
      desc->dwColorSpace = ColorSpaceOf(code);
      desc->dwWord[0] = 1;
      desc->dwWord[1] = desc->dwWord[2] = 2;
      desc->dwWord[3] = 1;
      desc->dwWord[4] = desc->dwWord[5] = fy;
      return QM_OK;
    }
    default:
      return QM_ERR_UNSUPPORTED;
  }
}

// Returns 0 for a class without a row, which callers take as unsupported. For planar classes the
// result is the size of one luma sample, 8, not an average with chroma.
MLong MFormatColorID_GetBPP(const MPPPixelDesc *desc, MPPConvRec *rec, MLong *unused) {
  (void)unused;
  rec->dwClass = desc->dwClass;
  if (desc->dwClass == kClassRGB) {
    // RGB is marked neither packed nor planar, so the packed rules for block modes do not apply to
    // it.
    rec->bPacked = 0;
    rec->bPlanar = 0;
    rec->lBitsPerPixel = (MLong)desc->dwColorSpace;
    return rec->lBitsPerPixel;
  }
  const ConvRow *row = FindConvRow(desc->dwClass);
  if (row == MNull) return 0;
  rec->bPacked = row->packed;
  rec->bPlanar = !row->packed;
  rec->lBitsPerPixel = row->bits;
  return row->bits;
}

MRESULT MInitConvertParam(const MPPPixelDesc *desc, MPPConvRec *rec, MLong divisors[6]) {
  if (desc->dwClass == kClassRGB) {
    // Rounded up to whole bytes: 1-bit and 4-bit palette sources get a step of 1, 24-bit RGB a
    // step of 3.
    MLong bytes = ((MLong)desc->dwColorSpace + 7) / 8;
    for (int p = 0; p < 3; ++p) {
      rec->lStep[p] = bytes;
      divisors[p] = divisors[3 + p] = 1;
    }
    rec->lLayout = 1;
    rec->lOffY = rec->lOffU = rec->lOffV = 0;
    return QM_OK;
  }
  const ConvRow *row = FindConvRow(desc->dwClass);
  if (row == MNull) return QM_ERR_UNSUPPORTED;
  rec->lStep[0] = row->step0;
  rec->lStep[1] = rec->lStep[2] = row->stepC;
  rec->lLayout = row->layout;
  rec->lOffY = row->offY;
  rec->lOffU = row->offU;
  rec->lOffV = row->offV;
  divisors[0] = divisors[3] = 1;
  // A zero in the row means that the divisor varies within the class, so the one decoded from the
  // format code is used.
  divisors[1] = divisors[2] = row->divXC ? row->divXC : (MLong)desc->dwWord[1];
  divisors[4] = divisors[5] = row->divYC ? row->divYC : (MLong)desc->dwWord[4];
  return QM_OK;
}

// Needs lLayout and the offsets, so MInitConvertParam must have filled the record first.
MVoid MInitConvertData(MDWord dwClass, MPPConvRec *rec, MByte *const planes[3], const MLong pitches[3]) {
  if (rec->lLayout == 3) {
    // These classes store V before U. The swap makes pPlane[1] the U plane for them too.
    bool vFirst = dwClass >= 768 && dwClass <= 772;
    for (int p = 0; p < 3; ++p) rec->lPitch[p] = pitches[p];
    rec->pPlane[0] = planes[0];
    rec->pPlane[1] = vFirst ? planes[2] : planes[1];
    rec->pPlane[2] = vFirst ? planes[1] : planes[2];
    return;
  }
  // One interleaved plane: all three pointers start in planes[0] and differ only by their byte
  // offsets. For RGB the offsets are 0, so all three point to the start of the pixel.
  for (int p = 0; p < 3; ++p) rec->lPitch[p] = pitches[0];
  rec->pPlane[0] = planes[0] + rec->lOffY;
  rec->pPlane[1] = planes[0] + rec->lOffU;
  rec->pPlane[2] = planes[0] + rec->lOffV;
}
