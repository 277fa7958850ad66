// image_info.cpp - the content sniffer: the file type from the first bytes
// and, when asked, size, kind and depth from each format's header (or from
// the JPEG thumbnail of an EXIF block), leaving the stream where it was.
#include <cstdlib>
#include <cstring>

#include "imaging/sniff_reader.h"
#include "qmcodec.h"
#include "qmmem.h"

using namespace qmsniff;

namespace {

constexpr MLong kSvgProbeBytes = 200;

// The setters skip null targets, so the header readers can report each value without checking who
// asked for it.
struct Outputs {
  MDWord *size;
  MDWord *kind;
  MDWord *depth;
  bool Any() const { return size != MNull || kind != MNull || depth != MNull; }
  void Size(MDWord w, MDWord h) const {
    if (size != MNull) {
      size[0] = w;
      size[1] = h;
    }
  }
  void Depth(MDWord d) const {
    if (depth != MNull) *depth = d;
  }
  void Kind(MDWord k) const {
    if (kind != MNull) *kind = k;
  }
};

// The type from the first four bytes, or 0 when only the SVG test is left.
MDWord TypeFromSignature(const MByte b[4]) {
  switch (b[0]) {
    case 0xFF: return b[1] == 0xD8 ? FILETYPE_JPEG : 0;
    case 'G': return b[1] == 'I' && b[2] == 'F' ? FILETYPE_GIF : 0;
    case 'B': return b[1] == 'M' ? FILETYPE_BMP : 0;
    case 0x89: return b[1] == 'P' && b[2] == 'N' && b[3] == 'G' ? FILETYPE_PNG : 0;
    // Two letters settle TIFF here; the number 42 that follows is checked later, in TiffHeader,
    // when header data is wanted.
    case 'I': return b[1] == 'I' ? FILETYPE_TIFF : 0;
    case 'M': return b[1] == 'M' ? FILETYPE_TIFF : 0;
    case 'F': return b[1] == 'W' && b[2] == 'S' ? FILETYPE_SWF : 0;
    // ICO and WBMP both begin with two zero bytes. 00 00 01 00 and 00 00 02 00 are taken as ICO,
    // while 00 00 10 10 falls to WBMP, where the last two bytes are already the width and height,
    // 16 x 16.
    case 0x00:
      if (b[1] != 0) return 0;
      return (b[2] == 1 || b[2] == 2) && b[3] == 0 ? FILETYPE_ICO : FILETYPE_WBMP;
    default: return 0;
  }
}

// SVG when "<svg" lies wholly inside the first 200 bytes, else 3.
MRESULT SniffSvg(HMSTREAM s, MDWord *type) {
  // The signature read has consumed four bytes, so the probe goes back to include them.
  if (SeekTo(s, 0) != QM_OK) return QM_ERR_SEEK;
  MByte *buf = static_cast<MByte *>(MMemAlloc(MNull, kSvgProbeBytes));
  if (buf == MNull) return QM_ERR_UNSUPPORTED;
  const MLong n = MStreamRead(s, buf, kSvgProbeBytes);
  MRESULT res = QM_ERR_UNSUPPORTED;
  // Bounded by the bytes really read: a full probe ends at i = 196, and a short or failed read
  // below 4 bytes skips the loop.
  for (MLong i = 0; i + 4 <= n; ++i) {
    if (std::memcmp(buf + i, "<svg", 4) == 0) {
      *type = FILETYPE_SVG;
      res = QM_OK;
      break;
    }
  }
  MMemFree(MNull, buf);
  return res;
}

// True for 0xC0 to 0xCF except 0xC4, 0xC8 and 0xCC, which share the range but are not frame
// headers. The mask has one bit for each low nibble: for 0xC4, 0xEEEF >> 4 is 0xEEE, whose lowest
// bit is 0.
bool IsFrameMarker(MByte m) { return (m & 0xF0) == 0xC0 && ((0xEEEFu >> (m & 0x0F)) & 1u) != 0; }

MDWord JpegKind(MByte m) {
  if (m == 0xC0) return 4;
  if (m == 0xC2 || m == 0xC6 || m == 0xCA) return 5;
  return 1;
}

// The next marker: skips to an 0xFF byte, then over fill bytes.
MRESULT NextMarker(HMSTREAM s, MByte *marker) {
  MByte b = 0;
  do {
    if (ReadByte(s, &b) != QM_OK) return QM_ERR_READ;
  } while (b != 0xFF);
  // A marker may be preceded by several 0xFF bytes: FF FF C0 gives 0xC0.
  do {
    if (ReadByte(s, &b) != QM_OK) return QM_ERR_READ;
  } while (b == 0xFF);
  *marker = b;
  return QM_OK;
}

// Walks the segments from the start-of-image marker to the first frame header, stepping over the
// others by their length. The stream must stand on that marker, be it the file's start or an
// embedded thumbnail.
MRESULT JpegHeader(HMSTREAM s, const Outputs &out) {
  MDWord soi = 0;
  MRESULT res = ReadWord(s, &soi);
  if (res != QM_OK) return res;
  if (soi != 0xFFD8) return QM_ERR_UNSUPPORTED;
  for (;;) {
    MByte m = 0;
    if ((res = NextMarker(s, &m)) != QM_OK) return res;
    if (IsFrameMarker(m)) {
      MByte f[8];  // length, precision, height, width, component count
      if ((res = ReadExact(s, f, 8)) != QM_OK) return res;
      out.Kind(JpegKind(m));
      // JPEG stores the height before the width, hence the reversed offsets.
      out.Size(GetWordBE(f + 5), GetWordBE(f + 3));
      // Counts 8 bits per component and leaves the precision byte aside. Four components are
      // reported as 24, the same as three; one gives 8.
      out.Depth(f[7] == 4 ? 24u : 8u * f[7]);
      return QM_OK;
    }
    // Scan data or the end of the image before any frame header means there is no size to find.
    // Scan data also has no length that could be skipped.
    if (m == 0xDA || m == 0xD9) return QM_ERR_UNSUPPORTED;
    MDWord length = 0;
    if ((res = ReadWord(s, &length)) != QM_OK) return res;
    if (length < 2) return QM_ERR_UNSUPPORTED;  // would step back onto the same marker
    // The stored length includes its own two bytes, which are already read: a length of 16 leaves
    // 14 to skip.
    if ((res = Skip(s, static_cast<MInt64>(length) - 2)) != QM_OK) return res;
  }
}

MRESULT GifHeader(HMSTREAM s, const Outputs &out) {
  MByte h[13];
  if (ReadExact(s, h, 13) != QM_OK) return QM_ERR_UNSUPPORTED;
  out.Size(GetWord(h + 6), GetWord(h + 8));
  // The low three bits hold the table size less one: 0xF7 gives 7 + 1 = 8 bits.
  out.Depth((h[10] & 7u) + 1);
  return QM_OK;
}

MRESULT BmpHeader(HMSTREAM s, const Outputs &out) {
  // The info header follows the 14-byte file header, and its first field, its own size, tells
  // which layout comes next.
  if (SeekTo(s, 14) != QM_OK) return QM_ERR_SEEK;
  MDWord headerSize = 0;
  if (_ReadDWordFromBmpStream(s, &headerSize) != 4) return QM_ERR_BAD_ARG;
  // These header sizes begin with the same 40 bytes, so one reading serves them; any other size is
  // read as the short core header with 16-bit sides.
  if (headerSize == 40 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    MByte h[36];  // the 40-byte header after its size field
    if (ReadExact(s, h, 36) != QM_OK) return QM_ERR_READ;
    // A negative height marks rows stored top-down, and its magnitude is reported. It is widened
    // to 64 bits first so that even -2147483648 can be negated without overflow.
    const MInt64 height = static_cast<MInt32>(GetDWord(h + 4));
    out.Size(GetDWord(h), static_cast<MDWord>(height < 0 ? -height : height));
    out.Depth(GetWord(h + 10));
    return QM_OK;
  }
  MByte h[8];  // core header: u16 width, height, planes, bit count
  if (ReadExact(s, h, 8) != QM_OK) return QM_ERR_READ;
  out.Size(GetWord(h), GetWord(h + 2));
  out.Depth(GetWord(h + 6));
  return QM_OK;
}

MRESULT PngHeader(HMSTREAM s, const Outputs &out) {
  MByte h[26];
  if (ReadExact(s, h, 26) != QM_OK) return QM_ERR_UNSUPPORTED;
  if (h[0] != 0x89 || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return QM_ERR_UNSUPPORTED;
  // IHDR must be the first chunk, so its fields have fixed places: 8 bytes of signature, 8 of
  // chunk length and name, then width at 16, height at 20, bit depth at 24 and colour type at 25.
  out.Size(GetDWordBE(h + 16), GetDWordBE(h + 20));
  const MDWord type = h[25];
  // Grey and palette images have one channel, grey with alpha two, RGBA four and the rest three.
  // RGBA at 8 bits thus reports 32, and a 4-bit palette image 4.
  const MDWord channels = (type == 0 || type == 3) ? 1 : type == 4 ? 2 : type == 6 ? 4 : 3;
  out.Depth(h[24] * channels);
  return QM_OK;
}

// Frees the entry table on each of TiffHeader's many returns. It must not be copied, since both
// copies would free the same block.
struct TiffEntries {
  MByte *bytes = MNull;
  ~TiffEntries() { MMemFree(MNull, bytes); }
};

MRESULT TiffHeader(HMSTREAM s, const Outputs &out) {
  MByte h[8];
  MRESULT res = ReadExact(s, h, 8);
  if (res != QM_OK) return res;
  if (!((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) return QM_ERR_UNSUPPORTED;
  // The byte order chosen by the first two letters applies to every later number in the file, so
  // it is passed to each read.
  const bool be = h[0] == 'M';
  if (GetWordOrder(h + 2, be) != 42) return QM_ERR_UNSUPPORTED;
  if ((res = SeekTo(s, GetDWordOrder(h + 4, be))) != QM_OK) return res;
  MByte c[2];
  if ((res = ReadExact(s, c, 2)) != QM_OK) return res;
  const MDWord count = GetWordOrder(c, be);
  TiffEntries e;
  if (count > 0) {
    // The count comes from 16 bits, so the product is at most 65535 * 12 = 786420 and cannot
    // overflow.
    e.bytes = static_cast<MByte *>(MMemAlloc(MNull, count * 12));
    if (e.bytes == MNull) return QM_ERR_NO_MEMORY;
    if ((res = ReadExact(s, e.bytes, static_cast<MLong>(count * 12))) != QM_OK) return res;
  }
  MDWord width = 0, height = 0, samples = 1;
  const MByte *bps = MNull;
  for (MDWord k = 0; k < count; ++k) {
    const MByte *p = e.bytes + k * 12;
    const MDWord tag = GetWordOrder(p, be);
    // A 16-bit value (type 3) fills the first two bytes of the four-byte field. Read as 32 bits in
    // a big-endian file, a width of 8 would come out as 0x00080000.
    const MDWord value = GetWordOrder(p + 2, be) == 3 ? GetWordOrder(p + 8, be) : GetDWordOrder(p + 8, be);
    if (tag == 0x100) width = value;
    else if (tag == 0x101) height = value;
    else if (tag == 0x115) samples = value;
    else if (tag == 0x102) bps = p;
  }
  out.Size(width, height);
  // The bit depth is optional: without its tag the call succeeds and the depth output is not
  // written.
  if (bps == MNull) return QM_OK;
  const MDWord type = GetWordOrder(bps + 2, be);
  const MDWord n = GetDWordOrder(bps + 4, be);
  if (n < samples) return QM_ERR_UNSUPPORTED;
  // A single value is stored in the entry itself, so no further seek is needed.
  if (n == 1) {
    out.Depth(type == 3 ? GetWordOrder(bps + 8, be) : GetDWordOrder(bps + 8, be));
    return QM_OK;
  }
  if (type != 3 && type != 4) return QM_OK;
  if ((res = SeekTo(s, GetDWordOrder(bps + 8, be))) != QM_OK) return res;
  MByte v[4];
  if ((res = ReadExact(s, v, type == 3 ? 2 : 4)) != QM_OK) return res;
  // Takes the first value of the list as the depth: three samples of 8 bits report 8, where the
  // PNG reader would report 24.
  out.Depth(type == 3 ? GetWordOrder(v, be) : GetDWordOrder(v, be));
  return QM_OK;
}

MRESULT IcoHeader(HMSTREAM s, const Outputs &out) {
  MByte d[6 + 16];
  MRESULT res = ReadExact(s, d, 6);
  if (res != QM_OK) return res;
  if (GetWord(d + 4) == 0) return QM_ERR_UNSUPPORTED;
  if ((res = ReadExact(s, d + 6, 16)) != QM_OK) return res;
  // The last four bytes of the first directory entry give the position of its image. That entry
  // alone is examined, even if the icon holds several sizes.
  if ((res = SeekTo(s, GetDWord(d + 6 + 12))) != QM_OK) return res;
  MByte h[40];
  if ((res = ReadExact(s, h, 40)) != QM_OK) return res;
  // An icon's bitmap header counts the colour rows and the mask rows together, so a 32-row icon
  // stores 64.
  out.Size(GetDWord(h + 4), static_cast<MDWord>(static_cast<MInt32>(GetDWord(h + 8)) / 2));
  out.Depth(GetWord(h + 14));
  return QM_OK;
}

MRESULT WbmpHeader(HMSTREAM s, const Outputs &out) {
  MByte h[2];
  MRESULT res = ReadExact(s, h, 2);
  if (res != QM_OK) return res;
  if (h[0] != 0 || h[1] != 0) return QM_ERR_UNSUPPORTED;
  // Both sides start at 0, and a side that is 0 after the reads is refused below.
  MWord w = 0, ht = 0;
  _GetDimension(s, &w);
  _GetDimension(s, &ht);
  if (w == 0 || ht == 0) return QM_ERR_UNSUPPORTED;
  out.Size(w, ht);
  out.Depth(1);
  return QM_OK;
}

// The thumbnail of the EXIF block: walks APP segments to APP1, follows the
// TIFF header to the second IFD, and seeks to its JPEG. 2 on any failure.
MRESULT SeekToThumbnail(HMSTREAM s) {
  // Reads the 0xFF of the first segment marker along with the start of image, so the loop begins
  // at the marker code itself. The step to the next segment consumes its 0xFF to keep this true.
  MByte b[3];
  if (ReadExact(s, b, 3) != QM_OK || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) return QM_ERR_BAD_ARG;
  for (;;) {
    MByte m = 0xFF;
    while (m == 0xFF) {
      if (ReadByte(s, &m) != QM_OK) return QM_ERR_BAD_ARG;
    }
    // Just APP0 to APP15 are walked. Any other marker ends the search, because the EXIF block is
    // expected before it.
    if (m < 0xE0 || m > 0xEF) return QM_ERR_BAD_ARG;
    MDWord length = 0;
    if (ReadWord(s, &length) != QM_OK || length < 2) return QM_ERR_BAD_ARG;
    const MLong bodyStart = MStreamTell(s);
    if (bodyStart < 0) return QM_ERR_BAD_ARG;
    // The length counts its own two bytes, which precede bodyStart. The checks on both directories
    // below use this limit so that they are not read from beyond the segment.
    const MInt64 segmentEnd = static_cast<MInt64>(bodyStart) + length - 2;
    if (m != 0xE1) {
      if (Skip(s, length - 2) != QM_OK || ReadByte(s, &m) != QM_OK || m != 0xFF) return QM_ERR_BAD_ARG;
      continue;
    }
    MByte x[6 + 8];
    // The first APP1 segment decides: if it holds something other than EXIF the search fails and
    // does not go on to a later one.
    if (ReadExact(s, x, 14) != QM_OK || std::memcmp(x, "Exif\0\0", 6) != 0) return QM_ERR_BAD_ARG;
    // Offsets inside the block count from its TIFF header, which follows the six-byte EXIF mark,
    // and not from the start of the file.
    const MInt64 tiff = static_cast<MInt64>(bodyStart) + 6;
    const bool be = !(x[6] == 'I' && x[7] == 'I');
    // IFD 0: its count and entries are skipped, all inside the segment.
    const MInt64 ifd0 = tiff + GetDWordOrder(x + 10, be);
    MByte c[4];
    if (ifd0 + 2 > segmentEnd || SeekTo(s, ifd0) != QM_OK || ReadExact(s, c, 2) != QM_OK) return QM_ERR_BAD_ARG;
    // The link to the next directory lies behind the entries: with 10 of them, 2 + 120 = 122 bytes
    // after the start of this one.
    const MInt64 nextAt = ifd0 + 2 + 12 * static_cast<MInt64>(GetWordOrder(c, be));
    if (nextAt + 4 > segmentEnd || SeekTo(s, nextAt) != QM_OK || ReadExact(s, c, 4) != QM_OK) return QM_ERR_BAD_ARG;
    const MDWord ifd1 = GetDWordOrder(c, be);
    // An offset of 0 means there is no second directory, and so no thumbnail.
    if (ifd1 == 0 || static_cast<MInt64>(ifd1) + 8 >= length) return QM_ERR_BAD_ARG;
    if (tiff + ifd1 + 2 > segmentEnd || SeekTo(s, tiff + ifd1) != QM_OK || ReadExact(s, c, 2) != QM_OK) {
      return QM_ERR_BAD_ARG;
    }
    const MDWord entries = GetWordOrder(c, be);
    bool found = false;
    MInt64 start = 0;
    for (MDWord k = 0; k < entries; ++k) {
      MByte e[12];
      if (ReadExact(s, e, 12) != QM_OK) return QM_ERR_BAD_ARG;
      const MDWord tag = GetWordOrder(e, be);
      const MDWord value = GetWordOrder(e + 2, be) == 3 ? GetWordOrder(e + 8, be) : GetDWordOrder(e + 8, be);
      // Tag 0x201 gives the thumbnail's position and 0x202 its length. A length of 0 cancels a
      // position found before it, which relies on the usual ascending order of tags.
      if (tag == 0x201) {
        start = tiff + value;
        found = true;
      } else if (tag == 0x202 && value == 0) {
        found = false;
      }
    }
    // On success the stream stands at the thumbnail's start-of-image marker, which is where
    // JpegHeader expects to begin.
    if (!found || SeekTo(s, start) != QM_OK) return QM_ERR_BAD_ARG;
    return QM_OK;
  }
}

// Apart from the BMP reader, which seeks for itself, the readers take the stream as it stands, so
// the caller must place it at the image's first byte.
MRESULT ReadHeader(HMSTREAM s, MDWord type, const Outputs &out) {
  switch (type) {
    case FILETYPE_JPEG: return JpegHeader(s, out);
    case FILETYPE_GIF: return GifHeader(s, out);
    case FILETYPE_BMP: return BmpHeader(s, out);
    case FILETYPE_PNG: return PngHeader(s, out);
    case FILETYPE_TIFF: return TiffHeader(s, out);
    case FILETYPE_ICO: return IcoHeader(s, out);
    case FILETYPE_WBMP: return WbmpHeader(s, out);
    default: return QM_ERR_UNSUPPORTED;  // SWF, SVG: the type only
  }
}

MRESULT Sniff(HMSTREAM s, bool thumbnail, MDWord *type, const Outputs &out) {
  MByte sig[4];
  MRESULT res = ReadExact(s, sig, 4);
  if (res != QM_OK) return res;
  MDWord t = TypeFromSignature(sig);
  if (t == 0 && (res = SniffSvg(s, &t)) != QM_OK) return res;
  // Stored before the header is examined, so a caller still gets the type when a damaged header
  // makes the call fail.
  if (type != MNull) *type = t;
  if (!out.Any()) return QM_OK;
  if (SeekTo(s, 0) != QM_OK) return QM_ERR_SEEK;
  if (thumbnail) {
    // The type already reported is that of the outer file; a file that is not a JPEG fails here,
    // before any header is read.
    if (t != FILETYPE_JPEG) return QM_ERR_BAD_ARG;
    if ((res = SeekToThumbnail(s)) != QM_OK) return res;
  }
  return ReadHeader(s, t, out);
}

}  // namespace

MRESULT s_UtilsGetImgInfo(HMSTREAM s, MBool thumbnail, MDWord *type, MDWord *size, MDWord *kind, MDWord *depth) {
  if (s == MNull) return QM_ERR_BAD_ARG;
  // Type and kind are cleared at the start, but size and depth are not: after a failure, or for a
  // format that does not report them, they keep the caller's values.
  if (type != MNull) *type = 0;
  if (kind != MNull) *kind = 0;
  const MLong saved = MStreamTell(s);
  MRESULT res = SeekTo(s, 0);
  if (res == QM_OK) res = Sniff(s, thumbnail != 0, type, Outputs{size, kind, depth});
  // Runs after success and failure alike. If the position could not be read, the stream is left at
  // its start.
  MStreamSeek(s, STREAM_BEGIN, saved < 0 ? 0 : saved);
  return res;
}

QM_API MRESULT MdUtilsGetImgInfoEx(HMSTREAM s, MDWord *type, MDWord *size, MDWord *kind, MDWord *depth) {
  return s_UtilsGetImgInfo(s, MFalse, type, size, kind, depth);
}

// The size, kind and depth describe the embedded thumbnail, while the type is still that of the
// containing file.
QM_API MRESULT MdUtilsGetThumbImgInfoEx(HMSTREAM s, MDWord *type, MDWord *size, MDWord *kind, MDWord *depth) {
  return s_UtilsGetImgInfo(s, MTrue, type, size, kind, depth);
}

// The older form without the kind; passing null for it drops that value, and the rest works as in
// the Ex form.
QM_API MRESULT MdUtilsGetImgInfo(HMSTREAM s, MDWord *type, MDWord *size, MDWord *depth) {
  return s_UtilsGetImgInfo(s, MFalse, type, size, MNull, depth);
}
