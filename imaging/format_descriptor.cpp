// Plane and row descriptors of the two pixel-format vocabularies.
#include "imaging/pixel_format.h"

namespace {

// For a packed format bits covers the whole pixel and planes is 1. For the three-plane formats
// bits is the depth of one sample in a plane, so such a picture gets 8 here however many chroma
// samples it has.
struct FormatDesc {
  MDWord h, v, bits, planes, step;
};

// A null output is skipped, so a caller can ask for some of the values and pass null for the rest.
void Put(MDWord *out, MDWord value) {
  if (out != MNull) *out = value;
}

// Family-5 codes (colour-space bits cleared) with their descriptions.
struct YuvRow {
  MDWord code;
  FormatDesc desc;
};
// Searched from the top by exact code, so a layout without a row here is unsupported. Codes must
// be entered without their colour-space bits, because Describe clears those before comparing.
const YuvRow kYuvRows[] = {
    {0x50000010u, {1, 1, 16, 1, 1}}, {0x50000110u, {1, 1, 16, 1, 1}},
    {0x50000210u, {1, 1, 16, 1, 1}}, {0x50000310u, {1, 1, 16, 1, 1}},
    {0x50000410u, {1, 1, 16, 1, 1}}, {0x50000510u, {1, 1, 16, 1, 1}},
    {0x50000610u, {1, 1, 16, 1, 1}}, {0x50000710u, {1, 1, 16, 1, 1}},
    {0x50000000u, {1, 1, 24, 1, 1}}, {0x50000200u, {1, 1, 24, 1, 1}},
    {0x50000400u, {1, 1, 24, 1, 1}}, {0x50000600u, {1, 1, 24, 1, 1}},
    {0x50000811u, {2, 2, 8, 3, 1}},  {0x50000a11u, {2, 2, 8, 3, 1}},
    {0x50000810u, {2, 1, 8, 3, 1}},  {0x50000a10u, {2, 1, 8, 3, 1}},
    {0x50000801u, {1, 2, 8, 3, 1}},  {0x50000a01u, {1, 2, 8, 3, 1}},
    {0x50000800u, {1, 1, 8, 3, 1}},  {0x50000a00u, {1, 1, 8, 3, 1}},
    {0x50000830u, {4, 1, 8, 3, 1}},  {0x50000803u, {1, 4, 8, 3, 1}},
};

// Fills *d and returns true, or returns false with *d unwritten. The caller must therefore test
// the result before reading any field.
bool Describe(MDWord code, FormatDesc *d) {
  switch (MPAF_FAMILY(code)) {
    case MPAF_FAMILY_RGB:
    case MPAF_FAMILY_RGBA: {
      // The depth nibble 4 to 7 stands for 8, 16, 24 or 32 bits: a nibble of 6 gives 8 * (6 - 3) =
      // 24. Below 4 the unsigned subtraction would give zero or wrap, hence the range test first.
      MDWord depth = (code >> 24) & 0xF;
      if (depth < 4 || depth > 7) return false;
      *d = {1, 1, 8 * (depth - 3), 1, 1};
      return true;
    }
    case MPAF_FAMILY_YUV: {
      MDWord layout = code & ~MPAF_COLORSPACE_MASK;
      for (const YuvRow &row : kYuvRows)
        if (row.code == layout) {
          *d = row.desc;
          return true;
        }
      return false;
    }
    case MPAF_FAMILY_GRAY:
      *d = {1, 1, 8, 1, 1};
      return true;
    default:
      // NV21 is matched as a whole code outside the families. Its step of 2 reflects the
      // interleaved chroma: neighbouring samples of one chroma channel lie two bytes apart.
      if (code == MPAF_YUV_NV21) {
        *d = {2, 2, 8, 3, 2};
        return true;
      }
      return false;
  }
}

}  // namespace

MRESULT MdUtilsFormatColorIDEx(MDWord code, MDWord *hFactor, MDWord *vFactor, MDWord *bitsPerPixel,
                               MDWord *planes, MDWord *chromaStep) {
  FormatDesc d;
  if (!Describe(code, &d)) return QM_ERR_UNSUPPORTED;
  Put(hFactor, d.h);
  Put(vFactor, d.v);
  Put(bitsPerPixel, d.bits);
  Put(planes, d.planes);
  Put(chromaStep, d.step);
  return QM_OK;
}

// Without the chroma step, NV21 and a planar 2 x 2 format give the same answer here; callers that
// must tell them apart need the Ex form.
MRESULT MdUtilsFormatColorID(MDWord code, MDWord *hFactor, MDWord *vFactor, MDWord *bitsPerPixel,
                             MDWord *planes) {
  return MdUtilsFormatColorIDEx(code, hFactor, vFactor, bitsPerPixel, planes, MNull);
}

MDWord MdUtilsFormatOldColorID(MDWord id, MDWord *hFactor, MDWord *vFactor, MDWord *bitsPerPixel,
                               MDWord *planes) {
  // An id that no case below names keeps this description: one plane, 8 bits, no subsampling.
  // There is no error status, so the returned code is the caller's other source of information.
  FormatDesc d = {1, 1, 8, 1, 1};
  MDWord code = MdUtilsOldColorID2New(id);
  switch (id) {
    case 1: case 2: case 3: case 4:
      d.bits = 24;
      break;
    case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14:
    case 17: case 31: case 32: case 33: case 40: case 41:
      d.bits = 16;
      break;
    case 15: case 39: case MPAF_YUV_NV21:
      d.h = d.v = 2;
      d.planes = 3;
      break;
    case 19: d.v = 2; d.planes = 3; break;
    case 20: d.h = 2; d.planes = 3; break;
    case 21: d.planes = 3; break;
    case 42: d.h = 4; d.planes = 3; break;
    case 43: d.v = 4; d.planes = 3; break;
    case 22: case 26: d.bits = 1; break;
    case 23: case 27: d.bits = 2; break;
    case 24: case 28: d.bits = 4; break;
    case 25: case 29: d.bits = 8; break;
    case 30: d.bits = 16; break;
    case 34: case 35: case 36: case 37: d.bits = 32; break;
    default: break;
  }
  Put(hFactor, d.h);
  Put(vFactor, d.v);
  Put(bitsPerPixel, d.bits);
  Put(planes, d.planes);
  return code;
}
