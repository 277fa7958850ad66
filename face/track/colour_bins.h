/*
 * colour_bins.h - the 11 x 11 x 11 colour bins of the face colour models.
 *
 * A bin index is 121 * bY + 11 * bU + bV (0 .. 1330). In normal mode every
 * component is split into bins of 24 grey levels (240 .. 255 share the last
 * one); in dark mode the chroma bins are 4 levels wide around neutral grey,
 * because a stretched dark frame keeps its colours close to 128.
 */
#ifndef FACE_TRACK_COLOUR_BINS_H
#define FACE_TRACK_COLOUR_BINS_H

#include "qmcomdef.h"

/* min(10, i / 3) for i = value >> 3. */
extern const MLong af_hist_bin_array[32];
/* af_hist_bin_array three times, multiplied by 121 (luma), 11 (U) and 1 (V). */
extern const MLong af_hist_bin_array_2[96];

namespace qmface {

inline MLong ColourBin(MByte y, MByte u, MByte v) {
  return af_hist_bin_array_2[y >> 3] + af_hist_bin_array_2[32 + (u >> 3)] +
         af_hist_bin_array_2[64 + (v >> 3)];
}

inline MLong DarkChromaBin(MByte c) {
  MLong b = ((MLong)c - 108) >> 2;
  return b < 0 ? 0 : (b > 10 ? 10 : b);
}

inline MLong ColourBinDark(MByte y, MByte u, MByte v) {
  return af_hist_bin_array_2[y >> 3] + 11 * DarkChromaBin(u) + DarkChromaBin(v);
}

}  // namespace qmface

#endif /* FACE_TRACK_COLOUR_BINS_H */
