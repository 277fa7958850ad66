// Converting from a source window and into a partial destination buffer
// gives the bytes of the whole-image conversion: each window and buffer in
// its own exactly sized heap block (so that ASan sees any access outside),
// for planar and interleaved sources, subsampled targets, nearest and
// bilinear sampling and the block-mode split.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "converter/pp_window.h"
#include "qmdisplay.h"
#include "qmpp.h"
#include "support/pp_images.h"

namespace {

struct Geometry {
  int planes, bytes0, hdiv, vdiv;  // planes, bytes per plane-0 sample, chroma factors
};

Geometry GeometryOf(MDWord f) {
  switch (f) {
    case MPAF_RGB24_B8G8R8: return {1, 3, 1, 1};
    case MPAF_RGB16_R5G6B5: return {1, 2, 1, 1};
    case MPAF_YUV_PLANAR_420: return {3, 1, 2, 2};
    case MPAF_YUV_PLANAR_422H: return {3, 1, 2, 1};
    case MPAF_YUV_PLANAR_411H: return {3, 1, 4, 1};
    default: return {0, 0, 1, 1};
  }
}

// The planes of rectangle r of `whole`, each in its own block.
struct Part {
  std::vector<std::vector<uint8_t>> buf;
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};
  Part(const qmtest::PPImage &whole, const MRECT &r) {
    const Geometry g = GeometryOf(whole.format);
    buf.resize(g.planes);
    for (int p = 0; p < g.planes; ++p) {
      const int hd = p == 0 ? 1 : g.hdiv, vd = p == 0 ? 1 : g.vdiv, step = p == 0 ? g.bytes0 : 1;
      const int x0 = r.left / hd, y0 = r.top / vd, x1 = (r.right + hd - 1) / hd, y1 = (r.bottom + vd - 1) / vd;
      pitches[p] = (x1 - x0) * step;
      buf[p].resize(static_cast<size_t>(pitches[p]) * (y1 - y0));
      for (int y = y0; y < y1; ++y)
        memcpy(buf[p].data() + (y - y0) * pitches[p], whole.planes[p] + y * whole.pitches[p] + x0 * step,
               pitches[p]);
      planes[p] = buf[p].data();
    }
  }
};

struct Case {
  MDWord src, dst;
  MLong resample, blockMode;
  int sw, sh, dw, dh;
  MRECT buffer, rect;  // destination buffer and converted rectangle
};

const Case kCases[] = {
    {MPAF_YUV_PLANAR_420, MPAF_RGB24_B8G8R8, 2, 256, 97, 61, 40, 26, {4, 6, 36, 20}, {4, 8, 31, 17}},
    {MPAF_YUV_PLANAR_420, MPAF_RGB16_R5G6B5, 0, 256, 64, 48, 160, 120, {0, 30, 160, 62}, {0, 30, 160, 62}},
    {MPAF_YUV_PLANAR_422H, MPAF_YUV_PLANAR_420, 2, 1, 90, 70, 44, 36, {2, 10, 40, 30}, {6, 12, 38, 28}},
    {MPAF_YUV_PLANAR_411H, MPAF_RGB24_B8G8R8, 0, 256, 120, 40, 60, 20, {8, 4, 52, 16}, {9, 5, 50, 15}},
    {MPAF_RGB24_B8G8R8, MPAF_YUV_PLANAR_420, 2, 256, 75, 51, 30, 20, {2, 4, 28, 18}, {2, 4, 28, 18}},
    {MPAF_RGB24_B8G8R8, MPAF_RGB24_B8G8R8, 0, 256, 33, 29, 33, 29, {5, 7, 30, 27}, {5, 9, 29, 25}},
};

TEST(ConverterWindow, MatchesWholeImageConversion) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(qmtest::FormatName(c.src) + " -> " + qmtest::FormatName(c.dst));
    qmtest::PPImage src(c.src, c.sw, c.sh), whole(c.dst, c.dw, c.dh, 0x5A);
    src.Randomise(c.src ^ c.dst);
    MPPImageInfo d = {c.dst, c.dw, c.dh, nullptr}, s = {c.src, c.sw, c.sh, nullptr};
    MPPParam p = {};
    p.lResample = c.resample;
    p.lBlockMode = c.blockMode;
    MPPHandle *h = nullptr;
    ASSERT_EQ(MPPCreate(&d, &s, &p, &h), 0);
    ASSERT_EQ(MPProcess(h, whole.planes, &c.rect, whole.pitches, src.planes, src.pitches), 0);

    // The source window: what the rectangle reads, one sample more around
    // it, on the chroma grid.
    MRECT dr = c.rect, sr = {0, 0, 0, 0};
    ASSERT_EQ(MPPAlign(h, &dr, &sr), 0);
    const Geometry g = GeometryOf(c.src);
    const int hd = g.planes == 3 ? g.hdiv : 1, vd = g.planes == 3 ? g.vdiv : 1;
    const MLong left = (sr.left > 0 ? sr.left - 1 : 0) / hd * hd, top = (sr.top > 0 ? sr.top - 1 : 0) / vd * vd;
    const MRECT win = {left, top, sr.right < c.sw ? sr.right + 1 : c.sw, sr.bottom < c.sh ? sr.bottom + 1 : c.sh};
    Part window(src, win);
    qmtest::PPImage dstWhole(c.dst, c.dw, c.dh, 0x5A);
    Part buffer(dstWhole, c.buffer);
    ASSERT_EQ(MPProcessWindow(h, buffer.planes, &c.buffer, &c.rect, buffer.pitches, window.planes, window.pitches,
                              win.left, win.top),
              0);
    const Part expected(whole, c.buffer);
    for (size_t q = 0; q < expected.buf.size(); ++q) EXPECT_EQ(buffer.buf[q], expected.buf[q]) << "plane " << q;

    // A window origin off the chroma grid, and a rectangle outside the buffer.
    if (hd > 1) {
      EXPECT_EQ(MPProcessWindow(h, buffer.planes, &c.buffer, &c.rect, buffer.pitches, window.planes,
                                window.pitches, win.left + 1, win.top),
                2);
    }
    const MRECT wider = {c.buffer.left, c.buffer.top, c.buffer.right + 1, c.buffer.bottom};
    EXPECT_EQ(MPProcessWindow(h, buffer.planes, &c.buffer, &wider, buffer.pitches, window.planes, window.pitches,
                              win.left, win.top),
              2);
    MPPDestroy(h);
  }
}

}  // namespace
