// line_rows.h - the row functions the line converters are made of.
//
// A routine is a reader (how one source pixel becomes three colour bytes in
// the routine's natural order, an alpha and a "zero" flag) paired with a
// writer (how the three bytes land in the destination, with the context's
// swap exchanging the first and third). Row() loops the pixels once and
// chooses the swap at the start of the row; the masked flavour skips zero
// source pixels. Each named routine in line_routines.h is one instantiation.
#ifndef QM_IMAGING_LINE_ROWS_H
#define QM_IMAGING_LINE_ROWS_H

#include <string.h>

#include <array>

#include "imaging/line_convert.h"

namespace qm_lineconv {

// One source pixel after reading.
struct Px {
  MByte c0, c1, c2;  // colour bytes in the routine's natural order
  MByte a;           // alpha to write
  bool writeAlpha;   // 32-bit writers store a only when this is set
  bool zero;         // the masked routines leave this pixel alone
  bool alphaOnZero;  // a zero pixel still gets its alpha (16-bit grey, masked)
};

// An opaque pixel: alpha 255 on 32-bit output.
inline Px Opaque(MByte c0, MByte c1, MByte c2, bool zero) {
  Px p;
  p.c0 = c0, p.c1 = c1, p.c2 = c2;
  p.a = 255;
  p.writeAlpha = true;
  p.zero = zero;
  p.alphaOnZero = false;
  return p;
}

// ---------------------------------------------------------------------------
// Small shared pieces
// ---------------------------------------------------------------------------

// Packed pixels, most significant bits first; the last partial byte alike.
template <int Bits>
inline unsigned PackedAt(const MByte *row, MLong i) {
  if constexpr (Bits >= 8) {
    return row[i];
  } else {
    constexpr int kPerByte = 8 / Bits;
    const unsigned byte = row[i / kPerByte];
    const int shift = 8 - Bits * (static_cast<int>(i % kPerByte) + 1);
    return (byte >> shift) & ((1u << Bits) - 1u);
  }
}

// Grey level of a packed grey pixel: 1 bit 0/255, 2 bits 0x00/0x55/0xAA/0xFF,
// 4 bits the nibble << 4, 8 bits as is.
template <int Bits>
inline MByte GreyLevel(unsigned v) {
  if (Bits == 1) return v ? 255 : 0;
  if (Bits == 2) return static_cast<MByte>(v * 0x55);
  if (Bits == 4) return static_cast<MByte>(v << 4);
  return static_cast<MByte>(v);
}

// Default palettes for palette rows without one: black and white for 1 bit,
// otherwise the grey ramp index << (8 - bits); the level fills all four bytes.
template <int Bits>
struct DefaultPalette {
  static constexpr std::array<MByte, 4u << Bits> Make() {
    std::array<MByte, 4u << Bits> p{};
    for (unsigned i = 0; i < (1u << Bits); ++i) {
      const MByte level = Bits == 1 ? static_cast<MByte>(i ? 255 : 0) : static_cast<MByte>(i << (8 - Bits));
      for (unsigned k = 0; k < 4; ++k) p[4 * i + k] = level;
    }
    return p;
  }
  static constexpr std::array<MByte, 4u << Bits> kEntries = Make();
};

// v >> 8 rounded towards minus infinity, for negative v too.
inline int FloorShift8(int v) { return v >= 0 ? v >> 8 : -((-v + 255) >> 8); }

// A colour byte with alpha a laid over white. Transparent colour 255 is the
// normal convention (255 opaque); any other value inverts it (0 opaque).
inline MByte FlattenOnWhite(MByte c, MByte a, MByte transColor) {
  if (transColor == 255) {
    if (a == 255) return c;
    if (a == 0) return 255;
    return static_cast<MByte>(FloorShift8(a * (c - 255)) - 1);
  }
  if (a == 0) return c;
  if (a == 255) return 255;
  return static_cast<MByte>(c + (((255 - c) * a) >> 8));
}

inline unsigned Word16At(const MByte *row, MLong i) { return row[2 * i] | (row[2 * i + 1] << 8); }

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------

enum class PaletteOrder { kRgb, kBgr };  // colour bytes 2,1,0 or 0,1,2 of the entry
enum class PaletteAlpha {
  kEntryOr255,  // the entry's alpha with the alpha switch on, else 255
  kEntryWhenOn  // the entry's alpha with the alpha switch on, else untouched
};

template <int Bits, PaletteOrder Order, PaletteAlpha Alpha>
struct PaletteReader {
  const MByte *pal;
  bool alpha;
  explicit PaletteReader(const MdConvertContext *ctx)
      : pal(ctx->sourcePalette != MNull ? ctx->sourcePalette : DefaultPalette<Bits>::kEntries.data()),
        alpha(ctx->alpha != 0) {}
  Px Read(const MByte *row, MLong i) const {
    const unsigned index = PackedAt<Bits>(row, i);
    const MByte *e = pal + 4 * index;
    Px p;
    if (Order == PaletteOrder::kRgb) {
      p.c0 = e[2], p.c1 = e[1], p.c2 = e[0];
    } else {
      p.c0 = e[0], p.c1 = e[1], p.c2 = e[2];
    }
    p.a = alpha ? e[3] : 255;
    p.writeAlpha = Alpha == PaletteAlpha::kEntryOr255 || alpha;
    p.zero = index == 0;
    p.alphaOnZero = false;
    return p;
  }
};

// Grey rows; 16-bit grey is a level byte and an alpha byte. Unmasked rows to
// 32 bits write alpha 255 (16-bit: its alpha byte with the switch on). Masked
// rows leave alpha alone except 1 bit (255 with its white) and 16 bits (the
// alpha byte with the switch on, also over a level 0 pixel when non-zero).
template <int Bits, bool Masked>
struct GreyReader {
  bool alpha;
  explicit GreyReader(const MdConvertContext *ctx) : alpha(ctx->alpha != 0) {}
  Px Read(const MByte *row, MLong i) const {
    Px p;
    MByte pixelAlpha = 255;
    MByte level;
    if (Bits == 16) {
      level = row[2 * i];
      pixelAlpha = row[2 * i + 1];
    } else {
      level = GreyLevel<Bits>(PackedAt<Bits>(row, i));
    }
    p.c0 = p.c1 = p.c2 = level;
    p.zero = level == 0;
    p.alphaOnZero = false;
    if (Bits == 16 && alpha) {
      p.a = pixelAlpha;
      p.writeAlpha = true;
      p.alphaOnZero = Masked && pixelAlpha != 0;
    } else {
      p.a = 255;
      p.writeAlpha = !Masked || Bits == 1;
    }
    return p;
  }
};

// 24-bit rows keep the source byte order; alpha 255 on 32-bit output.
struct Rgb24Reader {
  explicit Rgb24Reader(const MdConvertContext *) {}
  Px Read(const MByte *row, MLong i) const {
    const MByte *s = row + 3 * i;
    return Opaque(s[0], s[1], s[2], (s[0] | s[1] | s[2]) == 0);
  }
};

// 16-bit little-endian words, the top field first; fields widen by a left
// shift (no low-bit replication).
enum class Fields { k565, k555, k444 };

template <Fields F>
struct Rgb16Reader {
  explicit Rgb16Reader(const MdConvertContext *) {}
  Px Read(const MByte *row, MLong i) const {
    const unsigned w = Word16At(row, i);
    // Field widths top, middle, bottom; each widens to the top of a byte.
    constexpr int kTop = F == Fields::k444 ? 4 : 5;
    constexpr int kMid = F == Fields::k565 ? 6 : F == Fields::k555 ? 5 : 4;
    constexpr int kBottom = kTop;
    const unsigned bottom = w & ((1u << kBottom) - 1);
    const unsigned mid = (w >> kBottom) & ((1u << kMid) - 1);
    const unsigned top = (w >> (kBottom + kMid)) & ((1u << kTop) - 1);
    return Opaque(static_cast<MByte>(top << (8 - kTop)), static_cast<MByte>(mid << (8 - kMid)),
                  static_cast<MByte>(bottom << (8 - kBottom)), w == 0);
  }
};

// 32-bit rows with alpha, to 24 or 16 bits: colour bytes 0,1,2 and alpha at
// byte 3, or (AlphaFirst) alpha at byte 0 and colour bytes 1,2,3. With the
// alpha switch on the colour is laid over white. The masked zero test looks
// at bytes 0, 1, 2 as they are; the alpha-last rows test only with the
// switch on. The masked alpha-first row flattens whatever the switch says.
template <bool AlphaFirst, bool Masked>
struct Rgb32Reader {
  bool alpha;
  MByte transColor;
  explicit Rgb32Reader(const MdConvertContext *ctx) : alpha(ctx->alpha != 0), transColor(ctx->transColor) {}
  Px Read(const MByte *row, MLong i) const {
    const MByte *s = row + 4 * i;
    const MByte *c = AlphaFirst ? s + 1 : s;
    const MByte a = AlphaFirst ? s[0] : s[3];
    const bool zero = (AlphaFirst || alpha) && (s[0] | s[1] | s[2]) == 0;
    if (alpha || (AlphaFirst && Masked)) {
      return Opaque(FlattenOnWhite(c[0], a, transColor), FlattenOnWhite(c[1], a, transColor),
                    FlattenOnWhite(c[2], a, transColor), zero);
    }
    return Opaque(c[0], c[1], c[2], zero);
  }
};

// 32-bit rows copied with their alpha (byte 3).
struct Raw32Reader {
  explicit Raw32Reader(const MdConvertContext *) {}
  Px Read(const MByte *row, MLong i) const {
    const MByte *s = row + 4 * i;
    Px p = Opaque(s[0], s[1], s[2], (s[0] | s[1] | s[2]) == 0);
    p.a = s[3];
    return p;
  }
};

// ---------------------------------------------------------------------------
// Writers; Swap exchanges the first and third colour bytes.
// ---------------------------------------------------------------------------

template <bool Swap>
struct Out24 {
  static void Write(MByte *row, MLong i, const Px &p) {
    MByte *d = row + 3 * i;
    d[0] = Swap ? p.c2 : p.c0;
    d[1] = p.c1;
    d[2] = Swap ? p.c0 : p.c2;
  }
  static void WriteAlpha(MByte *, MLong, MByte) {}
};

// 5-6-5 little-endian word, the first colour byte in the top field.
template <bool Swap>
struct Out565 {
  static void Write(MByte *row, MLong i, const Px &p) {
    const MByte top = Swap ? p.c2 : p.c0;
    const MByte bottom = Swap ? p.c0 : p.c2;
    row[2 * i + 1] = static_cast<MByte>((top & 0xF8) | (p.c1 >> 5));
    row[2 * i] = static_cast<MByte>(((p.c1 << 3) & 0xE0) | (bottom >> 3));
  }
  static void WriteAlpha(MByte *, MLong, MByte) {}
};

// Colour bytes 0, 1, 2 then alpha.
template <bool Swap>
struct OutRgba {
  static void Write(MByte *row, MLong i, const Px &p) {
    MByte *d = row + 4 * i;
    d[0] = Swap ? p.c2 : p.c0;
    d[1] = p.c1;
    d[2] = Swap ? p.c0 : p.c2;
    if (p.writeAlpha) d[3] = p.a;
  }
  static void WriteAlpha(MByte *row, MLong i, MByte a) { row[4 * i + 3] = a; }
};

// Alpha then colour bytes 1, 2, 3.
template <bool Swap>
struct OutArgb {
  static void Write(MByte *row, MLong i, const Px &p) {
    MByte *d = row + 4 * i;
    if (p.writeAlpha) d[0] = p.a;
    d[1] = Swap ? p.c2 : p.c0;
    d[2] = p.c1;
    d[3] = Swap ? p.c0 : p.c2;
  }
  static void WriteAlpha(MByte *row, MLong i, MByte a) { row[4 * i] = a; }
};

// The byte-exchanging routines exchange bytes 0 and 2 at swap 0.
template <bool Swap>
struct Out24Reversed : Out24<!Swap> {};
template <bool Swap>
struct Out565Reversed : Out565<!Swap> {};
template <bool Swap>
struct OutRgbaReversed : OutRgba<!Swap> {};

// One grey byte per pixel. 24-bit and 16-bit sources weigh (76 R + 150 G +
// 30 B) >> 8, palettes (76 R + 150 G + 29 B) / 255. RedFirst: red is the
// first colour byte of the reader's order (else the third). Grey rows ignore
// swap unless HonourSwap.
enum class GreyWeights { kShift8, kDiv255 };

template <GreyWeights W, bool RedFirst, bool HonourSwap>
struct GreyOut {
  template <bool Swap>
  struct Writer {
    static void Write(MByte *row, MLong i, const Px &p) {
      const bool redFirst = (HonourSwap && Swap) ? !RedFirst : RedFirst;
      const unsigned r = redFirst ? p.c0 : p.c2;
      const unsigned b = redFirst ? p.c2 : p.c0;
      if (W == GreyWeights::kShift8) {
        row[i] = static_cast<MByte>((76 * r + 150 * p.c1 + 30 * b) >> 8);
      } else {
        row[i] = static_cast<MByte>((76 * r + 150 * p.c1 + 29 * b) / 255);
      }
    }
    static void WriteAlpha(MByte *, MLong, MByte) {}
  };
};

// ---------------------------------------------------------------------------
// Row loops
// ---------------------------------------------------------------------------

template <class Reader, template <bool> class Writer, bool Masked, bool Swap>
inline void RowWith(const MByte *src, MByte *dst, MLong width, const MdConvertContext *ctx) {
  const Reader reader(ctx);
  for (MLong i = 0; i < width; ++i) {
    const Px p = reader.Read(src, i);
    if (Masked && p.zero) {
      if (p.alphaOnZero) Writer<Swap>::WriteAlpha(dst, i, p.a);
      continue;
    }
    Writer<Swap>::Write(dst, i, p);
  }
}

template <class Reader, template <bool> class Writer, bool Masked>
void Row(const MByte *src, MByte *dst, MLong width, const MdConvertContext *ctx) {
  if (ctx->swap != 0) {
    RowWith<Reader, Writer, Masked, true>(src, dst, width, ctx);
  } else {
    RowWith<Reader, Writer, Masked, false>(src, dst, width, ctx);
  }
}

// 8-bit palette rows to 24 bits, the GIF decoder's main path. At swap 1 the
// output is the entry's bytes 0, 1, 2: each pixel is one 4-byte copy whose
// fourth byte the next pixel overwrites (the last pixel copies 3).
template <>
inline void Row<PaletteReader<8, PaletteOrder::kRgb, PaletteAlpha::kEntryOr255>, Out24, false>(
    const MByte *src, MByte *dst, MLong width, const MdConvertContext *ctx) {
  const MByte *pal = ctx->sourcePalette != MNull ? ctx->sourcePalette : DefaultPalette<8>::kEntries.data();
  if (width <= 0) return;
  if (ctx->swap != 0) {
    for (MLong i = 0; i + 1 < width; ++i) memcpy(dst + 3 * i, pal + 4 * src[i], 4);
    memcpy(dst + 3 * (width - 1), pal + 4 * src[width - 1], 3);
    return;
  }
  for (MLong i = 0; i < width; ++i) {
    const MByte *e = pal + 4 * src[i];
    MByte *d = dst + 3 * i;
    d[0] = e[2];
    d[1] = e[1];
    d[2] = e[0];
  }
}

// Icon rows: the unmasked colour bytes and alpha from the mask row, bit
// 7 - i % 8 of byte i / 8: set gives 0 (transparent), clear 255.
template <class Reader, template <bool> class Writer, bool Swap>
inline void IconRowWith(const MByte *src, const MByte *mask, MByte *dst, MLong width,
                        const MdConvertContext *ctx) {
  const Reader reader(ctx);
  for (MLong i = 0; i < width; ++i) {
    Px p = reader.Read(src, i);
    p.a = PackedAt<1>(mask, i) ? 0 : 255;
    p.writeAlpha = true;
    Writer<Swap>::Write(dst, i, p);
  }
}

template <class Reader, template <bool> class Writer>
void IconRow(const MByte *src, const MByte *mask, MByte *dst, MLong width, const MdConvertContext *ctx) {
  if (ctx->swap != 0) {
    IconRowWith<Reader, Writer, true>(src, mask, dst, width, ctx);
  } else {
    IconRowWith<Reader, Writer, false>(src, mask, dst, width, ctx);
  }
}

void CopyRow(const MByte *src, MByte *dst, MLong width, const MdConvertContext *ctx);

}  // namespace qm_lineconv

#endif  // QM_IMAGING_LINE_ROWS_H
