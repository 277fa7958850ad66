// rotated_yuv.cpp - rotated converters of the YUV layouts. Luma is the Y
// byte of the pixel that holds the walk position; chroma is copied from the
// source's own chroma: the 4-byte group x >> 16 of row y >> 15 for packed
// 4:2:2, and chroma column x >> 16 of chroma row y >> 16 for 4:2:0.
#include "face/prep/layouts.h"
#include "face/prep/rotated_converters.h"
#include "face/prep/rotated_walk.h"

namespace qm_face {

namespace {

// Packed 4:2:2 with the byte positions of Y (first pixel of the group) and
// U, V inside each 4-byte group; kComplement: every byte is 255 minus its
// sample.
template <int kY, int kU, int kV, bool kComplement>
struct Packed422 {
  static constexpr bool kChromaOffsetInDirection0 = false;
  static MByte Get(MByte b) { return kComplement ? static_cast<MByte>(255 - b) : b; }
  static MByte Luma(const RotatedSource &s, MLong x, MLong y) {
    const MByte *row = s.data + static_cast<int64_t>(y >> 15) * s.pitch;
    return Get(row[2 * static_cast<int64_t>(x >> 15) + kY]);
  }
  static void Chroma(const RotatedSource &s, MLong x, MLong y, MByte *u, MByte *v) {
    const MByte *group =
        s.data + static_cast<int64_t>(y >> 15) * s.pitch + 4 * static_cast<int64_t>(x >> 16);
    *u = Get(group[kU]);
    *v = Get(group[kV]);
  }
};

// Luma plane plus half-size chroma: two planes (kStride 1) or one plane of
// pairs (kStride 2, chromaA and chromaB pointing at the pair's U and V).
template <int kStride>
struct Subsampled420 {
  static constexpr bool kChromaOffsetInDirection0 = false;
  static MByte Luma(const RotatedSource &s, MLong x, MLong y) {
    return s.data[static_cast<int64_t>(y >> 15) * s.pitch + (x >> 15)];
  }
  static void Chroma(const RotatedSource &s, MLong x, MLong y, MByte *u, MByte *v) {
    const int64_t at = static_cast<int64_t>(y >> 16) * s.chromaPitch +
                       static_cast<int64_t>(kStride) * (x >> 16);
    *u = s.chromaA[at];
    *v = s.chromaB[at];
  }
};

// The frame of layout `code` in inputImage; the chroma planes of the 4:2:0
// layouts follow the luma plane (one definition, shared with the zooms).
RotatedSource SourceOf(const FaceEngineContext *ctx, MLong code) {
  const afImage *in = ctx->inputImage;
  RotatedSource s = {in->data, in->rowBytes, in->width, in->height, nullptr, nullptr, 0};
  ChromaPlanes planes;
  if (GetChromaPlanes(GetPixelLayout(code), in->width, in->height, in->rowBytes, &planes)) {
    s.chromaA = in->data + planes.uOffset;
    s.chromaB = in->data + planes.vOffset;
    s.chromaPitch = planes.pitch;
  }
  return s;
}

template <class Sampler, MLong kDirection, MLong kCode>
void Convert(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans) {
  RotatedConvert<Sampler>(ctx, zoomQ10, spans, kDirection, SourceOf(ctx, kCode));
}

typedef Packed422<0, 1, 3, false> YUV422;   // Y0, U, Y1, V
typedef Packed422<1, 0, 2, false> UYV422;   // U, Y0, V, Y1
typedef Packed422<1, 0, 2, true> NEGUYV422;  // UYV422 complemented
typedef Subsampled420<1> Planar420;
typedef Subsampled420<2> Semi420;

constexpr MLong kYUV422 = 4, kYUV420 = 5, kUYV422 = 8, kLPYUV420 = 10, kLPYIUV420 = 11,
                kNEGUYV422 = 18;

}  // namespace

void MUYVY2I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<UYV422, 1, kUYV422>(c, z, s);
}
void MUYVY2I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<UYV422, 0, kUYV422>(c, z, s);
}
void MNEGUYVY2I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<NEGUYV422, 1, kNEGUYV422>(c, z, s);
}
void MNEGUYVY2I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<NEGUYV422, 0, kNEGUYV422>(c, z, s);
}
void MLPYUV4202I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<Semi420, 1, kLPYUV420>(c, z, s);
}
void MLPYUV4202I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<Semi420, 0, kLPYUV420>(c, z, s);
}
void MLPYIUV4202I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<Semi420, 1, kLPYIUV420>(c, z, s);
}
void MLPYIUV4202I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<Semi420, 0, kLPYIUV420>(c, z, s);
}

namespace yuv422 {
void MYUYV2I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<YUV422, 1, kYUV422>(c, z, s);
}
void MYUYV2I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<YUV422, 0, kYUV422>(c, z, s);
}
}  // namespace yuv422

namespace yuv420 {
void MYUYV2I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<Planar420, 1, kYUV420>(c, z, s);
}
void MYUYV2I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) {
  Convert<Planar420, 0, kYUV420>(c, z, s);
}
}  // namespace yuv420

}  // namespace qm_face
