/*
 * Makes repeatable test pictures, cuts them into the encoder's input layouts, runs the encoder and
 * picks the written bytes apart. The usual path is a generated RGB picture, then full-resolution
 * YCbCr, then one layout's planes, which Encode feeds in bands to an encoder whose output lands in
 * a Sink. Transcode takes another route, from a decoder straight into a re-encoder on a platform
 * memory stream. In both, the encoder is destroyed before the output is collected, so bytes
 * written while it closes are included.
 */
#include "support/jpeg_enc_rig.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "qmstream.h"
#include "support/jpeg_decode.h"

namespace jpegrig {

MLong SinkStream(MLong op, MVoid *stream, MVoid *args) {
  Sink *s = static_cast<Sink *>(stream);
  switch (op) {
  case QJL_JPG_STREAM_WRITE: {
    auto *io = static_cast<JpgStreamIoArgs *>(args);
    long n = io->lCount;
    // The budget counts all bytes ever written, including those that overwrite earlier ones after
    // a seek. With budget 100 and 90 written, a write of 20 stores 10 and returns 10.
    if (s->budget >= 0) n = std::max(0L, std::min(n, s->budget - s->written));
    // Grows only when the write passes the end; a gap left by seeking beyond it is filled with
    // zeros.
    if (s->data.size() < static_cast<size_t>(s->pos + n)) s->data.resize(s->pos + n);
    memcpy(s->data.data() + s->pos, io->pBuffer, n);
    s->pos += n;
    s->written += n;
    return n;
  }
  case QJL_JPG_STREAM_SEEK: {
    auto *a = static_cast<JpgStreamSeekArgs *>(args);
    if (s->failSeek) return -1;
    // Origin 1 is the end of the data and other nonzero values are the current position, unlike
    // the order of SEEK_CUR and SEEK_END in C.
    long base = a->lOrigin == 0 ? 0 : a->lOrigin == 1 ? static_cast<long>(s->data.size()) : s->pos;
    s->pos = base + a->lOffset;
    return 0;
  }
  case QJL_JPG_STREAM_TELL: return s->pos;
  case QJL_JPG_STREAM_FLUSH: ++s->flushes; return 0;
  default: return 0;
  }
}

namespace {
// A linear congruential step that wraps at 32 bits. The lowest bits of such a generator repeat
// after short periods, so they are shifted out.
uint32_t Next(uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}
}  // namespace

Bytes Picture(int width, int height, unsigned seed) {
  Bytes out(static_cast<size_t>(width) * height * 3);
  uint32_t st = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double fx = x / 37.0, fy = y / 23.0;
      double v[3] = {128 + 100 * sin(fx + 0.5 * fy), 128 + 90 * cos(0.7 * fy - 0.3 * fx),
                     128 + 80 * sin(0.4 * (fx + fy))};
      // Inverts the first channel and flattens the third in some 24 x 16 tiles to give hard edges:
      // x = 100, y = 16 gives 4 + 1 = 5, so that tile is changed.
      if (((x / 24) + (y / 16)) % 5 == 0) v[0] = 255 - v[0], v[2] = 40;
      for (int c = 0; c < 3; ++c) {
        // Gives -6 to 6. The cast to int comes before the subtraction, which would wrap in
        // unsigned arithmetic.
        const double n = static_cast<int>(Next(st) % 13) - 6;
        out[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint8_t>(std::min(255.0, std::max(0.0, v[c] + n)));
      }
    }
  return out;
}

Bytes Noise(int width, int height, int channels, unsigned seed) {
  Bytes out(static_cast<size_t>(width) * height * channels);
  uint32_t st = seed;
  for (auto &b : out) b = static_cast<uint8_t>(Next(st));
  return out;
}

Planes444 ToYCbCr(const Bytes &rgb, int width, int height) {
  Planes444 p;
  p.width = width;
  p.height = height;
  const size_t n = static_cast<size_t>(width) * height;
  p.y.resize(n);
  p.cb.resize(n);
  p.cr.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    // Rounds to nearest, then clamps. The clamp matters for pure red: its Cr is 255.5, which
    // rounds to 256 and must become 255.
    auto clip = [](double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, floor(v + 0.5)))); };
    p.y[i] = clip(0.299 * r + 0.587 * g + 0.114 * b);
    p.cb[i] = clip(-0.168736 * r - 0.331264 * g + 0.5 * b + 128);
    p.cr[i] = clip(0.5 * r - 0.418688 * g - 0.081312 * b + 128);
  }
  return p;
}

LayoutPlanes MakeLayout(const Planes444 &p, int layout, int colorMode) {
  LayoutPlanes out;
  const int w = p.width, h = p.height;
  // Coordinates past the right or bottom edge repeat the last column or row, which fills
  // incomplete groups at odd sizes.
  auto at = [&](const Bytes &plane, int x, int y) {
    return plane[static_cast<size_t>(std::min(y, h - 1)) * w + std::min(x, w - 1)];
  };
  auto sub = [&](const Bytes &plane, int sx, int sy, int cw, int ch) {
    Bytes o(static_cast<size_t>(cw) * ch);
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) o[static_cast<size_t>(y) * cw + x] = at(plane, x * sx, y * sy);
    return o;
  };
  // Runs only once the buffers are in place, because the pointers refer to their storage. Moving
  // the result keeps them valid, but a copy would still point into the original's buffers.
  auto finish = [&]() {
    for (auto &b : out.buffers) out.planes.push_back(b.data());
  };
  switch (layout) {
  case 0:
    out.buffers = {p.y};
    out.pitches = {w};
    break;
  case 1: case 2: case 3: case 4: {
    const int sx = (layout == 1 || layout == 2) ? 2 : 1, sy = (layout == 1 || layout == 3) ? 2 : 1;
    // Rounds up so that an odd last column or row keeps its chroma: width 5 halved gives 3.
    const int cw = (w + sx - 1) / sx, ch = (h + sy - 1) / sy;
    out.buffers = {p.y, sub(p.cb, sx, sy, cw, ch), sub(p.cr, sx, sy, cw, ch)};
    out.pitches = {w, cw, cw};
    break;
  }
  case 7: case 8: case 9: case 10: {
    // offsets of Y0, Cb, Y1, Cr in a 4-byte group
    static const int pos[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {0, 3, 2, 1}, {1, 2, 3, 0}};
    const int *o = pos[layout - 7];
    const int gw = (w + 1) / 2, sy = colorMode == 0 ? 2 : 1;
    Bytes b(static_cast<size_t>(gw) * 4 * h);
    for (int y = 0; y < h; ++y)
      for (int g = 0; g < gw; ++g) {
        uint8_t *q = &b[static_cast<size_t>(y) * gw * 4 + 4 * g];
        const int cy = (y / sy) * sy;
        q[o[0]] = at(p.y, 2 * g, y);
        q[o[2]] = at(p.y, 2 * g + 1, y);
        q[o[1]] = at(p.cb, 2 * g, cy);
        q[o[3]] = at(p.cr, 2 * g, cy);
      }
    out.buffers = {b};
    out.pitches = {gw * 4};
    break;
  }
  case 11: case 12: case 13: case 14: {
    // Each pixel is one luma and one chroma byte; layouts 13 and 14 put the chroma first.
    const int yo = layout >= 13 ? 1 : 0, co = 1 - yo;
    const bool cbFirst = layout == 11 || layout == 13;
    Bytes b(static_cast<size_t>(w) * 2 * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t *q = &b[static_cast<size_t>(y) * w * 2 + 2 * x];
        q[yo] = at(p.y, x, y);
        const bool even = (y & 1) == 0;
        q[co] = at((even == cbFirst) ? p.cb : p.cr, x, y & ~1);
      }
    out.buffers = {b};
    out.pitches = {w * 2};
    break;
  }
  case 15: {
    Bytes b(static_cast<size_t>(w) * 3 * h);
    for (size_t i = 0; i < p.y.size(); ++i) b[3 * i] = p.y[i], b[3 * i + 1] = p.cb[i], b[3 * i + 2] = p.cr[i];
    out.buffers = {b};
    out.pitches = {w * 3};
    break;
  }
  case 21: case 22: {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    Bytes c(static_cast<size_t>(cw) * 2 * ch);
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        const uint8_t u = at(p.cb, 2 * x, 2 * y), v = at(p.cr, 2 * x, 2 * y);
        c[static_cast<size_t>(y) * cw * 2 + 2 * x] = layout == 21 ? u : v;
        c[static_cast<size_t>(y) * cw * 2 + 2 * x + 1] = layout == 21 ? v : u;
      }
    out.buffers = {p.y, c};
    // The second pointer is Cb and the third Cr in both layouts; only their starting bytes swap.
    // Returns early because finish would add one pointer per buffer, giving two instead of three.
    out.planes = {out.buffers[0].data(), out.buffers[1].data() + (layout == 21 ? 0 : 1),
                  out.buffers[1].data() + (layout == 21 ? 1 : 0)};
    out.pitches = {w, cw * 2, cw * 2};
    return out;
  }
  default: break;
  }
  finish();
  return out;
}

JpgEncCreateParams SinkParams(Sink *sink, int width, int height, int layout, int colorMode) {
  JpgEncCreateParams p = {};
  p.hStream = sink;
  p.fnStream = SinkStream;
  p.lWidth = width;
  p.lHeight = height;
  p.byLayout = static_cast<MByte>(layout);
  p.byColorMode = static_cast<MByte>(colorMode);
  return p;
}

EncodeResult Encode(const EncodeOptions &o, const LayoutPlanes &in) {
  EncodeResult r;
  Sink sink;
  sink.budget = o.budget;
  sink.failSeek = o.failSeek;
  JpgEncCreateParams p = SinkParams(&sink, o.width, o.height, o.layout, o.colorMode);
  p.dwBufSize = o.bufSize;
  QJLJPGENC enc = nullptr;
  r.create = qjlJpgEncoderCreate(&enc, &p);
  if (r.create != 0) return r;
  // Runs before the options below are applied, so a quality, restart or data block given there is
  // set after the hook.
  if (o.afterCreate) o.afterCreate(enc);
  MLong q = o.quality;
  if (q) qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_QUALITY, &q, 4);
  MLong rst = o.restart;
  if (rst) qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_RESTART, &rst, 4);
  if (o.dataBlock)
    qjlJpgEncoderSetProp(enc, QJL_JPGENC_PROP_DATA_BLOCK, const_cast<uint8_t *>(o.dataBlock->data()),
                         static_cast<MDWord>(o.dataBlock->size()));
  std::vector<int> bands = o.bands;
  if (bands.empty()) bands = {o.height};
  std::vector<MByte *> planes = in.planes;
  // Pads to three entries, so layouts with fewer planes pass null pointers and zero pitches for
  // the rest.
  planes.resize(3, nullptr);
  std::vector<MLong> pitches = in.pitches;
  pitches.resize(3, 0);
  MLong start = 0;
  for (int lines : bands) {
    MLong count = lines;
    // Each band gets the same whole-picture pointers; only start tells the bands apart. It
    // advances by the lines asked for, not by what comes back in count.
    r.bands = qjlJpgEncoderScanlines(enc, planes.data(), pitches.data(), &start, &count);
    if (r.bands != 0) break;
    start += lines;
  }
  // Also reached after a failed band, so the encoder is released and the bytes written so far are
  // still returned.
  r.destroy = qjlJpgEncoderDestroy(enc);
  r.jpeg = sink.data;
  return r;
}

// run must be above zero, or the loop would not advance. A failure while writing still returns the
// bytes produced up to then; a failed creation returns none.
Bytes Transcode(const std::string &src, MLong mode, MLong run, MRESULT *result) {
  jpegtest::Decoder d(src);
  *result = d.created;
  if (d.created != 0) return {};
  // The re-encoder takes no stream callback: a platform memory stream.
  HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
  QJLJPGENC enc = nullptr;
  *result = qjlJpgEncoderCreateFromDecoder(&enc, d.h, out, mode);
  if (*result != 0) {
    MStreamClose(out);
    return {};
  }
  const MLong across = d.Prop(QJL_JPGDEC_PROP_MCU_COUNT, 0), down = d.Prop(QJL_JPGDEC_PROP_MCU_COUNT, 1);
  const MLong total = across * down;
  MDWord x = 0, y = 0;
  for (MLong done = 0; done < total && *result == 0; done += run) {
    JpgMCUWriteParams wp = {QJL_JPGENC_SOURCE_DECODER, std::min(run, total - done), x, y, d.h};
    *result = qjlJpgEncoderWriteMCUs(enc, &wp);
    const MLong next = done + wp.lCount;
    // A run may cross the end of an MCU row: with 10 across and runs of 4, the run from 8 ends at
    // 12, so the next starts at x = 2, y = 1.
    x = static_cast<MDWord>(next % across);
    y = static_cast<MDWord>(next / across);
  }
  const MRESULT destroyed = qjlJpgEncoderDestroy(enc);
  // A failure from the loop is kept; the result of destroying counts only when everything before
  // it succeeded.
  if (*result == 0) *result = destroyed;
  Bytes bytes(MStreamGetSize(out));
  // Reading starts at the current position, which the writes have moved, so it is set back to the
  // beginning.
  MStreamSeek(out, STREAM_BEGIN, 0);
  MStreamRead(out, bytes.data(), static_cast<MLong>(bytes.size()));
  MStreamClose(out);
  return bytes;
}

std::vector<Segment> Segments(const Bytes &j) {
  std::vector<Segment> out;
  size_t i = 0;
  while (i + 1 < j.size() && j[i] == 0xFF) {
    const int m = j[i + 1];
    // SOI has no length field, so only its two bytes are skipped.
    if (m == 0xD8) {
      out.push_back({m, i, 0});
      i += 2;
      continue;
    }
    if (i + 3 >= j.size()) break;
    const size_t len = (j[i + 2] << 8) | j[i + 3];
    out.push_back({m, i, len});
    i += 2 + len;
    // Coded data follows SOS and cannot be walked by lengths. SOS itself is already in the list.
    if (m == 0xDA) break;
  }
  return out;
}

// Empty when the walk ended before reaching SOS. With SOS at offset 600 and length 12, the first
// 614 bytes are returned.
Bytes HeaderBytes(const Bytes &j) {
  auto segs = Segments(j);
  if (segs.empty() || segs.back().marker != 0xDA) return {};
  return Bytes(j.begin(), j.begin() + segs.back().offset + 2 + segs.back().length);
}

}  // namespace jpegrig
