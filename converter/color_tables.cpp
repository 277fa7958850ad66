// Colour-conversion tables: the 16.16 matrices of BT.601 and BT.709 in studio
// and full range, the adjustment arithmetic (brightness, contrast,
// saturation folded into the coefficients), and the table blocks that the
// kernels read instead of multiplying.
#include <string.h>

#include "converter/pp_types.h"
#include "qmmem.h"

namespace {

// Luma gain; Cr to red; Cr to green; Cb to blue; Cb to green; red, green, blue offsets.
const MLong MYUV2RGB601[8] = {76605, 105048, 53510, 132796, 25788, 14671780, 8924535, 18223517};
// Full range has a luma gain of exactly 1.0, so its red and blue offsets are little more than the
// chroma centre: 128 x 91881 = 11760768, against 11760828 here.
const MLong MYCBCR2RGB601[8] = {65536, 91881, 46802, 116130, 22554, 11760828, 8877496, 14864613};
const MLong MYUV2RGB709[8] = {76605, 117952, 35062, 138982, 14031, 16323497, 5058226, 19015401};
const MLong MYCBCR2RGB709[8] = {65536, 103206, 30677, 121609, 12275, 13210380, 5497894, 15565901};
// Y from R, G, B; U from R, G (subtracted), U from B; V from R; V from G, B (subtracted).
const MLong MRGB2YUV601[9] = {16763, 32910, 6391, 9676, 18999, 28672, 28672, 24012, 4663};
const MLong MRGB2YCBCR601[9] = {19595, 38470, 7471, 11058, 21710, 32768, 32768, 27439, 5329};
const MLong MRGB2YUV709[9] = {11921, 40095, 4050, 6573, 22099, 28672, 28672, 26044, 2629};
const MLong MRGB2YCBCR709[9] = {13933, 46871, 4732, 7510, 25258, 32768, 32768, 29766, 3005};

// An adjustment as a factor step: halved when negative.
MLong Half(MLong h) { return h < 0 ? (h >> 1) : h; }

// Keeps the low 32 bits; going through unsigned makes overflow wrap.
MLong Wrap(int64_t v) { return (MLong)(uint32_t)(uint64_t)v; }

MDWord *AllocTable(MPPContext *ctx, MDWord bytes) {
  ctx->pTable = (MDWord *)MMemAlloc(MNull, bytes);
  if (ctx->pTable == MNull) return MNull;
  memset(ctx->pTable, 0, bytes);
  ctx->dwTableSize = bytes;
  return ctx->pTable;
}

}  // namespace

// Multiplies by an 8-bit fraction, 256 being 1.0. Rounding works on magnitudes and the sign
// returns last, so halves go away from zero: 3 x 128 gives 2 and -3 x 128 gives -2.
MLong MUL16x32_8Bit(MLong a, MLong b) {
  int64_t ua = a < 0 ? -(int64_t)a : a, ub = b < 0 ? -(int64_t)b : b;
  int64_t r = (ua * ub + 128) >> 8;
  return ((a < 0) != (b < 0)) ? Wrap(-r) : Wrap(r);
}

// Scales a gain by contrast, and by saturation too for chroma. A setting of 64 doubles it (256 + 4
// x 64 = 512); -128 is halved to -64 and brings it to 0.
MLong MCMul(const MPPContext *ctx, MLong *out, MLong value, MBool chroma) {
  MLong x = value;
  if (chroma) x = MUL16x32_8Bit(256 + 4 * Half(ctx->Param.lSaturation), x);
  x = MUL16x32_8Bit(256 + 4 * Half(ctx->Param.lContrast), x);
  if (out != MNull) *out = x;
  return x;
}

// Moves an offset to match the gains MCMul scales. The saturation term cancels the gain's change
// at chroma 128, so neutral colours stay neutral; contrast then stretches the offset's distance
// from centre.
MLong MCAdd(const MPPContext *ctx, MLong *out, MLong base, MLong centre, MLong coefficient) {
  MLong hs = Half(ctx->Param.lSaturation), hc = Half(ctx->Param.lContrast);
  MLong t = Wrap((int64_t)base + ((-(4 * (int64_t)hs * coefficient)) >> 1));
  MLong r = Wrap((int64_t)t + MUL16x32_8Bit(-4 * hc, Wrap((int64_t)centre - t)));
  if (out != MNull) *out = r;
  return r;
}

MRESULT MBuildYUV2RGBTable(MPPContext *ctx) {
  const MLong *T = MYUV2RGB601;
  switch (ctx->SrcDesc.dwColorSpace) {
    case MPP_CS_BT601_FULL: T = MYCBCR2RGB601; break;
    case MPP_CS_BT709_FULL: T = MYCBCR2RGB709; break;
    case MPP_CS_BT709_STUDIO: T = MYUV2RGB709; break;
    default: break;
  }
  // Must precede the MCMul and MCAdd calls, which read these fields. The handle's own settings are
  // changed; brightness still applies.
  if (ctx->SrcConv.dwClass == kClassGrey) ctx->Param.lContrast = ctx->Param.lSaturation = 0;
  const int64_t b = ctx->Param.lBrightness;
  MLong kY = MCMul(ctx, MNull, T[0], 0);
  MLong kR = MCMul(ctx, MNull, T[1], 1);
  MLong kGr = MCMul(ctx, MNull, -T[2], 1);
  MLong kB = MCMul(ctx, MNull, T[3], 1);
  MLong kGb = MCMul(ctx, MNull, -T[4], 1);
  MLong cR = MCAdd(ctx, MNull, Wrap(b * T[0] - T[5]), 0x800000, T[1]);
  // Green gets its rounding half, 32768, here; red and blue get theirs when the entries are built.
  MLong cG = MCAdd(ctx, MNull, Wrap(T[6] + b * T[0] + 32768), 0x800000, -T[4] - T[2]);
  MLong cB = MCAdd(ctx, MNull, Wrap(b * T[0] - T[7]), 0x800000, T[3]);

  // Index offset and shift per channel (red, green, blue).
  MLong o[3] = {512, 512, 512}, s[3] = {0, 0, 0};
  bool sixteen = ctx->DstConv.lBitsPerPixel == 16;
  if (sixteen)
    for (int k = 0; k < 3; ++k) {
      bool five = ctx->lDstMaskSize[k] == 5;
      o[k] = five ? 64 : 288;
      s[k] = five ? 3 : 2;
    }
  // Three tables of 256 four-byte entries take 3072 bytes; the clamp bytes before them take 480
  // (160 + 320) or 1280. The indexes below count MDWords, not bytes.
  MDWord size = sixteen ? 3552 : 4352;
  ctx->bClip8 = !sixteen;
  MDWord *table = AllocTable(ctx, size);
  if (table == MNull) return QM_ERR_NO_MEMORY;
  ctx->lCbIndex = (MLong)(size - 2048) / 4;
  ctx->lCrIndex = (MLong)(size - 1024) / 4;
  ctx->lYIndex = (MLong)(size - 3072) / 4;

  MByte *clamp = (MByte *)table;
  if (sixteen) {
    // Channel sums can leave the 5-bit range, so the bias of 64 keeps the index non-negative: v =
    // 40 reads byte 104, which holds 31.
    for (int v = -64; v < 96; ++v) clamp[64 + v] = (MByte)(v < 0 ? 0 : v > 31 ? 31 : v);
    for (int v = -128; v < 192; ++v) clamp[160 + 128 + v] = (MByte)(v < 0 ? 0 : v > 63 ? 63 : v);
  } else {
    for (int v = -512; v < 768; ++v) clamp[512 + v] = (MByte)(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  MDWord *Y = table + ctx->lYIndex, *Cb = table + ctx->lCbIndex, *Cr = table + ctx->lCrIndex;
  // The same gains and biased offsets that the loop below tabulates, kept as plain numbers in the
  // handle.
  const MDWord lane[8] = {16u * (uint32_t)kY,
                          (uint32_t)cB + ((uint32_t)o[2] << (16 + s[2])) + 32768u,
                          (uint32_t)kB,
                          16u * (uint32_t)kGb,
                          (uint32_t)cR + ((uint32_t)o[0] << (16 + s[0])) + 32768u,
                          (uint32_t)kR,
                          (uint32_t)cG + ((uint32_t)o[1] << (16 + s[1])),
                          (uint32_t)kGr};
  for (int k = 0; k < 8; ++k) ctx->dwYuvLane[k] = lane[k];
  for (uint32_t i = 0; i < 256; ++i) {
    // Puts the luma value at bit 20, the scale of the upper halves below: with kY = 65536, i = 200
    // gives 200 << 20.
    Y[i] = 16u * i * (uint32_t)kY;
    // The upper half is blue with four fraction bits, already carrying the clamp bias and
    // rounding. The sum is made unsigned, then cast so that the shift keeps its sign.
    int32_t cbHigh = (int32_t)((uint32_t)cB + ((uint32_t)o[2] << (16 + s[2])) + 32768u + i * (uint32_t)kB) >> 12;
    // Green's share, also with four fraction bits: kGb = -22554 at i = 128 gives -705, about -44.
    // The mask below keeps its sign bits out of the blue half.
    int32_t cbLow = (int32_t)(16u * i * (uint32_t)kGb) >> 16;
    Cb[i] = ((uint32_t)cbHigh << 16) | ((uint32_t)cbLow & 0xffffu);
    int32_t crHigh = (int32_t)((uint32_t)cR + ((uint32_t)o[0] << (16 + s[0])) + 32768u + i * (uint32_t)kR) >> 12;
    int32_t crLow = (int32_t)(((uint32_t)cG + ((uint32_t)o[1] << (16 + s[1])) + i * (uint32_t)kGr) << 4) >> 16;
    Cr[i] = ((uint32_t)crHigh << 16) | ((uint32_t)crLow & 0xffffu);
  }
  return QM_OK;
}

MRESULT MBuildRGB2YUVTable(MPPContext *ctx) {
  const MLong *M = MRGB2YUV601;
  switch (ctx->DstDesc.dwColorSpace) {
    case MPP_CS_BT601_FULL: M = MRGB2YCBCR601; break;
    case MPP_CS_BT709_FULL: M = MRGB2YCBCR709; break;
    case MPP_CS_BT709_STUDIO: M = MRGB2YUV709; break;
    // Stored back so that the bit test below agrees with the matrix chosen.
    default: ctx->DstDesc.dwColorSpace = MPP_CS_BT601_STUDIO; break;
  }
  MDWord *P = AllocTable(ctx, 8192);
  if (P == MNull) return QM_ERR_NO_MEMORY;
  // 0x100000 is 16 in 16.16, added once per luma sum through the red table.
  uint32_t studio = (ctx->DstDesc.dwColorSpace & 1u) ? 0x100000u : 0;
  for (uint32_t i = 0; i < 256; ++i) {
    P[i] = i * (uint32_t)M[0] + studio;
    P[256 + i] = i * (uint32_t)M[1];
    P[512 + i] = i * (uint32_t)M[2];
    // Negative terms are stored modulo 2^32, so adding an entry subtracts.
    P[768 + i] = 0u - i * (uint32_t)M[3];
    P[1024 + i] = 0u - i * (uint32_t)M[4];
    // Holds the chroma centre, 128 in 16.16. Each matrix row of chroma weights cancels for grey,
    // leaving exactly that centre.
    P[1280 + i] = 0x800000u + i * (uint32_t)M[6];  // V from red, also U from blue (equal)
    P[1536 + i] = 0u - i * (uint32_t)M[7];
    P[1792 + i] = 0u - i * (uint32_t)M[8];
  }
  return QM_OK;
}

// Levels between YUV ranges (luma entries 0-255, chroma 256-511). Built for
// the record; the kernels copy YUV levels unchanged.
MRESULT MBuildLevelTable(MPPContext *ctx) {
  MDWord srcRange = ctx->SrcDesc.dwColorSpace & 3u, dstRange = ctx->DstDesc.dwColorSpace & 3u;
  const int64_t b = ctx->Param.lBrightness;
  MLong lumaMul, lumaAdd, chromaMul, chromaAdd;
  if (srcRange == 2 && dstRange == 1) {
    lumaMul = 56066, lumaAdd = Wrap((b * 65536) + 0x100000), chromaMul = 57344, chromaAdd = 0x100000;
  } else if (srcRange == 1 && dstRange == 2) {
    lumaMul = 76608, lumaAdd = Wrap((b * 65536) - 1225728), chromaMul = 74901, chromaAdd = -1198372;
  } else {
    // Other pairs, equal ranges included, get unit gains, and both descriptors are set to range 1
    // with their higher bits kept.
    ctx->SrcDesc.dwColorSpace = (ctx->SrcDesc.dwColorSpace & ~3u) | 1u;
    ctx->DstDesc.dwColorSpace = (ctx->DstDesc.dwColorSpace & ~3u) | 1u;
    lumaMul = 0x10000, lumaAdd = Wrap(b * 65536), chromaMul = 0x10000, chromaAdd = 0;
  }
  MLong mul[2], add[2];
  MCMul(ctx, &mul[0], lumaMul, 0);
  MCMul(ctx, &mul[1], chromaMul, 1);
  // A zero coefficient switches off the saturation term, which luma must not get.
  MCAdd(ctx, &add[0], lumaAdd, 0x800000, 0);
  MCAdd(ctx, &add[1], chromaAdd, 0x800000, chromaMul);
  MByte *levels = (MByte *)AllocTable(ctx, 512);
  if (levels == MNull) return QM_ERR_NO_MEMORY;
  for (int part = 0; part < 2; ++part)
    for (int64_t i = 0; i < 256; ++i) {
      // Rounds, then clamps: going from range 1 to 2 without adjustments, luma 235 comes to 256
      // and is stored as 255.
      int64_t v = ((int64_t)add[part] + 32768 + i * mul[part]) >> 16;
      levels[part * 256 + i] = (MByte)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  return QM_OK;
}
