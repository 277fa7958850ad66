// face_model_tables.h - model tables written word by word for the face
// model tests (the structural 12-stage table and tiny hand-made models),
// and integral images of small grey images in plain buffers laid out as
// the engine's (a zero guard of two rows and two entries in front).
#ifndef QM_TESTS_SUPPORT_FACE_MODEL_TABLES_H
#define QM_TESTS_SUPPORT_FACE_MODEL_TABLES_H

#include <stdint.h>

#include <vector>

#include "face/core/af_image.h"

namespace facetest {

uint32_t RectWord(int x, int y, int w, int h);

struct Feature {
  int type = 0;
  uint32_t rects[3] = {0, 0, 0};
  int32_t scores[48] = {};
  int32_t storedOffset = 0; /* the cascade keeps 8192 minus it */
  int32_t scale = 4491;
};

/* A valid small feature of each type (scores 0). */
Feature PlaceholderFeature(int type);

class ModelWriter {
 public:
  explicit ModelWriter(int window = 20) : window_(window) {}
  /* Appends a stage; features are written grouped by type. */
  void Stage(int32_t storedThreshold, const std::vector<Feature> &features);
  std::vector<uint8_t> Bytes() const;
  std::vector<int32_t> &Words() { return words_; }

 private:
  int window_;
  int stages_ = 0;
  std::vector<int32_t> words_;
};

/* The 12-stage table with the built-in model's published counts, type
 * counts, stored thresholds and first feature; placeholders elsewhere. */
std::vector<uint8_t> StructuralFixture();

/* OpenCV's haarcascade_frontalface_alt converted into the table format
 * (face/fixtures/model/converted_face_model.bin, by
 * tools/face_model/convert_haar.py): the model the agreement tests hold
 * to OpenCV's verdicts. Empty when the file cannot be read. */
std::vector<uint8_t> ConvertedModelTable();

/* Integral and squared integral of a grey image, both (W+1) x (H+1), with
 * the engine's guard in front. */
class TestIntegral {
 public:
  TestIntegral(int width, int height, bool squares64);
  void Build(const uint8_t *grey, int stride);
  afImage *Sum() { return &sum_; }
  afImage *Squares() { return &sq_; }
  int Stride() const { return width_ + 1; }

 private:
  int width_, height_;
  bool sq64_;
  std::vector<int64_t> sumStore_, sqStore_;
  afImage sum_, sq_;
};

}  // namespace facetest

#endif
