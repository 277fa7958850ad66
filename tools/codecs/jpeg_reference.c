/*
 * jpeg_reference - writes libjpeg-turbo's view of JPEG files for the decoder
 * tests: the quantised coefficients (jpeg_read_coefficients) and the planes
 * of tjDecompressToYUVPlanes at 1/1, 1/2, 1/4 and 1/8.
 *
 * Usage: jpeg_reference OUT_DIR FILE.jpg...
 * For each FILE it writes OUT_DIR/NAME.coef and OUT_DIR/NAME.sK.yuv (K = 1, 2,
 * 4, 8; absent when TurboJPEG cannot decode the file to planes).
 *   .coef: u32 component count, then per component u32 blocks across, u32
 *          blocks down and that many blocks of 64 little-endian i16 in
 *          row-major order.
 *   .yuv:  u32 plane count, then per plane u32 width, u32 height, the bytes.
 * Built for the host only; the ARM test run reads what it wrote.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>
#include <turbojpeg.h>

static void put32(FILE *f, uint32_t v) {
  unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                        (unsigned char)(v >> 24)};
  fwrite(b, 1, 4, f);
}

static unsigned char *read_file(const char *path, unsigned long *size) {
  FILE *f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char *data = malloc(n > 0 ? (size_t)n : 1);
  if (data && fread(data, 1, (size_t)n, f) != (size_t)n) n = 0;
  fclose(f);
  *size = (unsigned long)n;
  return data;
}

static int write_coefficients(const char *out, const unsigned char *data, unsigned long size) {
  struct jpeg_decompress_struct cinfo;
  struct jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  jvirt_barray_ptr *arrays = jpeg_read_coefficients(&cinfo);
  FILE *f = fopen(out, "wb");
  if (!f) return 1;
  put32(f, (uint32_t)cinfo.num_components);
  for (int c = 0; c < cinfo.num_components; ++c) {
    jpeg_component_info *comp = &cinfo.comp_info[c];
    put32(f, comp->width_in_blocks);
    put32(f, comp->height_in_blocks);
    for (JDIMENSION row = 0; row < comp->height_in_blocks; ++row) {
      JBLOCKARRAY blocks = cinfo.mem->access_virt_barray((j_common_ptr)&cinfo, arrays[c], row, 1, FALSE);
      for (JDIMENSION col = 0; col < comp->width_in_blocks; ++col)
        for (int k = 0; k < 64; ++k) {
          uint16_t v = (uint16_t)blocks[0][col][k];
          unsigned char b[2] = {(unsigned char)v, (unsigned char)(v >> 8)};
          fwrite(b, 1, 2, f);
        }
    }
  }
  fclose(f);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

static void write_planes(const char *out, const unsigned char *data, unsigned long size, int denom) {
  tjhandle tj = tjInitDecompress();
  int width, height, subsamp, colorspace;
  if (tjDecompressHeader3(tj, data, size, &width, &height, &subsamp, &colorspace) != 0) {
    tjDestroy(tj);
    return;
  }
  tjscalingfactor sf = {1, denom};
  int w = TJSCALED(width, sf), h = TJSCALED(height, sf);
  int n = subsamp == TJSAMP_GRAY ? 1 : 3;
  unsigned char *planes[3] = {0};
  int strides[3] = {0};
  int pw[3], ph[3];
  for (int i = 0; i < n; ++i) {
    pw[i] = tjPlaneWidth(i, w, subsamp);
    ph[i] = tjPlaneHeight(i, h, subsamp);
    strides[i] = pw[i];
    planes[i] = malloc((size_t)pw[i] * ph[i]);
  }
  if (tjDecompressToYUVPlanes(tj, data, size, planes, w, strides, h, 0) == 0) {
    FILE *f = fopen(out, "wb");
    if (f) {
      put32(f, (uint32_t)n);
      for (int i = 0; i < n; ++i) {
        put32(f, (uint32_t)pw[i]);
        put32(f, (uint32_t)ph[i]);
        fwrite(planes[i], 1, (size_t)pw[i] * ph[i], f);
      }
      fclose(f);
    }
  }
  for (int i = 0; i < n; ++i) free(planes[i]);
  tjDestroy(tj);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s OUT_DIR FILE.jpg...\n", argv[0]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const char *base = strrchr(argv[i], '/');
    base = base ? base + 1 : argv[i];
    char name[1024];
    snprintf(name, sizeof name, "%s", base);
    char *dot = strrchr(name, '.');
    if (dot) *dot = 0;
    unsigned long size = 0;
    unsigned char *data = read_file(argv[i], &size);
    if (!data) return 1;
    char out[2048];
    snprintf(out, sizeof out, "%s/%s.coef", argv[1], name);
    if (write_coefficients(out, data, size) != 0) return 1;
    for (int denom = 1; denom <= 8; denom *= 2) {
      snprintf(out, sizeof out, "%s/%s.s%d.yuv", argv[1], name, denom);
      write_planes(out, data, size, denom);
    }
    free(data);
  }
  return 0;
}
