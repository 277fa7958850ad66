// Picks the inverse DCT kernels for this processor.
#include "codecs/jpeg/jpg_idct.h"

MVoid JpgIdctChoose(JpgIdctSet *set, MDWord cpuFeatures) {
  set->byScale[0] = JpgDQIDCT8_ARMV5;
  set->byScale[1] = JpgDQIDCT4_ARMV5;
  set->byScale[2] = JpgDQIDCT2_ARMV5;
  set->byScale[3] = JpgDQIDCT1;
}
