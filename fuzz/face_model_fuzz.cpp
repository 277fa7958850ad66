// Fuzzes the face model loader: the first three stages of the built-in
// model with word edits taken from the input (or, when the input's first
// byte is odd, the input itself as a table). A table that loads is set up
// on integral images with the engine's guard and run at every scale in
// the three orientations; nothing may read outside them.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "face/model/face_cascade.h"

namespace {

uint32_t Word(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

std::vector<uint8_t> BaseTable() {
  MDWord bytes = 0;
  const MByte *t = fpaf_BuiltinFaceModelTable(&bytes);
  size_t pos = 4;
  for (int s = 0; s < 3; ++s) {
    const uint8_t *h = t + pos * 4;
    pos += 8;
    for (int ty = 0; ty < 6; ++ty) pos += (size_t)Word(h + 4 + 4 * ty) * (ty == 2 ? 53 : 52);
  }
  std::vector<uint8_t> out(t, t + pos * 4);
  out[4] = 3;
  return out;
}

const int W = 110, H = 110, stride = W + 1, guard = 2 * stride + 2;

struct Integrals {
  std::vector<int32_t> sum, sq;
  Integrals() : sum(guard + stride * (H + 1), 0), sq(guard + stride * (H + 1), 0) {
    for (int y = 1; y <= H; ++y)
      for (int x = 1; x <= W; ++x) {
        int v = (x * 37 + y * 11) & 255;
        int i = guard + y * stride + x;
        sum[i] = v + sum[i - 1] + sum[i - stride] - sum[i - stride - 1];
        sq[i] = v * v + sq[i - 1] + sq[i - stride] - sq[i - stride - 1];
      }
  }
};

void Exercise(FaceCascade *c) {
  static Integrals ii;
  std::vector<int32_t> &sum = ii.sum, &sq = ii.sq;
  afImage s = {AF_IMAGE_TAG, stride, H + 1, AF_DEPTH_32S, 1, stride * 4, (MByte *)&sum[guard]};
  afImage q = s;
  q.data = (MByte *)&sq[guard];
  fpaf_afInitialCascade(c, &s, &q);
  double sigma = 1.0;
  for (int k = c->scaleCount - 1; k >= 0; --k, sigma *= 1.2) {
    int side = (int)(c->windowWidth * sigma + 0.5);
    if (side + 4 > W) break;
    afSetImagesForHaarClassifierCascade(c, 0, sigma);
    for (int pos : {0, 2 * stride + 2, (W - side - 2) + (H - side - 2) * stride}) {
      WindowRecord w = {pos, 0};
      ComputeInvVar(c, k, &w, 1);
      MLong conf;
      runClassifier(c, &w, k, &conf);
      runClassifier23(c, &w, k, 2, &conf);
      runClassifier23(c, &w, k, 3, &conf);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> table;
  if (size > 0 && (data[0] & 1)) {
    table.assign(data + 1, data + size);
  } else {
    static const std::vector<uint8_t> base = BaseTable();
    table = base;
    size_t words = table.size() / 4;
    for (size_t i = 1; i + 6 <= size; i += 6) {
      size_t at = (data[i] | (data[i + 1] << 8)) % words;
      memcpy(&table[at * 4], data + i + 2, 4);
    }
  }
  FaceCascade *c = fpaf_LoadLUTHidCascade(nullptr, table.data(), (MDWord)table.size(), 6);
  if (c) {
    Exercise(c);
    fpaf_ReleaseLUTHidCascade(&c, nullptr);
  }
  return 0;
}
