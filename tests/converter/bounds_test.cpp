// Bounds: random formats, sizes (odd and mirrored ones too), rectangles,
// clip rectangles, adjustments of +-128 and dithering, with every plane
// against a guard page. Nothing is read or written outside the planes, and
// destination bytes of pixels outside the rectangle keep their sentinel
// (a shared chroma sample of a pixel inside excepted).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qmdisplay.h"
#include "qmpp.h"
#include "support/guard_page.h"
#include "support/pp_images.h"

namespace {

using qmtest::GuardedBuffer;
using qmtest::PlaneLayout;

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return s;
  }
  int Below(int n) { return (int)(Next() % (uint32_t)n); }
};

struct GuardedImage {
  PlaneLayout layout;
  std::unique_ptr<GuardedBuffer> buf[3];
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};
  GuardedImage(MDWord fmt, int w, int h, GuardedBuffer::Placement where, Rng *fill) {
    layout = qmtest::LayoutOf(fmt, w, h);
    for (int p = 0; p < layout.count; ++p) {
      size_t n = (size_t)(layout.bytes[p] * layout.rows[p]);
      buf[p].reset(new GuardedBuffer(n, where));
      for (size_t i = 0; i < n; ++i) buf[p]->data()[i] = fill ? (uint8_t)fill->Next() : 0xA5;
      pitches[p] = (MLong)layout.bytes[p];
    }
    planes[0] = buf[0]->data();
    if (layout.count == 3) {
      planes[1] = buf[1]->data();
      planes[2] = buf[2]->data();
    } else if (layout.count == 2) {
      planes[1] = buf[1]->data() + 1;
      planes[2] = buf[1]->data();
      pitches[1] = pitches[2] = (MLong)layout.bytes[1];
    }
  }
};

// Pixels and bytes of one addressable unit of a destination buffer.
struct Unit {
  int px, py, bytes;
};
Unit UnitOf(MDWord fmt, int p) {
  MDWord code = fmt & ~MPAF_COLORSPACE_MASK;
  switch (MPAF_FAMILY(fmt)) {
    case MPAF_FAMILY_RGB: return {1, 1, (int)(((fmt >> 24) & 0xF) - 3)};
    case MPAF_FAMILY_GRAY: return {1, 1, 1};
    case MPAF_FAMILY_YUV_EXT:
      if (code == 0x70000008u) return {2, 1, 4};
      if (p == 0) return {1, 1, 1};
      return {2, (code == 0x70000002u || code == 0x70000003u) ? 2 : 1, 2};
    default: break;
  }
  if ((code & 0x800u) == 0) return (code & 0xF0u) ? Unit{2, 1, 4} : Unit{1, 1, 3};
  if (p == 0) return {1, 1, 1};
  return {(int)((code >> 4) & 0xF) + 1, (int)(code & 0xF) + 1, 1};
}

TEST(ConverterBounds, RandomConversionsStayInsideTheirPlanes) {
  Rng rng = {0x9E3779B9u};
  const auto &srcFormats = qmtest::SourceFormats();
  const auto &dstFormats = qmtest::DestinationFormats();
  for (int iter = 0; iter < 1500; ++iter) {
    const MDWord srcFmt = srcFormats[rng.Below((int)srcFormats.size())];
    const MDWord dstFmt = dstFormats[rng.Below((int)dstFormats.size())];
    const int sw = 1 + rng.Below(37), sh = 1 + rng.Below(29), dw = 1 + rng.Below(37), dh = 1 + rng.Below(29);
    MPPParam p = {};
    p.dwOrientation = rng.Below(8);
    p.lResample = rng.Below(2) ? 2 : 0;
    p.lBlockMode = rng.Below(3) ? 256 : 1 + rng.Below(4);
    p.lDither = rng.Below(2);
    const MLong adj[] = {-128, 0, 128, -60, 77};
    p.lBrightness = adj[rng.Below(5)];
    p.lContrast = adj[rng.Below(5)];
    p.lSaturation = adj[rng.Below(5)];
    if (rng.Below(3) == 0) {
      int l = rng.Below(sw), t = rng.Below(sh);
      p.rcSrcClip = {l, t, l + 1 + rng.Below(sw - l), t + 1 + rng.Below(sh - t)};
    }
    const GuardedBuffer::Placement where = (iter & 1) ? GuardedBuffer::kEndAtGuard : GuardedBuffer::kStartAfterGuard;
    GuardedImage src(srcFmt, sw, sh, where, &rng), dst(dstFmt, dw, dh, where, nullptr);
    MPPImageInfo d = {dstFmt, dw, dh, nullptr}, s = {srcFmt, sw, sh, (MVoid *)qmtest::TestPalette()};
    MPPHandle *h = nullptr;
    ASSERT_EQ(MPPCreate(&d, &s, &p, &h), 0) << iter;
    MRECT r = {0, 0, dw, dh};
    const bool sub = rng.Below(2);
    if (sub) {
      r.left = rng.Below(dw);
      r.top = rng.Below(dh);
      r.right = r.left + 1 + rng.Below(dw - r.left + 3);  // may pass the edge: cut there
      r.bottom = r.top + 1 + rng.Below(dh - r.top + 3);
    }
    ASSERT_EQ(MPProcess(h, dst.planes, sub ? &r : nullptr, dst.pitches, src.planes, src.pitches), 0);
    MPPDestroy(h);
    if (r.right > dw) r.right = dw;
    if (r.bottom > dh) r.bottom = dh;
    // Units of each buffer that no pixel of the rectangle touches keep the sentinel.
    for (int b = 0; b < dst.layout.count; ++b) {
      const Unit u = UnitOf(dstFmt, b);
      const uint8_t *base = dst.buf[b]->data();
      for (long row = 0; row < dst.layout.rows[b]; ++row)
        for (long ux = 0; ux * u.bytes < dst.layout.bytes[b]; ++ux) {
          const bool touched = ux * u.px < r.right && (ux + 1) * u.px > r.left && row * u.py < r.bottom &&
                               (row + 1) * u.py > r.top;
          if (touched) continue;
          for (int i = 0; i < u.bytes; ++i)
            ASSERT_EQ(base[row * dst.layout.bytes[b] + ux * u.bytes + i], 0xA5)
                << "iteration " << iter << " " << qmtest::FormatName(srcFmt) << " -> "
                << qmtest::FormatName(dstFmt) << " buffer " << b << " row " << row << " unit " << ux;
        }
    }
  }
}

}  // namespace
