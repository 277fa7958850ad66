// PNG fixtures and the arrays PIL reads from them (tools/codecs/
// make_png_gif_fixtures.py), and the decoder's rows in the same form.
#ifndef QM_TESTS_SUPPORT_PNG_REF_H
#define QM_TESTS_SUPPORT_PNG_REF_H

#include <string>
#include <vector>

namespace qmtest {

struct PngRef {
  int width = 0, height = 0, channels = 0;
  std::vector<unsigned char> samples;  // row-major, channels per pixel
};

bool ReadPngRef(const std::string &path, PngRef *out);
bool WritePngRef(const std::string &path, const PngRef &ref);

// One decoded row (the decoder's layout for the colour type and depth after
// stripping) as PIL's samples: sub-byte pixels unpacked, sub-byte grey scaled
// to 0..255, colour turned from B, G, R (A) to R, G, B (A).
std::vector<unsigned char> RowAsPil(const unsigned char *row, int width, int colorType,
                                    int depth);

// PIL reads 16-bit grey with alpha as R, G, B, A: a row of grey, alpha pairs
// in that form (other colour types and channel counts come back as given).
std::vector<unsigned char> AsRefChannels(std::vector<unsigned char> v, int colorType, int channels);

}  // namespace qmtest

#endif  // QM_TESTS_SUPPORT_PNG_REF_H
