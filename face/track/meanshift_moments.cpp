/*
 * meanshift_moments.cpp - moments of the mean-shift weight image.
 */
#include "face/track/meanshift.h"

// Sums the weights row by row in one pass, so that m01 needs just one multiplication per row;
// missing image data or a rectangle outside the image gives three zeros.
MVoid afMoments_00_10_01(const afImage *weights, const MLong rect[4], MInt64 *m00, MInt64 *m10,
                         MInt64 *m01) {
  MInt64 s00 = 0, s10 = 0, s01 = 0;
  if (weights && weights->data && rect) {
    const MLong l = rect[0] > 0 ? rect[0] : 0;
    const MLong t = rect[1] > 0 ? rect[1] : 0;
    const MLong r = rect[2] < weights->width - 1 ? rect[2] : weights->width - 1;
    const MLong b = rect[3] < weights->height - 1 ? rect[3] : weights->height - 1;
    for (MLong y = t; y <= b; ++y) {
      const MByte *row = weights->data + (ptrdiff_t)y * weights->rowBytes;
      MInt64 rowSum = 0, rowCols = 0;
      for (MLong x = l; x <= r; ++x) {
        const MLong w = row[x];
        rowSum += w;
        // Counted from rect[0], not from the clipped l: with rect[0] = -2, column 0 counts as 3.
        rowCols += (MInt64)(x - rect[0] + 1) * w;
      }
      s00 += rowSum;
      s10 += rowCols;
      s01 += (MInt64)(y - rect[1] + 1) * rowSum;
    }
  }
  if (m00) *m00 = s00;
  if (m10) *m10 = s10;
  if (m01) *m01 = s01;
}
