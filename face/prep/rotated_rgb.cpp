// rotated_rgb.cpp - rotated converters of the RGB layouts (B5G6R5, R5G6B5,
// B8G8R8, R8G8B8, B8G8R8A8). Luma and the full-matrix chroma are computed
// from the one pixel that holds each walk position.
#include "face/prep/layouts_colour.h"
#include "face/prep/rotated_converters.h"
#include "face/prep/rotated_walk.h"

namespace qm_face {

namespace {

// Walk positions carry 15 fraction bits. With x = 81920 (2.5), y = 32768 (1.0) and 3 bytes per
// pixel the result is data + pitch + 6. The factors are widened to 64 bits before they are
// multiplied. Nothing is clamped, so the caller must keep every position inside the frame.
inline const MByte *PixelAt(const RotatedSource &s, MLong x, MLong y, MLong bytesPerPixel) {
  return s.data + static_cast<int64_t>(y >> 15) * s.pitch +
         static_cast<int64_t>(x >> 15) * bytesPerPixel;
}

inline void FullChroma(MLong r, MLong g, MLong b, MByte *u, MByte *v) {
  *u = static_cast<MByte>(ChromaUFull(r, g, b));
  *v = static_cast<MByte>(ChromaVFull(r, g, b));
}

// 3- or 4-byte pixels with R, G and B at the given byte positions. The 24-bit
// converters of direction 0 take their chroma one pixel right and down.
template <int kBytes, int kR, int kG, int kB, bool kOffset>
struct RgbBytes {
  // A compile-time property of the sampler: of the five layouts named below only B8G8R8A8 has it
  // false.
  static constexpr bool kChromaOffsetInDirection0 = kOffset;
  static MByte Luma(const RotatedSource &s, MLong x, MLong y) {
    const MByte *p = PixelAt(s, x, y, kBytes);
    return static_cast<MByte>(LumaOfRgb(p[kR], p[kG], p[kB]));
  }
  static void Chroma(const RotatedSource &s, MLong x, MLong y, MByte *u, MByte *v) {
    const MByte *p = PixelAt(s, x, y, kBytes);
    FullChroma(p[kR], p[kG], p[kB], u, v);
  }
};

// 16-bit little-endian words; kRedHigh: R in bits 15-11 (R5G6B5), else B.
template <bool kRedHigh>
struct Rgb16 {
  static constexpr bool kChromaOffsetInDirection0 = true;
  // Green is the middle field in both word orders, so only the two 5-bit fields change places. The
  // choice is a template constant and costs no test per pixel.
  static void Fields(const RotatedSource &s, MLong x, MLong y, MLong *r, MLong *g, MLong *b) {
    const MLong word = ReadWordLE(PixelAt(s, x, y, 2));
    *r = kRedHigh ? HighField5(word) : LowField5(word);
    *g = MidField6(word);
    *b = kRedHigh ? LowField5(word) : HighField5(word);
  }
  static MByte Luma(const RotatedSource &s, MLong x, MLong y) {
    MLong r, g, b;
    Fields(s, x, y, &r, &g, &b);
    return static_cast<MByte>(LumaOfRgb(r, g, b));
  }
  // The word is read again here rather than shared with Luma, because chroma can be asked for at
  // another position.
  static void Chroma(const RotatedSource &s, MLong x, MLong y, MByte *u, MByte *v) {
    MLong r, g, b;
    Fields(s, x, y, &r, &g, &b);
    FullChroma(r, g, b, u, v);
  }
};

RotatedSource PackedSource(const FaceEngineContext *ctx) {
  const afImage *in = ctx->inputImage;
  // The samplers here read only data and pitch, since a packed pixel holds all its components in
  // one plane; the last three entries stay null and 0. The record borrows the frame's pixels and
  // must not outlive them.
  RotatedSource s = {in->data, in->rowBytes, in->width, in->height, nullptr, nullptr, 0};
  return s;
}

template <class Sampler, MLong kDirection>
void Convert(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans) {
  RotatedConvert<Sampler>(ctx, zoomQ10, spans, kDirection, PackedSource(ctx));
}

typedef Rgb16<false> B5G6R5;
typedef Rgb16<true> R5G6B5;
// The numbers are the bytes per pixel, then the byte index of R, G and B; here blue comes first in
// memory.
typedef RgbBytes<3, 2, 1, 0, true> B8G8R8;
typedef RgbBytes<3, 0, 1, 2, true> R8G8B8;
// The step is 4 bytes, but byte 3 is never read.
typedef RgbBytes<4, 2, 1, 0, false> B8G8R8A8;

}  // namespace

// The direction argument must agree with the name (R45 is 1, RN45 is 0), because the rotated
// stages pair each name with the span table of that direction.
void MBGR5652I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) { Convert<B5G6R5, 1>(c, z, s); }
void MBGR5652I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) { Convert<B5G6R5, 0>(c, z, s); }
void MRGB5652I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) { Convert<R5G6B5, 1>(c, z, s); }
void MRGB5652I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) { Convert<R5G6B5, 0>(c, z, s); }
void MBGR242I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) { Convert<B8G8R8, 1>(c, z, s); }
void MBGR242I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) { Convert<B8G8R8, 0>(c, z, s); }
void MRGB242I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) { Convert<R8G8B8, 1>(c, z, s); }
void MRGB242I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) { Convert<R8G8B8, 0>(c, z, s); }
void MBGR322I420R45NN(FaceEngineContext *c, MLong z, const MByte *s) { Convert<B8G8R8A8, 1>(c, z, s); }
void MBGR322I420RN45NN(FaceEngineContext *c, MLong z, const MByte *s) { Convert<B8G8R8A8, 0>(c, z, s); }

}  // namespace qm_face
