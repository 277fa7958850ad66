/*
 * enc_rgb2ycc.cpp - RGB to YCbCr for one MCU, with the chroma averaged
 * over the pixels of each subsampling group that lie inside the image.
 */
#include "codecs/jpeg/enc_mcu.h"

namespace {

/* Group size per averaging kind: 0 none, 1 vertical pairs, 2 horizontal
 * pairs, 3 2x2, 4 no chroma. */
const MByte kGroupW[5] = {1, 1, 2, 2, 0};
const MByte kGroupH[5] = {1, 2, 1, 2, 0};

// n is 1, 2 or 4, because the image edge cuts a group along straight lines and never leaves three
// pixels. Halves round up: 7 over 2 gives 4.
inline MByte Mean(MLong sum, MLong n) {
  return (MByte)(n == 4 ? (sum + 2) >> 2 : n == 2 ? (sum + 1) >> 1 : sum);
}

} // namespace

// Converts one MCU into rgbBlock and points the components at it with sizes local to that MCU,
// which is why JpgEncRGBMCU then codes it as position (0, 0).
MVoid JpgEncRGB2YCbCr(JpgEncoder *enc, MLong col, MLong row) {
  const int32_t(&T)[8][256] = jpg_rgb2ycc_tbl;
  const MLong mw = 8 * enc->maxH, mh = 8 * enc->maxV;
  const MLong x0 = mw * col, y0 = mh * row;
  // Pixels of this MCU that exist: at width 100 with 16-pixel MCUs, column 6 starts at 96 and has
  // 4.
  MLong cw = enc->width - x0, ch = enc->bandLines - y0;
  if (cw > mw) cw = mw;
  if (ch > mh) ch = mh;
  if (cw < 0) cw = 0;
  if (ch < 0) ch = 0;

  const MLong step = enc->layout == 16 ? 3 : 1;
  const MLong kind = jpg_yccsubsample_tbl[enc->colorMode];
  const MLong gw = kGroupW[kind], gh = kGroupH[kind];
  const MByte *R = enc->rgb[0], *G = enc->rgb[1], *B = enc->rgb[2];
  const MInt64 pitch = enc->rgbPitch;

  JpgEncComp *Y = enc->comp[0];
  MByte *ybuf = enc->rgbBlock;
  const MLong ypitch = 8 * Y->h;
  // Chroma is first held at full resolution, since averaging needs neighbours from the next line
  // too.
  MByte cb[16 * 16], cr[16 * 16];
  for (MLong y = 0; y < ch; ++y) {
    const MInt64 line = pitch * (y0 + y);
    for (MLong x = 0; x < cw; ++x) {
      const MInt64 at = line + (MInt64)step * (x0 + x);
      const MLong r = R[at], g = G[at], b = B[at];
      ybuf[ypitch * y + x] = (MByte)((T[0][r] + T[1][g] + T[2][b]) >> 16);
      if (gw) {
        cb[16 * y + x] = (MByte)(((T[3][r] + T[4][g] + T[5][b]) >> 16) & 255);
        // T[5] serves twice, as blue's share of Cb and red's share of Cr.
        cr[16 * y + x] = (MByte)(((T[5][r] + T[6][g] + T[7][b]) >> 16) & 255);
      }
    }
  }
  Y->samples = ybuf;
  Y->pitch = ypitch;
  Y->step = 1;
  Y->width = Y->visWidth = Y->h * cw / enc->maxH;
  Y->height = Y->visHeight = Y->v * ch / enc->maxV;
  if (enc->compCount == 1 || !gw) return;

  // The chroma blocks follow the luma: with 2x2 luma they start at bytes 256 and 320 of the 384.
  MByte *out[2] = {ybuf + 64 * Y->h * Y->v, ybuf + 64 * Y->h * Y->v + 64};
  const MByte *in[2] = {cb, cr};
  const MLong ow = (cw + gw - 1) / gw, oh = (ch + gh - 1) / gh;
  for (MLong k = 0; k < 2; ++k) {
    for (MLong y = 0; y < oh; ++y)
      for (MLong x = 0; x < ow; ++x) {
        MLong sum = 0, n = 0;
        for (MLong dy = 0; dy < gh; ++dy)
          for (MLong dx = 0; dx < gw; ++dx) {
            const MLong px = gw * x + dx, py = gh * y + dy;
            if (px < cw && py < ch) sum += in[k][16 * py + px], ++n;
          }
        out[k][8 * y + x] = Mean(sum, n);
      }
    JpgEncComp *c = enc->comp[1 + k];
    c->samples = out[k];
    c->pitch = 8;
    c->step = 1;
    // Rounded down, unlike visWidth: 5 pixels at half width give width 2 and visWidth 3, so the
    // edge routine repeats column 1.
    c->width = c->h * cw / enc->maxH;
    c->height = c->v * ch / enc->maxV;
    c->visWidth = ow;
    c->visHeight = oh;
  }
}
