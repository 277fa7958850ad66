/*
 * Turns a JPEG into planes or coefficients along two paths whose results share one form: read back
 * from prepared reference files, or produced live through the decoder. A Decoder owns the stream
 * and the handle; the two whole-image functions build one, query its properties and copy the
 * results out. The properties give no factors per component, so the frame header is also walked by
 * hand. Compare reduces two planes to error figures.
 */
#include "support/jpeg_decode.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "qmstream.h"

namespace jpegtest {

namespace {

// A file that cannot be opened and an empty one both give an empty string, which the reference
// readers treat as absent.
std::string ReadAll(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return std::string();
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

// Reads a little-endian value and moves *p past it: bytes 10 02 00 00 give 528. With fewer than
// four bytes left it returns 0 and leaves *p alone. The uint8_t casts keep a signed char from
// spreading its sign into the higher bytes.
uint32_t Get32(const std::string &s, size_t *p) {
  if (*p + 4 > s.size()) return 0;
  uint32_t v = static_cast<uint8_t>(s[*p]) | static_cast<uint8_t>(s[*p + 1]) << 8 |
               static_cast<uint8_t>(s[*p + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[*p + 3])) << 24;
  *p += 4;
  return v;
}

}  // namespace

std::string Fixture(const std::string &name) {
  return ReadAll(std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/jpeg/" + name);
}

// Only the last extension is dropped, so a.b.jpg with .coef becomes a.b.coef.
static std::string RefPath(const std::string &name, const std::string &ext) {
  std::string base = name.substr(0, name.rfind('.'));
  return std::string(QM_TEST_BINARY_DIR) + "/jpeg_ref/" + base + ext;
}

// The file holds a plane count, then for each plane its width, height and width * height bytes
// without row padding. A file that ends early gives false but leaves *planes partly filled.
bool ReferencePlanes(const std::string &name, int scale, std::vector<Plane> *planes) {
  std::string s = ReadAll(RefPath(name, ".s" + std::to_string(scale) + ".yuv"));
  if (s.empty()) return false;
  size_t p = 0;
  uint32_t n = Get32(s, &p);
  planes->assign(n, Plane());
  for (uint32_t i = 0; i < n; ++i) {
    Plane &pl = (*planes)[i];
    pl.width = static_cast<int>(Get32(s, &p));
    pl.height = static_cast<int>(Get32(s, &p));
    size_t bytes = static_cast<size_t>(pl.width) * pl.height;
    if (p + bytes > s.size()) return false;
    pl.data.assign(s.begin() + p, s.begin() + p + bytes);
    p += bytes;
  }
  return true;
}

bool ReferenceCoefficients(const std::string &name, std::vector<CoefPlane> *comps) {
  std::string s = ReadAll(RefPath(name, ".coef"));
  if (s.empty()) return false;
  size_t p = 0;
  uint32_t n = Get32(s, &p);
  comps->assign(n, CoefPlane());
  for (uint32_t i = 0; i < n; ++i) {
    CoefPlane &c = (*comps)[i];
    c.across = static_cast<int>(Get32(s, &p));
    c.down = static_cast<int>(Get32(s, &p));
    // A block is 64 coefficients of two bytes, low byte first: 3 x 2 blocks are 384 values, or 768
    // bytes.
    size_t count = static_cast<size_t>(c.across) * c.down * 64;
    if (p + 2 * count > s.size()) return false;
    c.coef.resize(count);
    for (size_t k = 0; k < count; ++k, p += 2)
      c.coef[k] = static_cast<int16_t>(static_cast<uint8_t>(s[p]) | static_cast<uint8_t>(s[p + 1]) << 8);
  }
  return true;
}

Decoder::Decoder(const std::string &b, MLong indexInterval, MDWord bufSize) : bytes(b) {
  // The stream reads the member copy, not the argument, so the string passed in need not outlive
  // the constructor call.
  stream = MStreamOpenFromMemoryBlock(const_cast<char *>(bytes.data()), static_cast<MLong>(bytes.size()));
  params.hStream = stream;
  params.lIndexInterval = indexInterval;
  params.dwBufSize = bufSize;
  created = qjlJpgDecoderCreate(&h, &params);
}

Decoder::~Decoder() {
  // The decoder goes before the stream it was created on.
  if (h) qjlJpgDecoderDestroy(h);
  if (stream) MStreamClose(stream);
}

// Returns -2 when the query fails. A -1 can also mean that the call left the slot unwritten, as
// for index 1 of a 4-byte property.
MLong Decoder::Prop(MDWord id, int index) const {
  MLong v[2] = {-1, -1};
  MLong size = (id == QJL_JPGDEC_PROP_SIZE || id == QJL_JPGDEC_PROP_SCALED_SIZE || id == QJL_JPGDEC_PROP_MCU_COUNT ||
                id == QJL_JPGDEC_PROP_MCU_SIZE || id == QJL_JPGDEC_PROP_SAMPLING)
                   ? 8
                   : 4;
  if (qjlJpgDecoderGetProp(h, id, v, size) != 0) return -2;
  return v[index];
}

MByte Decoder::ByteProp(MDWord id) const {
  // The result code is not checked, so a getter that writes nothing shows up as 0xEE.
  MByte v = 0xEE;
  qjlJpgDecoderGetProp(h, id, &v, 1);
  return v;
}

// Needs a created decoder, and the scale must already be set, since the sizes are divided by it.
std::vector<Plane> Decoder::EmptyPlanes() const {
  const MLong n = Prop(QJL_JPGDEC_PROP_COMPONENTS);
  const MLong s = Prop(QJL_JPGDEC_PROP_SCALE);
  const MLong w = Prop(QJL_JPGDEC_PROP_SIZE, 0), hgt = Prop(QJL_JPGDEC_PROP_SIZE, 1);
  const MLong H = Prop(QJL_JPGDEC_PROP_SAMPLING, 0), V = Prop(QJL_JPGDEC_PROP_SAMPLING, 1);
  // The component factors from the MCU block count are not exposed; read them
  // from the frame header.
  std::vector<Plane> planes(n);
  size_t i = 2;
  while (i + 4 <= bytes.size()) {
    uint8_t m = static_cast<uint8_t>(bytes[i + 1]);
    size_t len = static_cast<uint8_t>(bytes[i + 2]) << 8 | static_cast<uint8_t>(bytes[i + 3]);
    if (static_cast<uint8_t>(bytes[i]) != 0xFF) break;
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
      for (MLong c = 0; c < n; ++c) {
        // Component entries are three bytes each from i + 10; the second byte holds the horizontal
        // factor in its high half and the vertical one in its low half.
        uint8_t hv = static_cast<uint8_t>(bytes[i + 10 + 3 * c + 1]);
        // Width 17 with H = 2 and a component factor of 1 gives 8, then 4 at scale 2. Both
        // divisions round down, hence the minimum of 1 below. The product is 64-bit so that a
        // large width cannot overflow.
        MLong cw = static_cast<MLong>(static_cast<int64_t>(w) * (hv >> 4) / H);
        MLong ch = static_cast<MLong>(static_cast<int64_t>(hgt) * (hv & 15) / V);
        cw /= s;
        ch /= s;
        planes[c].width = cw < 1 ? 1 : cw;
        planes[c].height = ch < 1 ? 1 : ch;
        planes[c].data.assign(static_cast<size_t>(planes[c].width) * planes[c].height, 0);
      }
      break;
    }
    // The length counts its own two bytes but not the marker's, so the next segment starts 2 + len
    // further on.
    i += 2 + len;
  }
  return planes;
}

// The sampling factors of the frame's components.
static void Factors(const std::string &bytes, std::vector<int> *hs, std::vector<int> *vs) {
  size_t i = 2;
  while (i + 10 <= bytes.size() && static_cast<uint8_t>(bytes[i]) == 0xFF) {
    uint8_t m = static_cast<uint8_t>(bytes[i + 1]);
    size_t len = static_cast<uint8_t>(bytes[i + 2]) << 8 | static_cast<uint8_t>(bytes[i + 3]);
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
      int n = static_cast<uint8_t>(bytes[i + 9]);
      for (int c = 0; c < n && i + 12 + 3 * c < bytes.size(); ++c) {
        uint8_t hv = static_cast<uint8_t>(bytes[i + 10 + 3 * c + 1]);
        hs->push_back(hv >> 4);
        vs->push_back(hv & 15);
      }
      return;
    }
    i += 2 + len;
  }
}

Image DecodeBands(const std::string &bytes, int scale, int band) {
  Image img;
  Decoder d(bytes);
  img.result = d.created;
  if (d.created != 0) return img;
  MLong sc = scale;
  img.result = qjlJpgDecoderSetProp(d.h, QJL_JPGDEC_PROP_SCALE, &sc, 4);
  if (img.result != 0) return img;
  // Must follow the scale setting, or the planes would get full-size dimensions.
  img.planes = d.EmptyPlanes();
  std::vector<int> hs, vs;
  Factors(bytes, &hs, &vs);
  const MLong height = d.Prop(QJL_JPGDEC_PROP_SIZE, 1);
  const MLong mcuH = d.Prop(QJL_JPGDEC_PROP_MCU_SIZE, 1);
  // The band interface writes inside each component's area only.
  std::vector<MLong> pitches(3, 0);
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  for (size_t c = 0; c < img.planes.size(); ++c) {
    pitches[c] = img.planes[c].width;
    planes[c] = img.planes[c].data.data();
  }
  const MLong lines = band == 0 ? height : band;
  MLong done = 0;
  while (done < height) {
    // Goes in as the lines wanted and comes back as the lines done, counted at full size whatever
    // the scale. Zero ends the loop, which would otherwise never finish.
    MLong n = lines;
    img.result = qjlJpgDecoderScanlines(d.h, planes, pitches.data(), done, &n);
    if (img.result != 0 || n == 0) break;
    done += n;
    // Each MCU row fills 8 * vs / scale rows of a plane: with 16-line MCUs, vs 2 and scale 2, a
    // band of 32 lines moves the pointer 16 rows. The division drops a partial MCU row, so every
    // band but the last must be a multiple of the MCU height.
    for (size_t c = 0; c < img.planes.size(); ++c)
      planes[c] += static_cast<ptrdiff_t>(n / mcuH) * (8 * vs[c] / scale) * pitches[c];
  }
  return img;
}

MRESULT DecodeCoefficients(const std::string &bytes, std::vector<CoefPlane> *comps) {
  Decoder d(bytes);
  if (d.created != 0) return d.created;
  const MLong n = d.Prop(QJL_JPGDEC_PROP_COMPONENTS);
  const MLong across = d.Prop(QJL_JPGDEC_PROP_MCU_COUNT, 0), down = d.Prop(QJL_JPGDEC_PROP_MCU_COUNT, 1);
  const MLong bpm = d.Prop(QJL_JPGDEC_PROP_MCU_BLOCKS);
  std::vector<int> hs, vs;
  Factors(bytes, &hs, &vs);
  // One component: an MCU is one block whatever its factors say.
  MLong mcusAcross = across, mcusDown = down, blocks = bpm;
  // With factors 2 x 2, three MCUs across become six one-block MCUs, and the factors are reset to
  // 1 so that the copy loop below holds for both cases.
  if (n == 1) {
    mcusAcross = across * hs[0];
    mcusDown = down * vs[0];
    hs[0] = vs[0] = 1;
    blocks = 1;
  }
  // The filler makes blocks the decoder never wrote stand out from real zeros.
  std::vector<int16_t> buf(static_cast<size_t>(mcusAcross) * mcusDown * blocks * 64, 0x7777);
  MByte *planes[1] = {reinterpret_cast<MByte *>(buf.data())};
  MLong pitches[1] = {mcusAcross * blocks * 64};
  JpgMCUTarget target = {planes, pitches};
  JpgMCUReadParams req = {QJL_JPG_MCU_COEF, mcusAcross * mcusDown, 0, 0, &target};
  MRESULT res = qjlJpgDecoderReadMCUs(d.h, &req);
  if (res != 0) return res;
  comps->assign(n, CoefPlane());
  int first = 0;
  for (MLong c = 0; c < n; ++c) {
    CoefPlane &cp = (*comps)[c];
    cp.across = mcusAcross * hs[c];
    cp.down = mcusDown * vs[c];
    cp.coef.assign(static_cast<size_t>(cp.across) * cp.down * 64, 0);
    for (MLong my = 0; my < mcusDown; ++my)
      for (MLong mx = 0; mx < mcusAcross; ++mx)
        for (int by = 0; by < vs[c]; ++by)
          for (int bx = 0; bx < hs[c]; ++bx) {
            // Source blocks lie MCU by MCU, with the components in order inside each. For factors
            // 2x2, 1x1, 1x1 there are 6 blocks and first is 0, 4, 5, so the second component of
            // MCU 3 is block 22.
            const int16_t *src = &buf[((static_cast<size_t>(my) * mcusAcross + mx) * blocks + first + by * hs[c] + bx) * 64];
            // The target is in plain row order: with hs 2, the lower left block of MCU 3 in the
            // top MCU row lands in block row 1, column 6.
            int16_t *dst = &cp.coef[((static_cast<size_t>(my) * vs[c] + by) * cp.across + mx * hs[c] + bx) * 64];
            memcpy(dst, src, 128);
          }
    first += hs[c] * vs[c];
  }
  return 0;
}

Diff Compare(const Plane &a, const Plane &b) {
  Diff d;
  int w = a.width < b.width ? a.width : b.width;
  int h = a.height < b.height ? a.height : b.height;
  double sum = 0, sq = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int e = a.at(x, y) - b.at(x, y);
      if (e < 0) e = -e;
      if (e > d.maxAbs) d.maxAbs = e;
      sum += e;
      sq += static_cast<double>(e) * e;
    }
  // An empty common area counts as one sample to avoid dividing by zero.
  double n = w * h > 0 ? w * h : 1;
  d.meanAbs = sum / n;
  // Identical planes would give infinity, so they report 99. An error of 1 in every sample gives
  // about 48.1 dB.
  d.psnr = sq == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / (sq / n));
  return d;
}

}  // namespace jpegtest
