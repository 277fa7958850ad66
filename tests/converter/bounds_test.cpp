// Bounds: random formats, sizes (odd and mirrored ones too), rectangles,
// clip rectangles, adjustments of +-128 and dithering, with every plane
// against a guard page. Nothing is read or written outside the planes, and
// destination bytes of pixels outside the rectangle keep their sentinel
// (a shared chroma sample of a pixel inside excepted). A conversion reads
// only the source rectangle that MPPAlign gives for its destination
// rectangle.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "converter/pp_types.h"
#include "platform/cpu_features.h"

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

// A source that holds only the units (pixels, pairs, chroma samples) of a
// rectangle: each buffer exactly that size against a guard page, its rows
// one after another, the plane pointers placed where the whole image's
// first unit would be.
struct RectSource {
  std::unique_ptr<GuardedBuffer> buf[3];
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};
  RectSource(MDWord fmt, const MRECT &r, GuardedBuffer::Placement where, Rng *fill) {
    const PlaneLayout layout = qmtest::LayoutOf(fmt, 1, 1);
    MByte *origin[3] = {nullptr, nullptr, nullptr};
    for (int b = 0; b < layout.count; ++b) {
      const Unit u = UnitOf(fmt, b);
      const long x0 = r.left / u.px, y0 = r.top / u.py;
      const long x1 = (r.right + u.px - 1) / u.px, y1 = (r.bottom + u.py - 1) / u.py;
      pitches[b] = (MLong)((x1 - x0) * u.bytes);
      const size_t n = (size_t)(pitches[b] * (y1 - y0));
      buf[b].reset(new GuardedBuffer(n, where));
      for (size_t i = 0; i < n; ++i) buf[b]->data()[i] = (uint8_t)fill->Next();
      origin[b] = (MByte *)((uintptr_t)buf[b]->data() - (uintptr_t)(y0 * pitches[b] + x0 * u.bytes));
    }
    planes[0] = origin[0];
    if (layout.count == 3) {
      planes[1] = origin[1];
      planes[2] = origin[2];
    } else if (layout.count == 2) {
      planes[1] = origin[1] + 1;
      planes[2] = origin[1];
      pitches[2] = pitches[1];
    }
  }
};

// The case being converted, printed when a read meets a guard page.
char g_case[256];
void ReportCase(int) {
  const ssize_t unused = write(2, g_case, strlen(g_case));
  (void)unused;
  _exit(1);
}

// Converts rectangle r from a source holding only MPPAlign's rectangle for
// it; a read outside meets a guard page and the case is printed.
struct AlignedCase {
  MDWord srcFmt, dstFmt;
  int sw, sh, dw, dh;
  MPPParam p;
  MDWord kernels;
};
void ConvertFromAlignedSource(const AlignedCase &c, Rng *rng, int iter) {
  MPPImageInfo d = {c.dstFmt, c.dw, c.dh, nullptr}, s = {c.srcFmt, c.sw, c.sh, nullptr};
  MPPParam p = c.p;
  MPPHandle *h = nullptr;
  ASSERT_EQ(MPPCreateWithKernels(&d, &s, &p, c.kernels, &h), 0) << iter;
  MRECT r = {0, 0, c.dw, c.dh};
  if (rng->Below(2)) {
    r.left = rng->Below(c.dw);
    r.top = rng->Below(c.dh);
    r.right = r.left + 1 + rng->Below(c.dw - r.left);
    r.bottom = r.top + 1 + rng->Below(c.dh - r.top);
  }
  MRECT need = {0, 0, 0, 0};
  ASSERT_EQ(MPPAlign(h, &r, &need), 0);
  snprintf(g_case, sizeof g_case,
           "case %d: %08x %dx%d -> %08x %dx%d orientation %u resample %d mode %d kernels %08x "
           "rect %d,%d,%d,%d reads outside %d,%d,%d,%d\n",
           iter, (unsigned)c.srcFmt, c.sw, c.sh, (unsigned)c.dstFmt, c.dw, c.dh, (unsigned)p.dwOrientation,
           (int)p.lResample, (int)p.lBlockMode, (unsigned)c.kernels, r.left, r.top, r.right, r.bottom, need.left,
           need.top, need.right, need.bottom);
  ASSERT_TRUE(need.right > need.left && need.bottom > need.top) << g_case;
  const GuardedBuffer::Placement where = (iter & 1) ? GuardedBuffer::kEndAtGuard : GuardedBuffer::kStartAfterGuard;
  RectSource src(c.srcFmt, need, where, rng);
  qmtest::PPImage dst(c.dstFmt, c.dw, c.dh);
  EXPECT_EQ(MPProcess(h, dst.planes, &r, dst.pitches, src.planes, src.pitches), 0) << g_case;
  MPPDestroy(h);
}

// Every pair of formats, four cases each: random sizes (strong and uneven
// reductions among them), the eight orientations, nearest and bilinear
// sampling, whole and partial rectangles from odd columns and rows, the
// generic kernel, the C members and the CPU's variants; then more bilinear
// cases from planar YUV and the 2:1 runs of the pixel copies. Nothing is
// read outside MPPAlign's rectangle.
TEST(ConverterBounds, ReadsStayInsideTheAlignedSource) {
  struct sigaction action = {}, old = {};
  action.sa_handler = ReportCase;
  sigaction(SIGSEGV, &action, &old);
  Rng rng = {0x2545F491u};
  const auto &formats = qmtest::DestinationFormats();
  const MDWord cpu = qm::ReadCpuFeatures();
  int iter = 0;
  for (MDWord srcFmt : formats)
    for (MDWord dstFmt : formats)
      for (int k = 0; k < 4; ++k, ++iter) {
        AlignedCase c = {srcFmt, dstFmt, 1 + rng.Below(120), 1 + rng.Below(60), 0, 0, {}, 0};
        const bool reduce = rng.Below(2);
        c.dw = 1 + rng.Below(reduce ? 1 + c.sw / 4 : 40), c.dh = 1 + rng.Below(reduce ? 1 + c.sh / 4 : 40);
        c.p.dwOrientation = rng.Below(8);
        c.p.lResample = rng.Below(2) ? 2 : 0;
        c.p.lBlockMode = rng.Below(4) ? 256 : 1;
        const MDWord choices[4] = {kMPPGenericOnly, 0, cpu, cpu};
        c.kernels = choices[rng.Below(4)];
        ConvertFromAlignedSource(c, &rng, iter);
      }
  // Bilinear from planar YUV through the CPU's variants: into every format
  // (mirrored and reduced ones among them), then unturned into the same
  // format at the steps where the row variants take 16 source bytes at once.
  // Their gathers and loads start and end inside the columns the rectangle
  // reads.
  for (MDWord srcFmt : formats) {
    if (MPAF_FAMILY(srcFmt) != MPAF_FAMILY_YUV || ((srcFmt & ~MPAF_COLORSPACE_MASK) & 0x800u) == 0) continue;
    for (int k = 0; k < 12 * (int)formats.size() + 60; ++k, ++iter) {
      const bool same = k >= 12 * (int)formats.size();
      AlignedCase c = {srcFmt, same ? srcFmt : formats[k / 12], 1 + rng.Below(120), 1 + rng.Below(60), 0, 0, {}, cpu};
      const bool reduce = rng.Below(2);
      c.dw = 1 + rng.Below(reduce ? 1 + c.sw / 4 : 40), c.dh = 1 + rng.Below(reduce ? 1 + c.sh / 4 : 40);
      c.p.dwOrientation = same ? 0 : rng.Below(8);
      if (same) c.sw = 16 + rng.Below(100), c.dw = c.sw / 2 + rng.Below(2 * c.sw);
      c.p.lResample = 2;
      c.p.lBlockMode = rng.Below(4) ? 256 : 1;
      ConvertFromAlignedSource(c, &rng, iter);
    }
  }
  // Pixels copied at exactly 2:1 along unmirrored rows.
  for (MDWord fmt : {0x17000777u, 0x16000777u, 0x15000454u})
    for (int k = 0; k < 40; ++k, ++iter) {
      const int dw = 8 + rng.Below(40);
      AlignedCase c = {fmt, fmt, 2 * dw, 1 + rng.Below(20), dw, 1 + rng.Below(20), {}, cpu};
      c.p.dwOrientation = rng.Below(2) ? 4 : 0;
      c.p.lBlockMode = rng.Below(2) ? 256 : 3;
      ConvertFromAlignedSource(c, &rng, iter);
    }
  sigaction(SIGSEGV, &old, nullptr);
}

}  // namespace
