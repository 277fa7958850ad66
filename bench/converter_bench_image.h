// What the converter benchmarks share: the formats they time, a filled image
// of any of them, the destination size of a case and the timed loop over one
// converter handle created before it.
#ifndef QM_BENCH_CONVERTER_BENCH_IMAGE_H
#define QM_BENCH_CONVERTER_BENCH_IMAGE_H

#include <benchmark/benchmark.h>

#include <stdint.h>

#include <vector>

#include "qmpp.h"

namespace pp_bench {

typedef unsigned char u8;
const MDWord kI420 = 0x50000811u, kYUYV = 0x50000010u, kNV21 = 0x70000002u, kR565 = 0x15000454u,
             kBGR24 = 0x16000777u, kBGR32 = 0x17000777u;

// Bytes per pixel of the one-plane formats; 0 for I420 and NV21.
inline int PackedBytesPerPixel(MDWord fmt) {
  switch (fmt) {
    case kR565: case kYUYV: return 2;
    case kBGR24: return 3;
    case kBGR32: return 4;
    default: return 0;
  }
}

// An image's planes (I420: three; NV21: luma and VU pairs; packed: one), filled.
struct Image {
  std::vector<u8> p[3];
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};
  Image(MDWord fmt, int w, int h) {
    if (const int bpp = PackedBytesPerPixel(fmt)) {
      p[0].resize((size_t)bpp * w * h);
      pitches[0] = bpp * w;
    } else if (fmt == kNV21) {
      p[0].resize((size_t)w * h);
      p[1].resize((size_t)w * h / 2);
      pitches[0] = w;
      pitches[1] = pitches[2] = w;
    } else {
      p[0].resize((size_t)w * h);
      p[1].resize((size_t)w * h / 4);
      p[2].resize((size_t)w * h / 4);
      pitches[0] = w;
      pitches[1] = pitches[2] = w / 2;
    }
    for (int k = 0; k < 3; ++k)
      for (size_t i = 0; i < p[k].size(); ++i) p[k][i] = (u8)(i * (7 + 2 * k) + (i >> 11));
    planes[0] = p[0].data();
    if (fmt == kNV21) {
      planes[1] = p[1].data() + 1;  // U of the first pair
      planes[2] = p[1].data();
    } else if (fmt == kI420) {
      planes[1] = p[1].data();
      planes[2] = p[2].data();
    }
  }
};

// The destination of a w x h source turned by `orientation` (odd: a quarter
// turn) and reduced `scale` times along each axis.
inline void OutputSize(MLong orientation, int scale, int w, int h, int *dw, int *dh) {
  const bool swap = orientation & 1;
  *dw = (swap ? h : w) / scale;
  *dh = (swap ? w : h) / scale;
}

// Times MPProcess on one handle made with `p` (its orientation included).
inline void TimeConverter(benchmark::State &state, MDWord src, MDWord dst, int scale, int w, int h,
                          const MPPParam &p) {
  int dw = 0, dh = 0;
  OutputSize(p.dwOrientation, scale, w, h, &dw, &dh);
  Image in(src, w, h), out(dst, dw, dh);
  MPPImageInfo di = {dst, dw, dh, nullptr}, si = {src, w, h, nullptr};
  MPPHandle *hd = nullptr;
  if (MPPCreate(&di, &si, &p, &hd) != 0) return state.SkipWithError("MPPCreate failed");
  for (auto _ : state) {
    MPProcess(hd, out.planes, nullptr, out.pitches, in.planes, in.pitches);
    benchmark::DoNotOptimize(out.planes[0]);
  }
  MPPDestroy(hd);
  state.SetBytesProcessed(state.iterations() * (int64_t)w * h);
}

}  // namespace pp_bench

#endif
