// Helpers of the JPEG encoder tests: a growing memory sink behind the stream
// callback (optionally refusing writes after a byte budget), deterministic
// pictures, planes of every input layout cut from one picture, and a small
// marker walker over the bytes written.
#ifndef TESTS_SUPPORT_JPEG_ENC_RIG_H
#define TESTS_SUPPORT_JPEG_ENC_RIG_H

#include <stdint.h>

#include <string>
#include <vector>

#include "qjljpeg.h"

namespace jpegrig {

using Bytes = std::vector<uint8_t>;

// The stream behind the callback: bytes written at a position, seek, tell.
struct Sink {
  Bytes data;
  long pos = 0;
  long budget = -1;      // writes beyond this many bytes in all are cut short
  bool failSeek = false; // every seek fails
  long written = 0;
  long flushes = 0;
};
MLong SinkStream(MLong op, MVoid *stream, MVoid *args);

// A picture with smooth gradients, edges and mild noise (RGB, 3 bytes a pixel).
Bytes Picture(int width, int height, unsigned seed = 1);
// Uniform noise in every byte.
Bytes Noise(int width, int height, int channels, unsigned seed = 1);

// Planar YCbCr of a picture, full resolution (JFIF equations, rounded).
struct Planes444 {
  int width = 0, height = 0;
  Bytes y, cb, cr;
};
Planes444 ToYCbCr(const Bytes &rgb, int width, int height);

// The caller planes of one layout, made from full-resolution YCbCr by
// keeping the chroma samples at even positions of the subsampled axes.
struct LayoutPlanes {
  std::vector<Bytes> buffers;
  std::vector<MByte *> planes;
  std::vector<MLong> pitches;
};
LayoutPlanes MakeLayout(const Planes444 &p, int layout, int colorMode);

// Creation record of an encoder writing into sink.
JpgEncCreateParams SinkParams(Sink *sink, int width, int height, int layout = 0, int colorMode = 0);

struct EncodeOptions {
  int width = 0, height = 0; // height 0: not known, grows with the bands
  int layout = 0, colorMode = 0;
  int quality = 85;          // 0: keep the default
  int restart = 0;
  MDWord bufSize = 0;
  std::vector<int> bands;    // line counts; empty: one band of the height
  const Bytes *dataBlock = nullptr;
  long budget = -1;
  bool failSeek = false;
  void (*afterCreate)(QJLJPGENC) = nullptr; // called on the new encoder
};
struct EncodeResult {
  MRESULT create = 0, bands = 0, destroy = 0;
  Bytes jpeg;
};
EncodeResult Encode(const EncodeOptions &o, const LayoutPlanes &in);

// Re-encodes src through qjlJpgEncoderCreateFromDecoder (Huffman mode) and
// qjlJpgEncoderWriteMCUs from the decoder in runs of `run` MCUs into a
// platform memory stream; the bytes written, the first failure in *result.
Bytes Transcode(const std::string &src, MLong mode, MLong run, MRESULT *result);

// Segments of a JPEG up to SOS: (marker, offset of the marker).
struct Segment {
  int marker;
  size_t offset, length; // length field value (0 for SOI)
};
std::vector<Segment> Segments(const Bytes &jpeg);
// The bytes from SOI to the end of the SOS segment.
Bytes HeaderBytes(const Bytes &jpeg);

}  // namespace jpegrig

#endif
