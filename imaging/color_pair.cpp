// The pairing of PixelArrayFormat ids with colour IDs. Primary YUV codes carry
// the full-range BT.601 selector; their alias rows carry selector 0 so that
// both map back to the same id. Row order matters: codes shared by two ids
// map back to the lower one.
#include "imaging/pixel_format.h"

// Translates between format ids and colour IDs by scanning one table in both directions. Going
// from id to code skips alias rows, so each listed id has one code; going back accepts alias rows
// too. A round trip can change the id: PAF_YCrYCb gives 0x50001210, which returns as PAF_YVYU. The
// array size comes from the header, so a new row needs that constant raised as well.
const MColorPair g_arrColorPair[kColorPairCount] = {
    {PAF_R8G8B8, 0x16001777u, 0},    {PAF_B8G8R8, 0x16000777u, 0},
    {PAF_R6G6B6, 0x16000555u, 0},    {PAF_B6G6R6, 0x16001555u, 0},
    {PAF_R5G6B5, 0x15000454u, 0},    {PAF_B5G6R5, 0x15001454u, 0},
    {PAF_YVYU, 0x50001210u, 0},      {PAF_YVYU, 0x50000210u, 1},
    {PAF_YUYV, 0x50001010u, 0},      {PAF_YUYV, 0x50000010u, 1},
    {PAF_UYVY, 0x50001410u, 0},      {PAF_UYVY, 0x50000410u, 1},
    {PAF_VYUY, 0x50001610u, 0},      {PAF_VYUY, 0x50000610u, 1},
    {PAF_YCrYCb, 0x50001210u, 0},    {PAF_YCrYCb, 0x50000210u, 1},
    {PAF_YCbYCr, 0x50001010u, 0},    {PAF_YCbYCr, 0x50000010u, 1},
    {PAF_CrYCbY, 0x50001610u, 0},    {PAF_CrYCbY, 0x50000610u, 1},
    {PAF_CbYCrY, 0x50001410u, 0},    {PAF_CbYCrY, 0x50000410u, 1},
    {PAF_YUV420PL, 0x50001811u, 0},  {PAF_YUV420PL, 0x50000811u, 1},
    {PAF_R4G4B4, 0x15000333u, 0},    {PAF_B4G4R4, 0x15001333u, 0},
    {PAF_YUV422VPL, 0x50001801u, 0}, {PAF_YUV422VPL, 0x50000801u, 1},
    {PAF_YUV422HPL, 0x50001810u, 0}, {PAF_YUV422HPL, 0x50000810u, 1},
    {PAF_YUV444PL, 0x50001800u, 0},  {PAF_YUV444PL, 0x50000800u, 1},
    {PAF_INDEX1, 0x41000000u, 0},    {PAF_INDEX2, 0x42000000u, 0},
    {PAF_INDEX4, 0x43000000u, 0},    {PAF_INDEX8, 0x44000000u, 0},
    {PAF_GRAY1, 0x61000000u, 0},     {PAF_GRAY2, 0x62000000u, 0},
    {PAF_GRAY4, 0x63000000u, 0},     {PAF_GRAY8, 0x64001000u, 0},
    {PAF_GRAY8, 0x64000000u, 1},     {PAF_GRAY16, 0x65000000u, 0},
    {PAF_R5G5B5, 0x15000444u, 0},    {PAF_B5G5R5, 0x15001444u, 0},
    {PAF_A8R8G8B8, 0x37001777u, 0},  {PAF_B8G8R8A8, 0x37000777u, 0},
    {PAF_YV12, 0x50001a11u, 0},      {PAF_YV12, 0x50000a11u, 1},
    {PAF_UYVY2, 0x50001510u, 0},     {PAF_UYVY2, 0x50000510u, 1},
    {PAF_VYUY2, 0x50001710u, 0},     {PAF_VYUY2, 0x50000710u, 1},
    {42, 0x50001830u, 0},            {42, 0x50000830u, 1},
    {43, 0x50001803u, 0},            {43, 0x50000803u, 1},
};

MDWord MdUtilsOldColorID2New(MDWord id) {
  for (const MColorPair &row : g_arrColorPair)
    if (row.dwOldID == id && row.bAlias == 0) return row.dwColorID;
  // An unlisted id is handed back as it came, so the result alone does not tell a caller that the
  // lookup failed.
  return id;
}

MDWord MdUtilsNewColorID2Old(MDWord code) {
  for (const MColorPair &row : g_arrColorPair)
    if (row.dwColorID == code) return row.dwOldID;
  return code;
}
