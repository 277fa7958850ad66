/*
 * engine_stretch.cpp - the dark-frame stretch (a logarithmic map of the
 * image's own grey range) and the upside-down turn of the grey image and
 * the search mask.
 */
#include "face/engine/engine_internal.h"

#include <string.h>

/* tools/face_engine/make_log_table.py */
const MLong fpaf_afLogTab[256] = {
    0, 726817, 1151978, 1453634, 1687617, 1878795, 2040434, 2180452,
    2303956, 2414435, 2514375, 2605613, 2689544, 2767252, 2839596, 2907269,
    2970839, 3030774, 3087468, 3141252, 3192413, 3241192, 3287803, 3332430,
    3375235, 3416361, 3455935, 3494069, 3530865, 3566413, 3600796, 3634087,
    3666353, 3697657, 3728052, 3757591, 3786321, 3814285, 3841522, 3868070,
    3893962, 3919230, 3943904, 3968010, 3991574, 4014621, 4037172, 4059248,
    4080869, 4102053, 4122817, 4143179, 4163152, 4182752, 4201993, 4220887,
    4239446, 4257683, 4275607, 4293231, 4310563, 4327614, 4344391, 4360904,
    4377162, 4393171, 4408939, 4424474, 4439782, 4454870, 4469743, 4484409,
    4498872, 4513139, 4527214, 4541103, 4554810, 4568340, 4581698, 4594887,
    4607913, 4620780, 4633490, 4646048, 4658457, 4670721, 4682844, 4694827,
    4706676, 4718392, 4729979, 4741438, 4752775, 4763989, 4775086, 4786065,
    4796932, 4807686, 4818332, 4828870, 4839304, 4849635, 4859865, 4869996,
    4880031, 4889970, 4899816, 4909570, 4919234, 4928810, 4938300, 4947704,
    4957025, 4966264, 4975421, 4984500, 4993501, 5002425, 5011274, 5020048,
    5028750, 5037381, 5045941, 5054431, 5062853, 5071209, 5079498, 5087722,
    5095882, 5103979, 5112014, 5119988, 5127902, 5135757, 5143553, 5151292,
    5158973, 5166599, 5174170, 5181687, 5189150, 5196561, 5203919, 5211226,
    5218483, 5225690, 5232847, 5239956, 5247018, 5254031, 5260999, 5267920,
    5274796, 5281627, 5288414, 5295157, 5301858, 5308515, 5315131, 5321705,
    5328238, 5334731, 5341184, 5347597, 5353971, 5360307, 5366605, 5372865,
    5379088, 5385274, 5391425, 5397539, 5403617, 5409661, 5415670, 5421645,
    5427586, 5433493, 5439368, 5445209, 5451019, 5456796, 5462542, 5468256,
    5473939, 5479592, 5485214, 5490807, 5496370, 5501903, 5507407, 5512883,
    5518330, 5523749, 5529140, 5534504, 5539840, 5545149, 5550432, 5555688,
    5560918, 5566122, 5571300, 5576452, 5581580, 5586683, 5591760, 5596814,
    5601843, 5606848, 5611829, 5616787, 5621722, 5626633, 5631522, 5636387,
    5641231, 5646052, 5650851, 5655628, 5660383, 5665117, 5669830, 5674522,
    5679192, 5683842, 5688472, 5693081, 5697670, 5702239, 5706788, 5711318,
    5715828, 5720318, 5724790, 5729242, 5733676, 5738091, 5742488, 5746866,
    5751226, 5755568, 5759892, 5764198, 5768487, 5772758, 5777012, 5781249,
    5785468, 5789671, 5793857, 5798026, 5802179, 5806315, 5810435, 5814539,
};

namespace {

/* Builds the map of the image's range into table[0..255] and applies it;
 * returns the sum of the pixels before the stretch. */
MInt64 StretchWithMap(afImage *image, MLong *table) {
  // With a zero width or height these values stay: each log value lies below lo, so all 256 table
  // entries become 0.
  MLong lo = 0x7FFFFFFF, hi = 0;
  MLong range = 2;
  const MLong w = image->width, h = image->height;
  if (h > 0 && w > 0) {
    MByte seen[256];
    memset(seen, 0, sizeof(seen));
    for (MLong y = 0; y < h; ++y) {
      const MByte *row = image->data + (size_t)y * image->rowBytes;
      // Marking the levels that occur keeps the log lookups below to 256 at most, not one per
      // pixel.
      for (MLong x = 0; x < w; ++x) seen[row[x]] = 1;
    }
    for (int i = 0; i < 256; ++i) {
      if (!seen[i]) continue;
      if (fpaf_afLogTab[i] < lo) lo = fpaf_afLogTab[i];
      if (fpaf_afLogTab[i] > hi) hi = fpaf_afLogTab[i];
    }
    range = hi - lo;
  }
  MInt64 factor;
  // A single grey level gives lo == hi. Range 1 avoids dividing by zero; that level and darker
  // ones then map to 0, brighter ones to 255.
  if (range == 0) {
    range = 1;
    factor = (MInt64)255 << 20;
  } else {
    // Rounded down, so factor * range never passes 255 << 20. An image holding both 0 and 255 has
    // range 5814539 and factor 45: level 1 becomes 31, level 255 becomes 249.
    factor = ((MInt64)255 << 20) / range;
  }
  for (int i = 0; i < 256; ++i) {
    const MInt64 d = (MInt64)fpaf_afLogTab[i] - lo;
    // Levels outside the image's range are clamped, so the caller still gets a full,
    // non-decreasing map.
    table[i] = d < 0 ? 0 : d > range ? 255 : (MLong)((factor * d) >> 20);
  }
  MInt64 sum = 0;
  for (MLong y = 0; y < h; ++y) {
    MByte *row = image->data + (size_t)y * image->rowBytes;
    for (MLong x = 0; x < w; ++x) {
      // The sum has to take the pixel before the next line overwrites it.
      sum += row[x];
      row[x] = (MByte)table[row[x]];
    }
  }
  return sum;
}

}  // namespace

MInt64 LogTransformSum(afImage *image, afImage *table) {
  // An all-black image also sums to 0, so the result alone does not reveal a refused call. The
  // size fields of table are not read; its data must have room for 256 MLong values.
  if (image == nullptr || table == nullptr || image->data == nullptr || table->data == nullptr)
    return 0;
  return StretchWithMap(image, reinterpret_cast<MLong *>(table->data));
}

MVoid LogTransform(afImage *image, afImage *table) { (void)LogTransformSum(image, table); }

// Mirrors top to bottom only; bytes within a row keep their order. The buffer of flippedImage
// first serves as scratch for the mask, so it must hold the larger of mask and turned image and
// overlap neither input.
MVoid FlipYandMask(const afImage *grayImage, afImage *searchMask, afImage *flippedImage) {
  const MLong maskRow = searchMask->rowBytes, maskRows = searchMask->height;
  MByte *scratch = flippedImage->data;
  const size_t maskBytes = (size_t)maskRow * (size_t)maskRows;
  memcpy(scratch, searchMask->data, maskBytes);
  // Reading from the scratch copy keeps rows from being overwritten before use: with 3 rows, row 0
  // takes old row 2 and row 2 old row 0.
  for (MLong y = 0; y < maskRows; ++y)
    memcpy(searchMask->data + (size_t)y * maskRow, scratch + (size_t)(maskRows - 1 - y) * maskRow,
           (size_t)maskRow);
  const MLong rowBytes = grayImage->rowBytes, rows = grayImage->height;
  // This destroys the scratch copy, so it must follow the mask loop. The row spacing of
  // flippedImage may differ from grayImage's but must not be smaller.
  for (MLong y = 0; y < rows; ++y)
    memcpy(flippedImage->data + (size_t)y * flippedImage->rowBytes,
           grayImage->data + (size_t)(rows - 1 - y) * rowBytes, (size_t)rowBytes);
}
