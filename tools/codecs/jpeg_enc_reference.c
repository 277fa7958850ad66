/*
 * jpeg_enc_reference - writes TurboJPEG's RGB to YCbCr planes
 * (tjEncodeYUVPlanes) of a PPM picture for the JPEG encoder tests, in 4:4:4,
 * 4:2:0, 4:2:2, 4:4:0 and grey.
 *
 * Usage: jpeg_enc_reference OUT_DIR FILE.ppm
 * Writes OUT_DIR/NAME.KIND.yuv (KIND = 444, 420, 422, 440, grey): u32 plane
 * count, then per plane u32 width, u32 height and the bytes (little-endian
 * words, as the decoder's reference files). Built for the host only; the ARM
 * test run reads what it wrote.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <turbojpeg.h>

static void put32(FILE *f, uint32_t v) {
  unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                        (unsigned char)(v >> 24)};
  fwrite(b, 1, 4, f);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s OUT_DIR FILE.ppm\n", argv[0]);
    return 2;
  }
  int w = 0, h = 0, pf = TJPF_RGB;
  unsigned char *rgb = tjLoadImage(argv[2], &w, 1, &h, &pf, 0);
  if (!rgb) {
    fprintf(stderr, "%s: %s\n", argv[2], tjGetErrorStr());
    return 1;
  }
  const char *base = strrchr(argv[2], '/');
  base = base ? base + 1 : argv[2];
  char name[256];
  snprintf(name, sizeof name, "%s", base);
  char *dot = strrchr(name, '.');
  if (dot) *dot = 0;
  static const struct {
    const char *kind;
    int samp, sx, sy;
  } kinds[] = {{"444", TJSAMP_444, 1, 1}, {"420", TJSAMP_420, 2, 2}, {"422", TJSAMP_422, 2, 1},
               {"440", TJSAMP_440, 1, 2}, {"grey", TJSAMP_GRAY, 1, 1}};
  tjhandle tj = tjInitCompress();
  int status = 0;
  for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
    const int grey = kinds[k].samp == TJSAMP_GRAY;
    const int cw = (w + kinds[k].sx - 1) / kinds[k].sx, ch = (h + kinds[k].sy - 1) / kinds[k].sy;
    unsigned char *planes[3] = {malloc((size_t)w * h), malloc((size_t)cw * ch), malloc((size_t)cw * ch)};
    int strides[3] = {w, cw, cw};
    if (tjEncodeYUVPlanes(tj, rgb, w, 0, h, pf, planes, strides, kinds[k].samp, 0) != 0) {
      fprintf(stderr, "%s %s: %s\n", argv[2], kinds[k].kind, tjGetErrorStr2(tj));
      status = 1;
    } else {
      char out[1024];
      snprintf(out, sizeof out, "%s/%s.%s.yuv", argv[1], name, kinds[k].kind);
      FILE *f = fopen(out, "wb");
      if (!f) {
        status = 1;
      } else {
        const int n = grey ? 1 : 3;
        put32(f, (uint32_t)n);
        for (int p = 0; p < n; ++p) {
          const int pw = p ? cw : w, ph = p ? ch : h;
          put32(f, (uint32_t)pw);
          put32(f, (uint32_t)ph);
          fwrite(planes[p], 1, (size_t)pw * ph, f);
        }
        if (fclose(f) != 0) status = 1;
      }
    }
    for (int p = 0; p < 3; ++p) free(planes[p]);
  }
  tjDestroy(tj);
  tjFree(rgb);
  return status;
}
