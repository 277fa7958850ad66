// color_depth.cpp - bits per pixel of a PixelArrayFormat id.
#include "imaging/color_depth.h"

// Maps a format id to its pixel depth with a fixed switch; an id without a single depth here
// yields 0, so callers should test before dividing by it.
MDWord MdUtilsGetColorDepth(MDWord format) {
  switch (format) {
    case 1: case 2: case 3: case 4:
      return 24;
    case 5: case 6: case 17: case 31: case 32: case 33:
      return 16;
    case 22: case 26:
      return 1;
    case 23: case 27:
      return 2;
    case 24: case 28:
      return 4;
    case 25: case 29:
      return 8;
    case 30:
      return 16;
    case 34: case 35: case 36: case 37:
      return 32;
    default:
      return 0;
  }
}
